// The readers of outside input that live with the window's classes.
#include "Tests/fuzz/FuzzEntries.h"
#include "Tests/fuzz/FuzzScratch.h"

#include "Sources/Application/GX3DocumentController.h"
#include "Sources/Application/GXApplication.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QScrollArea>

#include <memory>

namespace FuzzEntries {

namespace {

QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// One canvas for the whole run; each input gets a document of its own.
struct PasteCanvas
{
    QScrollArea area;
    GXView* view = nullptr;

    PasteCanvas()
    {
        area.resize(600, 500);
        area.setWidgetResizable(false);
        view = new GXView;
        area.setWidget(view);
        area.show();
    }
};

} // namespace

// What the clipboard or a drop hands over in the application's property-list
// types: parts separated by "\n--gxpaste\n", each a type (its first byte
// picks one) and that type's data.
void clipboardPaste(const uint8_t* data, size_t size)
{
    namespace pb = GXPasteboardTypes;
    static const QStringList types = {
        pb::GlyphexPBoardType,        pb::GlyphexPBoardTypeLegacy,    pb::GlyphexLayerPBoardType,
        pb::GlyphexLayerPBoardTypeLegacy, pb::GlyphexLayerStylePBoardType, pb::StyleUnitPBoardType,
        pb::ContextFilenamesPBoardType, pb::ShapePBoardType,          pb::StyleTemplateURLPBoardType,
        pb::MaterialTemplatePBoardType, pb::DistortionEffectPBoardType, pb::LinkBackPboardType,
    };
    useScratchContainer();
    static PasteCanvas* canvas = new PasteCanvas;

    QMimeData pasteboard;
    const QByteArray input = bytes(data, size);
    const QByteArray separator("\n--gxpaste\n");
    qsizetype start = 0;
    while (start <= input.size()) {
        qsizetype end = input.indexOf(separator, start);
        if (end < 0)
            end = input.size();
        if (end > start)
            pasteboard.setData(types.at(uchar(input.at(start)) % types.size()), input.mid(start + 1, end - start - 1));
        start = end + separator.size();
    }
    if (pasteboard.formats().isEmpty())
        return;

    GX3Document document;
    document.setWritesPreviews(false);
    document.setSize(QSizeF(400, 300));
    document.addLayer(GX3Layer::defaultLayer3D(false, document.size()));
    canvas->view->setDocument(&document);
    canvas->view->setCurrentScale(1.0);
    canvas->view->selectLayerAtIndex(0);
    (void)canvas->view->pastePasteboard(pasteboard, QPointF(100, 100));
    (void)document.documentData();
    // What the paste posted runs while its document is still there.
    QCoreApplication::processEvents();
    canvas->view->setDocument(nullptr);
}

// A gradient preset: a ".gyxstyle" package whose "doc.thread" holds a
// document, or a property list of the gradient itself.
void gradientPreset(const uint8_t* data, size_t size)
{
    const QByteArray input = bytes(data, size);
    const QString package = scratchPackage(input, QStringLiteral("preset.gyxstyle"), GX3Document::archiveFileName);
    const QString plain = scratchFile(input, ".plist");
    for (const QString& path : {package, plain}) {
        const Result<QVariantMap> archive = GXStyleController::gradientArchiveOfPreset(path);
        if (!archive)
            continue;
        GX3GradientUnit unit;
        if (unit.deserialize(*archive, GXStyleController::kGradientPresetBuildVersion))
            (void)unit.serialize();
    }
}

// "glyphex:" links as the desktop hands them over, one argument a line.
void glyphexLink(const uint8_t* data, size_t size)
{
    QStringList arguments{QStringLiteral("glyphex")};
    arguments += QString::fromUtf8(bytes(data, size)).split(QLatin1Char('\n'));
    const GXApplication::LaunchArguments launch = GXApplication::launchArguments(arguments);
    for (const QUrl& url : launch.urls) {
        for (const GXURLAction& action : GX3DocumentController::actionsForURL(url)) {
            const QString set = GX3DocumentController::folder2setID(action.setIdentifier);
            (void)GX3DocumentController::isBundleID(set);
        }
    }
}

const std::vector<Entry>& windowEntries()
{
    static const std::vector<Entry> entries = {
        {"gradient_preset", gradientPreset},
        {"clipboard_paste", clipboardPaste},
        {"glyphex_link", glyphexLink},
    };
    return entries;
}

} // namespace FuzzEntries
