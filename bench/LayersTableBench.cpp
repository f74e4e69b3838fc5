// A frame of the layers table after a scroll: a 320 × 600 table of 500 rows
// (title, 48-point preview, two checks, colour) drawn offscreen with
// QWidget::render at ratios 1 and 2, after a one-row and after a page
// scroll. Previews are scaled once per row height and ratio, so a frame only
// draws kept pictures.
#include "Sources/Controls/GXLayersTableView.h"

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>

namespace {

std::unique_ptr<QStandardItemModel> layersModel(int rows)
{
    const QStringList identifiers{QStringLiteral("title"), QStringLiteral("preview"),
                                  QStringLiteral("visibility_check"), QStringLiteral("locked_check"),
                                  QStringLiteral("color")};
    auto model = std::make_unique<QStandardItemModel>(rows, identifiers.size());
    for (int column = 0; column < identifiers.size(); ++column)
        model->setHeaderData(column, Qt::Horizontal, identifiers[column], GXLayersTableView::IdentifierRole);
    for (int row = 0; row < rows; ++row) {
        // Every layer has a preview of its own, as a document's layers do.
        QImage preview(192, 96, QImage::Format_ARGB32_Premultiplied);
        preview.fill(QColor::fromHsv(row % 360, 180, 200));
        model->setItem(row, 0, new QStandardItem(QStringLiteral("Layer %1").arg(row + 1)));
        auto* picture = new QStandardItem;
        picture->setData(preview, Qt::DecorationRole);
        model->setItem(row, 1, picture);
        for (int column : {2, 3}) {
            auto* check = new QStandardItem;
            check->setData(row % 2 ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
            model->setItem(row, column, check);
        }
        auto* colour = new QStandardItem;
        colour->setData(QColor::fromHsv((row * 7) % 360, 120, 230), Qt::DisplayRole);
        model->setItem(row, 4, colour);
    }
    return model;
}

void frameAfterScroll(benchmark::State& state)
{
    const qreal ratio = static_cast<qreal>(state.range(0));
    const bool page = state.range(1) != 0;
    auto model = layersModel(500);
    GXLayersTableView table;
    table.setModel(model.get());
    table.verticalHeader()->setDefaultSectionSize(48);
    table.setColumnWidth(0, 150);
    table.setColumnWidth(1, 60);
    for (int column : {2, 3, 4})
        table.setColumnWidth(column, 30);
    table.resize(320, 600);
    table.selectRow(3);
    QImage frame((QSizeF(table.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    QScrollBar* scroller = table.verticalScrollBar();
    // Every row drawn once before timing: its preview is scaled and kept.
    for (int value = 0; value <= scroller->maximum(); value += scroller->pageStep()) {
        scroller->setValue(value);
        table.render(&frame);
    }
    scroller->setValue(0);
    const int step = page ? scroller->pageStep() : scroller->singleStep();
    for (auto _ : state) {
        int next = scroller->value() + step;
        if (next > scroller->maximum())
            next = 0;
        scroller->setValue(next);
        table.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

} // namespace

BENCHMARK(frameAfterScroll)
    ->ArgNames({"ratio", "page"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond);
