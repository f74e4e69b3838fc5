// Makes the design set the application ships: a few 2D text designs of
// different proportions in "Content/Designs/Starter", each a document
// package written by the document's own writer (with its Quicklook
// previews), and the set's manifest "Design.json" with the title, the
// description, the designs' titles, their preview sizes and search tags.
//
//   gx_gallery_designs <resources folder>
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Filters/GXFilterCatalog.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

struct GalleryDesignRecipe
{
    const char* identifier;
    const char* title;
    const char* text;
    QSizeF size;
    double fontSize;
    QColor color;
    // Search words, lower case: the title's and a few that describe the look.
    const char* tags;
};

const GalleryDesignRecipe kGalleryDesigns[] = {
    {"Sunrise", "Sunrise", "Sunrise", QSizeF(640, 360), 110, QColor(0xF2, 0x9B, 0x30), "sunrise orange warm text"},
    {"Ocean", "Ocean", "Ocean", QSizeF(480, 360), 120, QColor(0x2E, 0x86, 0xDE), "ocean blue sea text"},
    {"Forest", "Forest", "Forest", QSizeF(640, 320), 120, QColor(0x3C, 0xA5, 0x5C), "forest green nature text"},
    {"Berry", "Berry", "Berry", QSizeF(400, 400), 110, QColor(0xB0, 0x3A, 0x8E), "berry purple fruit text"},
    {"Slate", "Slate", "Slate", QSizeF(560, 320), 120, QColor(0x5A, 0x6B, 0x7D), "slate grey gray text"},
};

bool writeGalleryDesign(const GalleryDesignRecipe& recipe, const QString& folder)
{
    GX3Document design;
    design.setSize(recipe.size);
    auto layer = std::make_shared<GX3Layer>();
    layer->init2D();
    layer->setDataSource(std::make_shared<GX3TextDataSource>(
        GX3Layer::defaultAttributedString(QString::fromUtf8(recipe.text), recipe.fontSize)));
    const QSizeF margin(recipe.size.width() * 0.08, recipe.size.height() * 0.2);
    layer->setBoundsWithoutBinding(QRectF(QPointF(margin.width(), margin.height()),
                                          recipe.size - 2 * margin));
    if (GX3StyleUnit2D* style = layer->styleUnit2D(); style && style->gradientUnit())
        style->gradientUnit()->setColor(recipe.color);
    design.addLayer(layer);
    const QString path = folder + QLatin1Char('/') + QString::fromUtf8(recipe.identifier) + QStringLiteral(".gyx4");
    QDir(path).removeRecursively();
    const Status saved = design.saveToURL(path, GX3Document::documentType, Document::SaveOperation::SaveAs);
    if (!saved) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(saved.error()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    GXFilterCatalog::registerAll();
    const QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/Content/Designs/Starter");
    QDir().mkpath(folder);
    QJsonObject designs;
    QJsonObject sizes;
    QJsonObject tags;
    for (const GalleryDesignRecipe& recipe : kGalleryDesigns) {
        if (!writeGalleryDesign(recipe, folder))
            return 1;
        const QString identifier = QString::fromUtf8(recipe.identifier);
        designs.insert(identifier, QJsonObject{{QStringLiteral("title"), QString::fromUtf8(recipe.title)}});
        sizes.insert(identifier, QStringLiteral("{%1, %2}").arg(recipe.size.width()).arg(recipe.size.height()));
        tags.insert(identifier, QJsonArray::fromStringList(QString::fromUtf8(recipe.tags).split(QLatin1Char(' '))));
    }
    const QJsonObject manifest{
        {QStringLiteral("title"), QStringLiteral("Starter Designs")},
        {QStringLiteral("description"),
         QStringLiteral("Five colourful text designs to begin with: open one and make it your own.")},
        {QStringLiteral("designs"), designs},
        {QStringLiteral("sizes"), sizes},
        // The gallery's search looks in these, by language.
        {QStringLiteral("tags"), QJsonObject{{QStringLiteral("en"), tags}}},
        {QStringLiteral("date"), 1765929600},
    };
    QFile file(folder + QStringLiteral("/Design.json"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(QJsonDocument(manifest).toJson(QJsonDocument::Indented)) < 0) {
        std::fprintf(stderr, "cannot write the manifest\n");
        return 1;
    }
    std::printf("wrote %d designs in %s\n", int(std::size(kGalleryDesigns)), qPrintable(folder));
    return 0;
}
