// The documents of the start-up comparison (bench/compare-inkscape.sh,
// bench/guard-interaction.py): 30 styled text layers, "Glyphex 1" to
// "Glyphex 30" in five columns of six rows, each with a solid fill, a stroke,
// an outer glow and a drop shadow, written by the document's own package
// writer; and the same design as SVG for the other program, each text
// filtered the same way (feMorphology for the stroke ring, feGaussianBlur and
// feOffset for the glow and the shadow).
//
//   gx_startup_document OUT.gyx4 OUT.svg
//
// The fill colour is the one gx_first_paint looks for by default.
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Filters/GXFilterCatalog.h"

#include "Tests/Support/TestPaths.h"

#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

namespace {

// Both writers below take the page, cells, font size and colours from these constants, so a change
// here reaches the package and the SVG together. Thirty cells just fit the page: the last row ends
// at 40 + 5 * 150 + 130 = 920 of 960, and a 31st layer would open a row ending at 1070.
constexpr int kStartupLayers = 30;
constexpr int kStartupColumns = 5;
const QSizeF kStartupDocument(1600, 960);
const QSizeF kStartupCell(300, 130);
constexpr double kStartupFontSize = 60.0;
const QColor kStartupFill(0, 170, 80);
const QColor kStartupStroke(20, 30, 90);
const QColor kStartupGlow(255, 199, 0);

// Top left corner of cell i, counted along the rows with y running down. Cell 7 is column 2 of row
// 1 and starts at (660, 190). The steps of 310 and 150 are the cell size plus gaps of 10 and 20,
// so they have to change along with kStartupCell.
QPointF cellOrigin(int i)
{
    return QPointF(40 + (i % kStartupColumns) * 310, 40 + (i / kStartupColumns) * 150);
}

int writeStartupPackage(const QString& path)
{
    GXFilterCatalog::registerAll();
    GX3Document document;
    document.setSize(kStartupDocument);
    for (int i = 0; i < kStartupLayers; ++i) {
        auto layer = std::make_shared<GX3Layer>();
        layer->init2D();
        layer->setDataSource(std::make_shared<GX3TextDataSource>(
            GX3Layer::defaultAttributedString(QStringLiteral("Glyphex %1").arg(i + 1), kStartupFontSize)));
        // The model's y runs up: the first row is the top one.
        const QPointF origin = cellOrigin(i);
        // Turns the cell's top edge, measured down the page, into the rectangle's lowest y. Row 0
        // gives 960 - 40 - 130 = 790 and row 5 gives 960 - 790 - 130 = 40.
        layer->setBoundsWithoutBinding(QRectF(QPointF(origin.x(), kStartupDocument.height() - origin.y()
                                                                      - kStartupCell.height()),
                                              kStartupCell));
        layer->setTitle(QStringLiteral("Glyphex %1").arg(i + 1));
        GX3StyleUnit2D* style = layer->styleUnit2D();
        style->setFillType(GX3StyleUnit2D::FillColor);
        style->gradientUnit()->setType(0);
        style->gradientUnit()->setColor(kStartupFill);
        // The width 3 here and the shadow offset 6 below are written again as plain numbers in the
        // SVG filter (radius and dy), so the two places have to be edited together.
        style->strokeUnit()->setStrokeList({GX3StrokeUnit::strokeWithColor(kStartupStroke, 3.0)});
        style->strokeUnit()->setIsStroke(true);
        style->glowUnit()->setColor(kStartupGlow);
        style->glowUnit()->setIsGlow(true);
        style->shadowUnit()->setIsShadow(true);
        style->shadowUnit()->setOffset(6.0);
        style->shadowUnit()->setAzimuth(0.5);
        document.addLayer(layer);
    }
    // Deletes a directory already standing at the path, contents included, so the save does not
    // land among older files. The result is not looked at; only the save decides the status.
    QDir(path).removeRecursively();
    const Status saved = document.saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs);
    if (!saved) {
        std::fprintf(stderr, "gx_startup_document: %s\n", qPrintable(saved.error()));
        return 1;
    }
    return 0;
}

int writeStartupSVG(const QString& path)
{
    QString svg;
    svg += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">\n")
               .arg(kStartupDocument.width())
               .arg(kStartupDocument.height());
    // A primitive without "in" takes the result of the one before it, so the order of these lines
    // is part of the filter. The last merge stacks shadow, glow and body from the bottom up. The
    // region is wider than the text so that blur and shadow are not cut off. The percent signs in
    // it survive arg() because no digit follows them.
    svg += QStringLiteral(
               "  <defs>\n"
               "    <filter id=\"styled\" x=\"-20%\" y=\"-40%\" width=\"140%\" height=\"180%\">\n"
               "      <feMorphology in=\"SourceAlpha\" operator=\"dilate\" radius=\"3\" result=\"dilated\"/>\n"
               "      <feFlood flood-color=\"%1\"/>\n"
               "      <feComposite in2=\"dilated\" operator=\"in\" result=\"ring\"/>\n"
               "      <feMerge result=\"body\"><feMergeNode in=\"ring\"/><feMergeNode in=\"SourceGraphic\"/></feMerge>\n"
               "      <feGaussianBlur in=\"body\" stdDeviation=\"5\"/>\n"
               "      <feComponentTransfer result=\"glowMask\"><feFuncA type=\"linear\" slope=\"1.5\"/></feComponentTransfer>\n"
               "      <feFlood flood-color=\"%2\"/>\n"
               "      <feComposite in2=\"glowMask\" operator=\"in\" result=\"glow\"/>\n"
               "      <feFlood flood-color=\"black\" flood-opacity=\"0.8\"/>\n"
               "      <feComposite in2=\"body\" operator=\"in\"/>\n"
               "      <feGaussianBlur stdDeviation=\"2.5\"/>\n"
               "      <feOffset dx=\"0\" dy=\"6\" result=\"shadow\"/>\n"
               "      <feMerge><feMergeNode in=\"shadow\"/><feMergeNode in=\"glow\"/><feMergeNode in=\"body\"/></feMerge>\n"
               "    </filter>\n"
               "  </defs>\n")
               .arg(kStartupStroke.name(), kStartupGlow.name());
    for (int i = 0; i < kStartupLayers; ++i) {
        const QPointF origin = cellOrigin(i);
        // An SVG text's y is its baseline, set here at 70% of the cell's height: 40 + 91 = 131 in
        // the first row. SVG's y runs down like cellOrigin's, so nothing is flipped. The font size
        // comes out as 60 * 0.8 = 48.
        svg += QStringLiteral("  <text x=\"%1\" y=\"%2\" font-family=\"DejaVu Sans\" font-weight=\"bold\" "
                              "font-size=\"%3\" fill=\"%4\" filter=\"url(#styled)\">Glyphex %5</text>\n")
                   .arg(origin.x())
                   .arg(origin.y() + kStartupCell.height() * 0.7)
                   .arg(kStartupFontSize * 0.8)
                   .arg(kStartupFill.name())
                   .arg(i + 1);
    }
    svg += QStringLiteral("</svg>\n");
    // QSaveFile puts the text in place only at commit(), which is reached only after the open and
    // the write succeed, so a failure leaves an older SVG as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(svg.toUtf8()) < 0 || !file.commit()) {
        std::fprintf(stderr, "gx_startup_document: %s could not be written\n", qPrintable(path));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: gx_startup_document OUT.gyx4 OUT.svg\n");
        return 2;
    }
    // Has to come before the QGuiApplication, which picks its platform plugin when constructed. It
    // replaces a value set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestPaths::useSourceResources();
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    // A failed package ends the run with status 1 before the SVG is begun; wrong usage gives 2.
    if (const int failed = writeStartupPackage(QString::fromLocal8Bit(argv[1])))
        return failed;
    return writeStartupSVG(QString::fromLocal8Bit(argv[2]));
}
