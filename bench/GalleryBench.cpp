// The design gallery with 250 sets and 5,000 designs (20 a set): one search
// keystroke (the fill pass under the search category with a search string,
// the layout pass and one painted frame of a 1350 × 945 collection,
// offscreen) and the frame after a page scroll, at device pixel ratios 1
// and 2. The catalogue answers from tables, as the gallery's reads of it are
// look-ups in memory.

#include "Sources/Controls/GXCollectionViewLayouts.h"
#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Controls/GXTemplateCollectionViewItem.h"
#include "Sources/Controls/GXTemplatesCollectionView.h"
#include "Sources/Core3/Gallery/GXGallerySectionData.h"

#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {

constexpr int kGalleryBenchSets = 250;
constexpr int kGalleryBenchDesigns = 20;

// Stands in for the catalogue the section data reads. The ids are kept in a list of their own
// because a QHash has no fixed order, and the sets must come out the same way in each run.
struct GalleryBenchCatalog : GXGallerySectionCatalog
{
    QStringList ids;
    QHash<QString, QVariantMap> sets;

    // Set s takes the word at s % 6, so "gold" titles fall on sets 0, 6, 12 and so on up to 246,
    // which makes 42 of the 250.
    GalleryBenchCatalog()
    {
        static const char* const words[] = {"gold", "silver", "neon", "chalk", "star", "wood"};
        for (int s = 0; s < kGalleryBenchSets; ++s) {
            const QString id = QStringLiteral("com.morvanelabs.Glyphex4.set.Set%1").arg(s);
            QStringList items;
            QVariantMap sizes;
            for (int d = 0; d < kGalleryBenchDesigns; ++d) {
                const QString design = QStringLiteral("Design_%1").arg(d);
                items << design;
                // Widths cycle through 200, 250, 300 and 350: design 5 gets "{250, 200}".
                // sizeForItem parses this text again, so the brace and the comma must stay where
                // they are.
                sizes.insert(design, QStringLiteral("{%1, 200}").arg(200 + (d % 4) * 50));
            }
            ids << id;
            sets.insert(id, QVariantMap{{"title", QStringLiteral("%1 set %2").arg(QLatin1String(words[s % 6])).arg(s)},
                                        {"description", QStringLiteral("Designs in %1").arg(QLatin1String(words[s % 6]))},
                                        {"items", items},
                                        {"sizes", sizes},
                                        {"date", s}});
        }
    }
    QStringList theSetIDs() override { return ids; }
    // An unknown id gives an empty map, here and in the cached read below, which looks in the same
    // table.
    QVariantMap propertiesBySetId(const QString& setId) const override { return sets.value(setId); }
    QVariantMap cachedPropertiesBySetId(const QString& setId) const override { return sets.value(setId); }
    QStringList itemsForSetID(const QString& setId) const override
    {
        return sets.value(setId).value("items").toStringList();
    }
    QString titleBySetId(const QString& setId) const override { return sets.value(setId).value("title").toString(); }
    bool isSetAI(const QString&) const override { return false; }
    // An empty text matches each set. Otherwise the title alone is searched, ignoring case: "GOL"
    // finds "gold set 6", while a word found only in the description finds nothing.
    bool isSetRelevantToString(const QString& setId, const QString& text) const override
    {
        return text.isEmpty() || titleBySetId(setId).contains(text, Qt::CaseInsensitive);
    }
    int orderingMode() const override { return 1; }
};

// The collection of the gallery over the section data: preview items and
// title headers, sized as the sets' sizes say.
struct GalleryBenchSource : GXTemplatesCollectionViewDataSource
{
    // Held by reference and read afresh in each call, so the sections must outlive this source,
    // and a new fill shows without setting the source again.
    GXGallerySectionData& data;
    QImage preview;

    explicit GalleryBenchSource(GXGallerySectionData& sections)
        : data(sections)
        , preview(300, 200, QImage::Format_RGB32)
    {
        // QImage leaves new pixels uninitialised, so the fill has to come before the first paint.
        preview.fill(QColor(80, 120, 200));
    }
    int numberOfSections(GXTemplatesCollectionView*) override { return int(data.storeTemplates().size()); }
    int numberOfItemsInSection(GXTemplatesCollectionView*, int section) override
    {
        return int(data.storeTemplates().value(section).value("items").toList().size());
    }
    QWidget* itemForIndexPath(GXTemplatesCollectionView* view, const GXIndexPath& path) override
    {
        // The cast is unchecked: it holds because the scene registers "Item" with a factory that
        // makes this class.
        auto* item = static_cast<GXTemplateCollectionViewItem*>(view->makeItem("Item", path));
        const QVariantMap design = data.storeTemplates().value(path.section).value("items").toList().value(path.item).toMap();
        item->setTitle(design.value("title").toString());
        item->multiImageView()->setImage(preview);
        return item;
    }
    QWidget* supplementaryView(GXTemplatesCollectionView* view, const QString& kind, const GXIndexPath& path) override
    {
        auto* label = static_cast<QLabel*>(view->makeSupplementaryView(kind, "Header", path));
        if (label)
            label->setText(data.storeTemplates().value(path.section).value("title").toString());
        return label;
    }
    // Takes only the width from the set's text: in "{250, 200}" the comma is at 4, so mid(1, 3)
    // gives 250. The height is fixed at 226 whatever the text says. A design without a size gets
    // width 0.
    QSizeF sizeForItem(GXTemplatesCollectionView*, const GXIndexPath& path, const QSizeF&) override
    {
        const QVariantMap section = data.storeTemplates().value(path.section);
        const QString design = section.value("items").toList().value(path.item).toMap().value("id").toString();
        const QString size = section.value("sizes").toMap().value(design).toString();
        return QSizeF(size.mid(1, size.indexOf(',') - 1).toDouble(), 226);
    }
};

// Member order matters: each member is built from the one above it, and the view, declared last,
// is destroyed first, while the source it points to still exists.
struct GalleryBenchScene
{
    GalleryBenchCatalog catalog;
    GXGallerySectionData data{catalog};
    GalleryBenchSource source{data};
    GXTemplatesCollectionView view;

    GalleryBenchScene()
    {
        auto layout = std::make_shared<GXCollectionViewCenterAlignedLayout>();
        // The insets leave at most 1350 - 24 = 1326 for a row. The four widths with three gaps of
        // 10 take 1130, and a fifth item would need 1340.
        layout->sectionInset = QMargins(12, 0, 12, 0);
        layout->headerReferenceSize = QSizeF(128, 72);
        layout->minimumInteritemSpacing = 10;
        view.setCollectionViewLayout(layout);
        view.registerItem("Item", [](QWidget* parent) { return new GXTemplateCollectionViewItem(parent); });
        view.registerSupplementaryView(GXElementKindSectionHeader, "Header",
                                       [](QWidget* parent) { return new QLabel(parent); });
        view.setDataSource(&source);
        view.resize(1350, 945);
        // The fill comes before the reload, since the view learns its section and item counts from
        // the filled data. The scrolling benchmark never fills again and relies on this one.
        data.fillCollectionDataWithTag(0, std::nullopt);
        view.reloadData();
    }
    // QWidget::render draws the view and its children straight into the image, so no window has to
    // be shown.
    void paint(QImage& frame) { view.render(&frame); }
};

QImage galleryBenchFrame(qreal ratio)
{
    QImage frame(QSize(1350, 945) * ratio, QImage::Format_ARGB32_Premultiplied);
    // At ratio 2 the image has 2700 × 1890 pixels; the ratio set here keeps the painter's
    // coordinates at 1350 × 945. Without it the view would cover only the top left quarter.
    frame.setDevicePixelRatio(ratio);
    return frame;
}

// The scene and the frame are built before the loop and are not timed.
void BM_GallerySearchKeystroke(benchmark::State& state)
{
    const qreal ratio = qreal(state.range(0));
    GalleryBenchScene scene;
    QImage frame = galleryBenchFrame(ratio);
    // The search category with the words typed so far; each keystroke
    // alternates between two strings so every pass changes the list.
    const QString strings[] = {QStringLiteral("gol"), QStringLiteral("gold")};
    int keystroke = 0;
    for (auto _ : state) {
        scene.data.setSidebarSearchString(strings[keystroke++ % 2]);
        scene.data.fillCollectionDataWithTag(GXGallerySectionData::kFilterSearch,
                                             GXGallerySectionData::searchStrings(QStringLiteral("gold")));
        // Must follow the fill and precede the paint, or the frame would be drawn from the counts
        // and items of the previous pass.
        scene.view.reloadData();
        scene.paint(frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["sections"] = double(scene.data.storeTemplates().size());
}
BENCHMARK(BM_GallerySearchKeystroke)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_GalleryPageScrollFrame(benchmark::State& state)
{
    const qreal ratio = qreal(state.range(0));
    GalleryBenchScene scene;
    QImage frame = galleryBenchFrame(ratio);
    QScrollBar* bar = scene.view.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        // Goes back to the top when a full page no longer fits, so the loop can run for any number
        // of iterations. With a maximum of 10000 and a page of 945, the step from 9450 would reach
        // 10395 and gives 0 instead. That jump is timed like the other steps.
        bar->setValue(next > bar->maximum() ? 0 : next);
        scene.paint(frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["sections"] = double(scene.data.storeTemplates().size());
}
BENCHMARK(BM_GalleryPageScrollFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
