// Makes the design set the application ships: a few text designs of
// different proportions in "Content/Designs/Starter", each showing what the
// program does (gradient fills, strokes, shadows, a glow, envelopes, a 3D
// text), written by the document's own writer; their Quicklook previews are
// the designs drawn by the program over the gallery's own background. The
// set's manifest "Design.json" carries the title, the description, the
// designs' titles, their preview sizes and search tags.
//
//   gx_gallery_designs <resources folder>
//
// The 3D design needs the engine: run it on an X display (the script uses
// xvfb-run).
#include "Platform/Graphics/Gradient.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GlowUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3InnerShadowUnit.h"
#include "Sources/Core3/Style2D/GX3ShadowUnit.h"
#include "Sources/Core3/Style2D/GX3StrokeUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3CameraUnit3D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Ogre/Renderer/GX3Renderer3D.h"

#include <QGuiApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <cstdio>
#include <functional>

namespace {

// One row of the design table. The code that builds a layer reads size, text, font size and is3D,
// then hands the layer to style. main uses the other fields for the manifest.
struct GalleryDesignRecipe
{
    // Names the saved design and is its key in the manifest's designs, sizes and tags, so it must
    // be unique: a second row with the same identifier would delete the first one's design and
    // replace its entries.
    const char* identifier;
    const char* title;
    const char* text;
    // The canvas of the design. The text box is derived from it, and the manifest repeats it as
    // the preview size.
    QSizeF size;
    double fontSize;
    // Search words, lower case: the title's and a few that describe the look.
    const char* tags;
    // Chooses how the layer is made, so it has to agree with style: a recipe that works on the 3D
    // style unit needs true here.
    bool is3D;
    // The look: fills, strokes, shadows, glow, envelope.
    std::function<void(GX3Layer&)> style;
};

// Spreads the colours evenly, the second one exactly halfway.
Gradient threeStops(const QColor& a, const QColor& b, const QColor& c)
{
    return Gradient({{a, 0.0}, {b, 0.5}, {c, 1.0}});
}

// Sets up the whole fill for the 2D recipes. The colours travel in the gradient unit, while the
// style unit itself is set to FillColor.
void gradientFill(GX3Layer& layer, const Gradient& gradient, double angle)
{
    GX3StyleUnit2D* style = layer.styleUnit2D();
    style->setFillType(GX3StyleUnit2D::FillColor);
    GX3GradientUnit* fill = style->gradientUnit();
    fill->setGradient(gradient);
    fill->setAngle(angle);
    fill->setType(GX3GradientUnit::Linear);
}

// The strength of the shadow comes from the alpha of the colour: 140 of 255 in Sunrise is about 55
// percent. The unit gets its values first and is switched on last.
void dropShadow(GX3Layer& layer, const QColor& color, double blur, double offset, double azimuth)
{
    GX3ShadowUnit* shadow = layer.styleUnit2D()->shadowUnit();
    shadow->setColor(color);
    shadow->setBlur(blur);
    shadow->setOffset(offset);
    shadow->setAzimuth(azimuth);
    shadow->setIsShadow(true);
}

// Bends the text by one of the numbered transform types. A layer without a transform unit is left
// as it is, with no message.
void envelope(GX3Layer& layer, qint32 kind, double factor1, double factor2 = 0.0)
{
    if (GX3TransformUnit2D* warp = layer.transformUnit2D()) {
        warp->setTransformType(kind);
        warp->setFactor1(factor1);
        warp->setFactor2(factor2);
    }
}

// Designs are built in this order, and the first failure ends the run. The manifest's description
// says "Five designs" in plain words, so change that text along with the number of rows.
const GalleryDesignRecipe kGalleryDesigns[] = {
    {"Sunrise", "Sunrise", "Sunrise", QSizeF(640, 360), 110, "sunrise orange warm gradient arch shadow text", false,
     [](GX3Layer& layer) {
         gradientFill(layer, threeStops(QColor(0xFF, 0xD5, 0x4A), QColor(0xF2, 0x8A, 0x2E), QColor(0xD9, 0x3A, 0x6E)), -90);
         envelope(layer, 14, -0.55, 0.0);
         dropShadow(layer, QColor(90, 30, 20, 140), 6, 4, 315);
     }},
    {"Ocean", "Ocean", "Ocean", QSizeF(480, 360), 120, "ocean blue sea gradient stroke outline text", false,
     [](GX3Layer& layer) {
         gradientFill(layer, threeStops(QColor(0x7F, 0xD6, 0xFF), QColor(0x2E, 0x86, 0xDE), QColor(0x14, 0x3D, 0x8C)), -90);
         GX3StrokeUnit* strokes = layer.styleUnit2D()->strokeUnit();
         // Empties the list first, so that the two strokes added below have the indexes 0 and 1
         // which setWidthStroke is given.
         strokes->setStrokeList({});
         QVariantMap inner = GX3StrokeUnit::defaultStrokeDesc1(1.0);
         inner.insert(GX3StrokeUnit::key_color, QColor(Qt::white));
         strokes->addStroke(inner);
         // The width is addressed by index, so it can only be set once its stroke is in the list.
         strokes->setWidthStroke(3, 0);
         QVariantMap outer = GX3StrokeUnit::defaultStrokeDesc2(1.0);
         outer.insert(GX3StrokeUnit::key_color, QColor(0x0B, 0x2A, 0x5C));
         strokes->addStroke(outer);
         strokes->setWidthStroke(2, 1);
         strokes->setIsStroke(true);
         dropShadow(layer, QColor(0, 30, 60, 110), 5, 3, 315);
     }},
    {"Forest", "Forest", "Forest", QSizeF(640, 320), 120, "forest green nature gradient glow light text", false,
     [](GX3Layer& layer) {
         gradientFill(layer, threeStops(QColor(0xC6, 0xF0, 0x6A), QColor(0x3C, 0xB0, 0x5C), QColor(0x0E, 0x6B, 0x3A)), -90);
         GX3GlowUnit* glow = layer.styleUnit2D()->glowUnit();
         glow->setColor(QColor(0xB8, 0xFF, 0x7A));
         glow->setBlur(8);
         glow->setWidth(6);
         glow->setIsGlow(true);
         // Only switched on: colour, blur and offset stay as the unit has them.
         GX3InnerShadowUnit* inner = layer.styleUnit2D()->innerShadowUnit();
         inner->setIsInnerShadow(true);
     }},
    {"Berry", "Berry", "Berry", QSizeF(400, 400), 110, "berry purple pink fruit gradient wave shadow text", false,
     [](GX3Layer& layer) {
         gradientFill(layer, threeStops(QColor(0xFF, 0x7E, 0xC8), QColor(0xB0, 0x3A, 0x8E), QColor(0x5B, 0x1E, 0x6E)), -45);
         envelope(layer, 16, 0.25, 1.0);
         dropShadow(layer, QColor(60, 0, 50, 150), 7, 5, 315);
     }},
    {"Gold", "Gold", "Gold", QSizeF(560, 320), 120, "gold metal shiny 3d three dimensional extruded text", true,
     [](GX3Layer& layer) {
         GX3StyleUnit3D* style = layer.styleUnit3D();
         style->materialUnit()->setMaterialTemplate(QStringLiteral("Metal/Gold"));
         // Turned a little, so that the sides of the letters show.
         style->cameraUnit()->yaw(0.25f);
         style->cameraUnit()->pitch(-0.15f);
     }},
};

// The design drawn by the program, over the gallery's background (where the
// design is transparent the gallery's own colour shows), as JPEG.
QByteArray composedPreview(GX3Document& design, bool thumbnail)
{
    // The flag affects nothing but this scale; the large preview and the thumbnail otherwise take
    // the same path.
    const double fit = GX3Document::previewFitScale(design.size(), thumbnail);
    const QImage drawn = design.previewImageWithFitSize(fit, 1.0);
    // An empty array is the failure signal that writeGalleryDesign checks for.
    if (drawn.isNull())
        return QByteArray();
    // JPEG has no transparency, so the drawing is laid on an opaque picture. A new QImage holds
    // undefined pixels, hence the fill before painting.
    QImage composed(drawn.size(), QImage::Format_RGB32);
    composed.fill(ColorAdditions::contentPanelBackgroundColor());
    QPainter painter(&composed);
    painter.drawImage(0, 0, drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // The painter has to let go of the picture before it is encoded.
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Encodes into memory through the buffer. If nothing gets written, the array stays empty and
    // the caller reports the design as not drawn.
    composed.save(&buffer, "JPEG", 92);
    return jpeg;
}

// Builds one design, draws both of its previews and saves it. The previews are drawn from the
// finished document, so the layer must be styled and added before them. Returns false after
// printing the reason.
bool writeGalleryDesign(const GalleryDesignRecipe& recipe, const QString& folder)
{
    GX3Document design;
    design.setSize(recipe.size);
    const auto text = std::make_shared<GX3TextDataSource>(
        GX3Layer::defaultAttributedString(QString::fromUtf8(recipe.text), recipe.fontSize));
    std::shared_ptr<GX3Layer> layer;
    if (recipe.is3D) {
        // The 3D layer takes its size and text at creation, while the 2D one is initialised first
        // and given its text afterwards.
        layer = GX3Layer::defaultLayer3D(true, recipe.size, text);
    } else {
        layer = std::make_shared<GX3Layer>();
        layer->init2D();
        layer->setDataSource(text);
    }
    layer->setTag(0);
    // Margins are shares of the canvas, wider at the sides for 3D. Sunrise at 640 by 360 gets 64
    // and 79.2, which leaves a box of 512 by 201.6; Gold at 560 by 320 gets 100.8 and 70.4, which
    // leaves 358.4 by 179.2.
    const QSizeF margin(recipe.size.width() * (recipe.is3D ? 0.18 : 0.1), recipe.size.height() * 0.22);
    layer->setBoundsWithoutBinding(QRectF(QPointF(margin.width(), margin.height()), recipe.size - 2 * margin));
    // The recipe runs when the layer already has its text and bounds.
    recipe.style(*layer);
    design.addLayer(layer);

    const QByteArray preview = composedPreview(design, false);
    const QByteArray thumbnail = composedPreview(design, true);
    // Checked before the old design is removed below, so a drawing that fails leaves the earlier
    // result on disk.
    if (preview.isEmpty() || thumbnail.isEmpty()) {
        std::fprintf(stderr, "cannot draw %s\n", recipe.identifier);
        return false;
    }
    // Has to come before the save for the previews to be part of what is saved.
    design.setSnapshotPreviewData(preview, thumbnail);
    const QString path = folder + QLatin1Char('/') + QString::fromUtf8(recipe.identifier) + QStringLiteral(".gyx4");
    // Clears a folder of that name from an earlier run, with everything in it, so that no old
    // contents mix with the new ones. A missing folder is no error.
    QDir(path).removeRecursively();
    const Status saved = design.saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs);
    if (!saved) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(saved.error()));
        return false;
    }
    return true;
}

} // namespace

// Writes the designs first and the manifest last. A design that fails ends the run with 1, leaving
// the earlier ones written and the manifest untouched; wrong usage returns 2.
int main(int argc, char** argv)
{
    // Qt takes its own options out of argc and argv here, so the arguments are counted only
    // afterwards.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    GXFilterCatalog::registerAll();
    GX3Renderer3D* engine = GX3Renderer3D::sharedRenderer3D();
    // Tested once for the whole set, though only Gold is 3D: without the engine the run stops
    // before it has written anything.
    if (!engine || !engine->isAvailable()) {
        std::fprintf(stderr, "the 3D renderer did not start: run on an X display\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Content/Designs/Starter");
    QDir().mkpath(folder);
    // Three objects with the identifier as key. QJsonObject keeps its keys sorted, so the manifest
    // lists Berry first and Sunrise last, whatever the order of the table.
    QJsonObject designs;
    QJsonObject sizes;
    QJsonObject tags;
    for (const GalleryDesignRecipe& recipe : kGalleryDesigns) {
        if (!writeGalleryDesign(recipe, folder))
            return 1;
        const QString identifier = QString::fromUtf8(recipe.identifier);
        designs.insert(identifier, QJsonObject{{QStringLiteral("title"), QString::fromUtf8(recipe.title)}});
        // Gives a string such as "{640, 360}" for Sunrise.
        sizes.insert(identifier, QStringLiteral("{%1, %2}").arg(recipe.size.width()).arg(recipe.size.height()));
        // Words must be parted by exactly one space, since a double space would add an empty tag.
        // Sunrise yields seven tags.
        tags.insert(identifier, QJsonArray::fromStringList(QString::fromUtf8(recipe.tags).split(QLatin1Char(' '))));
    }
    const QJsonObject manifest{
        {QStringLiteral("title"), QStringLiteral("Starter Designs")},
        {QStringLiteral("description"),
         QStringLiteral("Five designs to begin with, in gradients, strokes, shadows, a glow, envelopes and 3D: "
                        "open one and make it your own.")},
        {QStringLiteral("designs"), designs},
        {QStringLiteral("sizes"), sizes},
        // The gallery's search looks in these, by language.
        {QStringLiteral("tags"), QJsonObject{{QStringLiteral("en"), tags}}},
        {QStringLiteral("date"), 1765929600},
    };
    QFile file(folder + QStringLiteral("/Design.json"));
    // The write is tried only if the file opened; both failures end in the same message. An older
    // manifest is replaced.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(QJsonDocument(manifest).toJson(QJsonDocument::Indented)) < 0) {
        std::fprintf(stderr, "cannot write the manifest\n");
        return 1;
    }
    std::printf("wrote %d designs in %s\n", int(std::size(kGalleryDesigns)), qPrintable(folder));
    return 0;
}
