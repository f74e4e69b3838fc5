// Makes the library's style templates: a few small designs per category
// under "Content/Styles", each a ".gyxstyle" package written by the
// document's own package writer (with its thumbnail, without the large
// preview).
//
//   gx_style_templates <resources folder>
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Content/GX3ShapeDataSource.h"
#include "Sources/Core3/Content/GXShape.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ShapeGenerator.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// Rows are filled by position. The shape must be a string, never null, because its first character
// is read to tell whether there is a shape; when it is empty, shapeColor is not used and rows pass
// a blank QColor.
struct TemplateRecipe
{
    const char* category;
    const char* name;
    const char* shape; // empty: text alone
    QColor shapeColor;
    QColor textColor;
};

// Builds one document in memory, packs it and writes it under styles/category/name. Returns false
// after printing the reason, so the caller only has to keep count of success.
bool writeTemplate(const QString& styles, const TemplateRecipe& recipe)
{
    GX3Document document;
    document.setSize(QSizeF(400, 240));
    if (recipe.shape[0]) {
        auto backing = std::make_shared<GX3Layer>();
        backing->init2D();
        backing->setDataSource(std::make_shared<GX3ShapeDataSource>(
            GXShape::shapeWithType(int(typeFromString(QString::fromLatin1(recipe.shape))))));
        // Leaves a margin of 20 on every side of the 400 x 240 document: 20 + 360 = 380 and 20 +
        // 200 = 220.
        backing->setBoundsWithoutBinding(QRectF(20, 20, 360, 200));
        backing->styleUnit2D()->gradientUnit()->setTypeAndColor(0, recipe.shapeColor);
        document.addLayer(backing);
    }
    // Only the colour is set here; the text itself and its placement come from defaultLayer3D,
    // which is given the document size.
    std::shared_ptr<GX3Layer> text = GX3Layer::defaultLayer3D(false, document.size());
    text->styleUnit2D()->gradientUnit()->setTypeAndColor(0, recipe.textColor);
    document.addLayer(text);

    GX3Document::PackageOptions options;
    options.preview = false;
    const Result<FileWrapper> package = document.fileWrapperOfType(GX3Document::documentType, options);
    // One arg call with three values fills all places in a single pass, so a "%2" inside the
    // styles path would not be replaced.
    const QString path = QStringLiteral("%1/%2/%3.gyxstyle").arg(styles, QLatin1String(recipe.category), QLatin1String(recipe.name));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A failed packing is turned into a Status too, so the check below covers both packing and
    // writing.
    const Status written = package ? package->writeToPath(path) : Status::failure(package.error());
    if (!written) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(written.error()));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString resources = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Resources");
    // A container and settings of the tool's own: the writer never touches
    // the user's.
    QTemporaryDir scratch;
    // Declared after scratch, so it is destroyed before the temporary folder that holds its file
    // is removed.
    UserDefaults defaults(scratch.filePath(QStringLiteral("defaults.conf")));
    GXWorkspace::Locations locations;
    locations.bundleResources = resources;
    locations.container = scratch.filePath(QStringLiteral("container"));
    locations.homeFolder = scratch.filePath(QStringLiteral("home"));
    locations.defaults = &defaults;
    // Has to happen before the loop asks GXWorkspace for the template path.
    GXWorkspace::setLocations(locations);

    const TemplateRecipe recipes[] = {
        {"Basic", "Slate", "", QColor(), QColor(60, 70, 90)},
        {"Basic", "Coral", "", QColor(), QColor(240, 110, 90)},
        {"Basic", "Teal", "", QColor(), QColor(30, 150, 150)},
        {"Labels", "Blue Label", "Rounded Rectangle", QColor(40, 90, 200), QColor(250, 250, 250)},
        {"Labels", "Sun Badge", "Circle", QColor(245, 190, 40), QColor(90, 50, 10)},
        {"Labels", "Green Tag", "Rectangle", QColor(60, 160, 90), QColor(255, 255, 255)},
    };
    bool ok = true;
    // The &= does not short-circuit: after a failure the remaining templates are still written,
    // and the exit code is 1 at the end.
    for (const TemplateRecipe& recipe : recipes)
        ok &= writeTemplate(GXWorkspace::styleTemplatePath(), recipe);
    // The locations hold a pointer to the local defaults, so they are replaced while that object
    // is still alive.
    GXWorkspace::setLocations({});
    return ok ? 0 : 1;
}
