#include "FuzzEntries.h"

#include "Platform/AppKit/LiveLinkMessage.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/Foundation/ArchiveCoderRegistry.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListXml.h"
#include "Platform/Text/ApplicationFonts.h"
#include "Sources/Core3/AI/GXAIServiceMessages.h"
#include "Sources/Core3/AI/GXAIServiceMessages.h"
#include "Sources/Core3/Content/Core3ArchiveCoders.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Gallery/GXDesignArchive.h"
#include "Sources/Core3/Gallery/GXTemplatesManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GX3LayerArchive.h"
#include "Sources/Core3/Shading/GXCustomShaderModel.h"
#include "Sources/Core3/Shading/GXCustomShaderModel.h"
#include "Sources/Core3/Shading/GXShaderCalculator.h"
#include "Sources/Core3/Shading/GXShaderCalculator.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3GradientUnit.h"
#include "Sources/Core3/Style2D/GX3UnitFactory.h"
#include "Sources/Core3/Style2D/GX3UnitFactory.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3MaterialUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXGoogleFontsManager.h"
#include "Sources/Environment/GXWebFontDownloader.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/BezierPathPropertyList.h"
#include "Sources/Foundation/DictionaryAdditions.h"
#include "Sources/Foundation/FoundationArchiveCoders.h"
#include "Sources/Foundation/GXPdfParser.h"
#include "Sources/Foundation/XMLReader.h"
#include "Sources/Ogre/Renderer/GX3Renderer3D.h"
#include "Sources/SVG/HBSVGDocument.h"
#include "Tests/Support/VariantIdentity.h"
#include "Tests/fuzz/FuzzScratch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <QLoggingCategory>
#include <QPainter>
#include <QTemporaryDir>

#include <mutex>
#include <optional>
#include <vector>

namespace FuzzEntries {

void useScratchContainer()
{
    static QTemporaryDir container;
    static const bool located = [] {
        GXWorkspace::Locations locations;
        locations.container = container.path();
        GXWorkspace::setLocations(locations);
        return true;
    }();
    (void)located;
}

namespace {

QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace

// Readers that only take a file get the input through one scratch file.
QString scratchFile(const QByteArray& contents, const char* suffix)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("input") + QLatin1String(suffix));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
    return path;
}

QString scratchPackage(const QByteArray& contents, const QString& name, const QString& firstFile)
{
    static QTemporaryDir folder;
    const QString package = folder.filePath(name);
    QDir(package).removeRecursively();
    QDir().mkpath(package);
    const QByteArray separator("\n--gxfile ");
    qsizetype at = contents.indexOf(separator);
    const QByteArray first = at < 0 ? contents : contents.left(at);
    QFile firstOut(QDir(package).filePath(firstFile));
    if (firstOut.open(QIODevice::WriteOnly))
        firstOut.write(first);
    int files = 0;
    while (at >= 0 && ++files <= kMaxScratchPackageFiles) {
        const qsizetype nameStart = at + separator.size();
        const qsizetype nameEnd = contents.indexOf('\n', nameStart);
        if (nameEnd < 0)
            break;
        const qsizetype next = contents.indexOf(separator, nameEnd);
        const QByteArray body = contents.mid(nameEnd + 1, next < 0 ? -1 : next - nameEnd - 1);
        at = next;
        // Names of a few plain parts only: the input never leaves the package.
        const QString relative = QString::fromLatin1(contents.mid(nameStart, nameEnd - nameStart));
        const QStringList components = relative.split(QLatin1Char('/'));
        bool plain = !relative.isEmpty() && relative.size() <= 120 && components.size() <= 4;
        for (const QString& component : components) {
            plain = plain && !component.isEmpty() && component != QLatin1String(".") && component != QLatin1String("..");
            for (const QChar ch : component)
                plain = plain && (ch.isLetterOrNumber() || QStringLiteral(" ._-").contains(ch)) && ch.unicode() < 0x80;
        }
        if (!plain)
            continue;
        const QString path = QDir(package).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(body);
    }
    return package;
}

namespace {

// Both XML readers: what the quick scan reads, the stream reader must read
// to an equal value (the scan leaves everything else to it).
void propertyListXml(const uint8_t* data, size_t size)
{
    const QByteArray input = bytes(data, size);
    const Result<QVariant> value = PropertyList::readXml(input);
    if (value)
        (void)PropertyList::writeBinary(*value);
    const std::optional<QVariant> scanned = PropertyListXml::scan(input, {});
    if (scanned) {
        const Result<QVariant> streamed = PropertyListXml::readWithStreamReader(input, {});
        if (!streamed || !variantsIdentical(*scanned, *streamed))
            std::abort();
    }
}

void propertyListBinary(const uint8_t* data, size_t size)
{
    const Result<QVariant> value = PropertyList::readBinary(bytes(data, size));
    if (value)
        (void)PropertyList::writeXml(*value);
}

void tolerantPropertyList(const uint8_t* data, size_t size)
{
    (void)DictionaryAdditions::safeDictionaryWithContentsOfFile(scratchFile(bytes(data, size), ".plist"));
}

void keyedUnarchiver(const uint8_t* data, size_t size)
{
    static const QStringList allowed = [] {
        QStringList names = ArchiveCoderRegistry::readableClassNames();
        names << KeyedUnarchiver::propertyListClasses();
        names.removeDuplicates();
        return names;
    }();
    (void)KeyedUnarchiver::unarchive(bytes(data, size), allowed);
}

void pathPropertyList(const uint8_t* data, size_t size)
{
    const Result<QVariant> value = PropertyList::read(bytes(data, size));
    if (!value)
        return;
    const Result<BezierPath> path = BezierPathPropertyList::bezierPathWithPropertyList(*value);
    if (path)
        (void)path->bounds();
}

void pdfContentStream(const uint8_t* data, size_t size)
{
    GXPdfParser parser;
    const Result<BezierPath> path = parser.bezierFromContentStream(bytes(data, size), QStringLiteral("fuzz"));
    if (path)
        (void)path->bounds();
}

void pdfFile(const uint8_t* data, size_t size)
{
    GXPdfParser parser;
    (void)parser.bezierFromPDFPath(scratchFile(bytes(data, size), ".pdf"));
}

void svgDocument(const uint8_t* data, size_t size)
{
    Result<HBSVGDocument> parsed = HBSVGDocument::documentWithSVGData(bytes(data, size));
    if (!parsed)
        return;
    HBSVGDocument document = *parsed;
    (void)document.bounds();
    document.changeFillWithDeltaHue(0.25, -0.5, 0.5);
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    document.drawInCurrentContext(painter);
}

void xmlDictionary(const uint8_t* data, size_t size)
{
    (void)XMLReader::dictionaryForXMLData(bytes(data, size));
}


void layerArchive(const uint8_t* data, size_t size)
{
    useScratchContainer();

    const Result<QVariant> value = PropertyList::read(bytes(data, size));
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return;
    GX3Layer layer;
    if (!layer.deserialize(value->toMap()))
        return;
    // What was read must write and read back.
    const std::unique_ptr<GX3Layer> copy = layer.copy();
    if (copy)
        (void)copy->serialize();
}

void documentArchive(const uint8_t* data, size_t size)
{
    useScratchContainer();
    GX3Document document;
    document.setWritesPreviews(false);
    if (!document.loadDocumentBytes(bytes(data, size)))
        return;
    // What was read must write and read back.
    GX3Document copy;
    (void)copy.loadDocumentBytes(document.documentData());
}

// The local socket's stream, arriving in two parts; designs sent for
// editing go through the document reader.
void liveLinkMessage(const uint8_t* data, size_t size)
{
    const QByteArray stream = bytes(data, size);
    const qsizetype split = stream.isEmpty() ? 0 : qsizetype(uchar(stream.at(0))) % stream.size();
    LiveLinkMessage::Reader reader;
    reader.feed(stream.left(split));
    reader.feed(stream.mid(split));
    while (reader.hasMessage()) {
        const LiveLinkMessage::Message message = reader.takeMessage();
        if (message.command == LiveLinkMessage::kEdit) {
            useScratchContainer();
            GX3Document document;
            document.setWritesPreviews(false);
            (void)document.loadDocumentBytes(message.document);
        }
    }
}

void webFontCatalogue(const uint8_t* data, size_t size)
{
    const QByteArray body = bytes(data, size);
    for (const bool statusOk : {true, false}) {
        GXGoogleFontsManager manager;
        manager.handleBody(body, statusOk);
        // Queried only when loaded: an unloaded manager would go to the network.
        if (!manager.isLoaded())
            continue;
        (void)manager.availableFontCategories();
        (void)manager.availableFontFamiliesForCategory(QStringLiteral("serif"));
        const QStringList families = manager.availableFontFamilies();
        for (qsizetype index = 0; index < manager.numberOfFontFamilies(); ++index) {
            const QVariantMap description = manager.fontFamilyDescAtIndex(index);
            const QVariantMap files = description.value(QStringLiteral("files")).toMap();
            for (const QString& variant : manager.availableVariantsOfFontFamilyAtIndex(index)) {
                (void)GXGoogleFontsManager::displayNameForVariantName(variant);
                const QString address = files.value(variant).toString();
                (void)GXWebFontDownloader::localFileNameForVariant(families.value(index), variant, address);
                (void)GXWebFontDownloader::downloadUrlForPath(address);
            }
        }
    }
}

// A 3D style archive (a layer's "style unit 3D") read into a new 3D text
// layer's style, as a document open reads it, then drawn once, small, with
// its glow; its pick and its box as the canvas asks for them. Odd sizes
// read as an archive without a build number, even ones as the running
// build. Without the engine only the reading runs.
void style3DRender(const uint8_t* data, size_t size)
{
    useScratchContainer();
    const Result<QVariant> value = PropertyList::read(bytes(data, size));
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return;
    const std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, QSizeF(96, 64));
    GX3StyleUnit3D* style = layer ? layer->styleUnit3D() : nullptr;
    if (!style)
        return;
    const double build = size % 2 ? GX3Unit::archiveBuildWithoutNumber : GXEnvironment::buildVersion();
    style->deserialize(value->toMap(), build);
    // What was read must write and read back.
    GX3StyleUnit3D copy;
    copy.deserialize(style->serialize(), GXEnvironment::buildVersion());
    constexpr int w = 48, h = 32;
    std::vector<uchar> pixels(std::size_t(w) * h * 4);
    std::vector<uchar> glow(pixels.size());
    (void)style->renderToTextureInRect(QRectF(0, 0, w, h), 1.0f, pixels.data(), glow.data());
    (void)style->pickPoint(QPointF(0.5, 0.5), Ogre::Matrix4::IDENTITY);
    (void)style->objectBounds2D();
}

// A document package as a folder: its archive, resources (pictures and
// embedded fonts), previews and AI pictures.
void packageFolder(const uint8_t* data, size_t size)
{
    useScratchContainer();
    const QString package = scratchPackage(bytes(data, size), QStringLiteral("input.gyx4"), GX3Document::archiveFileName);
    GX3Document document;
    document.setWritesPreviews(false);
    if (!document.openURL(package))
        return;
    (void)document.documentData();
}

// A standalone style file (a 2D unit, or a 3D style read as a layer's),
// which is also what a style unit paste carries.
void styleFile(const uint8_t* data, size_t size)
{
    useScratchContainer();
    const Result<QVariantMap> dictionary = GX3Document::readStyleUnitFile(scratchFile(bytes(data, size), ".gyxunit"));
    if (!dictionary)
        return;
    QString error;
    if (const std::shared_ptr<GX3Layer> layer = GX3Document::layerWithStyleUnitDictionary(*dictionary, &error))
        (void)layer->serialize();
    GX3GradientUnit gradient;
    if (gradient.deserialize(*dictionary, 162.0))
        (void)gradient.serialize();
    const Result<std::unique_ptr<GX3Unit>> unit = GX3UnitFactory::unitWithArchive(*dictionary);
    if (unit)
        (void)unit.value()->serialize();
    GX3Layer layer3D;
    if (layer3D.deserialize({{GX3Layer::key_is3D, true}, {GX3Layer::key_styleUnit3D, *dictionary}}) && layer3D.styleUnit3D())
        (void)layer3D.styleUnit3D()->serialize();
}

// A shader file: the ball renderer's reading and ball (at the smallest
// size), its miniature and image-ball test, and the ball editor's reading.
void shaderFile(const uint8_t* data, size_t size)
{
    useScratchContainer();
    const QString folder = GXWorkspace::getSandboxDataPath() + QStringLiteral("/Shaders/Custom");
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/Fuzz.xml");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        out.write(bytes(data, size));
    }
    GXShaderCalculator calculator;
    calculator.setKoeffBallSize(1);
    const CIImage ball = calculator.getImage(file, int(size % 4));
    if (!ball.isEmpty()) {
        const QRectF extent = ball.extent();
        if (extent.width() <= 1024 && extent.height() <= 1024)
            (void)CIContext().createBitmap(ball, QRectF(extent.topLeft(), QSizeF(8, 8)));
    }
    (void)calculator.getMiniImageForXmlFile(file);
    (void)GXShaderCalculator::isCustomImageForXmlFile(file);
    GXCustomShaderModel editor;
    (void)editor.openXMLFile(file);
}

// A material template: the user's own, by name, into a 3D layer's material,
// and one dropped as a layer file.
void materialTemplate(const uint8_t* data, size_t size)
{
    useScratchContainer();
    const QByteArray input = bytes(data, size);
    const QString folder = GXWorkspace::getSandboxMaterials3DPath();
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    {
        QFile file(QDir(folder).filePath(QStringLiteral("Fuzz")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(input);
    }
    const std::unique_ptr<GX3Layer> layer = GX3Layer::defaultLayer3D(true, QSizeF(400, 300));
    if (layer && layer->styleUnit3D() && layer->styleUnit3D()->materialUnit()) {
        GX3MaterialUnit3D* material = layer->styleUnit3D()->materialUnit();
        if (material->loadFromFile(GX3MaterialUnit3D::customMaterialsCategoryName() + QStringLiteral("/Fuzz")))
            (void)material->serialize();
    }
    const QString dropped = scratchPackage(input, QStringLiteral("template"), QStringLiteral("layer"));
    const std::unique_ptr<GX3Layer> target = GX3Layer::defaultLayer3D(true, QSizeF(400, 300));
    if (target && GX3LayerArchive::loadFromFile(dropped, target.get()))
        (void)target->serialize();
}

// A downloaded web-font file: the check before it is kept, its faces, and
// its glyphs as the text system draws them. (Registering it with the font
// database is left out: a registration lasts as long as the process.)
void webFontFile(const uint8_t* data, size_t size)
{
    const QByteArray input = bytes(data, size);
    if (!GXWebFontDownloader::isFontData(input))
        return;
    const QString path = scratchFile(input, ".ttf");
    const Result<std::vector<ApplicationFonts::Face>> faces = ApplicationFonts::readFaces(path);
    if (!faces)
        return;
    const QRawFont font(input, 24.0);
    if (!font.isValid())
        return;
    for (const quint32 glyph : font.glyphIndexesForString(QStringLiteral("Ag fi\u00e9\u2014")))
        (void)font.pathForGlyph(glyph).boundingRect();
    (void)font.familyName();
}

// A downloaded design archive, unpacked beside itself in a scratch set
// folder with small limits.
void designArchive(const uint8_t* data, size_t size)
{
    static QTemporaryDir root;
    const QString setFolder = root.filePath(QStringLiteral("DesignsV4/Fuzz_Set"));
    QDir(setFolder).removeRecursively();
    QDir().mkpath(setFolder);
    const QString archive = setFolder + QStringLiteral("/Design.Fuzz.zip");
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    GXDesignArchive::Limits limits;
    limits.maximumEntries = 200;
    limits.maximumEntryBytes = 4 * 1024 * 1024;
    limits.maximumTotalBytes = 8 * 1024 * 1024;
    (void)GXDesignArchive::unzipContent(archive, limits);
}

// A bucket listing, for both buckets.
void catalogueListing(const uint8_t* data, size_t size)
{
    (void)GXTemplatesManager::setFoldersFromListing(bytes(data, size), false);
    (void)GXTemplatesManager::setFoldersFromListing(bytes(data, size), true);
}

// A set manifest, taken into a catalogue and asked about as the gallery asks.
void catalogueManifest(const uint8_t* data, size_t size)
{
    static GXTemplatesManager* catalogue = [] {
        auto* manager = new GXTemplatesManager;
        manager->setStorageSettings(GXGalleryStorageSettings{});
        return manager;
    }();
    const std::optional<QVariantMap> manifest = GXTemplatesManager::jsonObjectFromData(bytes(data, size));
    // What the catalogue refuses goes no further.
    if (!manifest || !GXTemplatesManager::manifestProblem(*manifest).isEmpty()
        || !GXTemplatesManager::validateSet(*manifest))
        return;
    const QString setId = QStringLiteral("com.morvanelabs.Glyphex4.set.Fuzz_Set");
    catalogue->updateSetProperties(*manifest, setId);
    for (const QString& design : catalogue->itemsForSetID(setId)) {
        (void)catalogue->titleByDesignId(design, setId);
        (void)catalogue->pathToDesign(design, setId);
    }
    (void)catalogue->orderSetIds({setId});
    (void)catalogue->isSetAI(setId, nullptr);
    (void)catalogue->getStyleCountOfSetAI(setId, nullptr);
    (void)catalogue->hasAnimationDesignID(QStringLiteral("a"), setId, nullptr);
    catalogue->removeSet(QStringLiteral("com.morvanelabs.Glyphex4.set.Other"));
}

// A search-tag file, searched in as the gallery's search field does.
void catalogueTags(const uint8_t* data, size_t size)
{
    static GXTemplatesManager* catalogue = [] {
        auto* manager = new GXTemplatesManager;
        manager->setStorageSettings(GXGalleryStorageSettings{});
        manager->setLanguageCode(QStringLiteral("de"));
        return manager;
    }();
    const std::optional<QVariantMap> tags = GXTemplatesManager::jsonObjectFromData(bytes(data, size));
    if (!tags)
        return;
    const QString setId = QStringLiteral("com.morvanelabs.Glyphex4.set.Fuzz_Tags");
    catalogue->updateSetProperties({{QStringLiteral("title"), QStringLiteral("t")}, {QStringLiteral("tags"), *tags}}, setId);
    (void)catalogue->isSetRelevantToString(setId, QStringLiteral("gold star"));
    for (auto it = tags->cbegin(); it != tags->cend(); ++it)
        for (const QString& design : it.value().toMap().keys())
            (void)catalogue->isDesignIDInSetRelevantToString(design, setId, QStringLiteral("gold, star"));
}

// The AI service's final answer, decoded as the client decodes it (JSON,
// data URLs, pictures within the limits), then an error answer's text.
void aiServiceAnswer(const uint8_t* data, size_t size)
{
    GXAIServiceMessages::Limits limits;
    limits.maxPictureSide = 512;
    limits.maxPicturePixels = 512 * 512;
    limits.maxPictures = 4;
    const QByteArray answer = bytes(data, size);
    const QVariantMap decoded = GXAIServiceMessages::dictFromResponseData(answer, limits);
    for (const QVariant& image : decoded.value(QStringLiteral("images")).toList())
        (void)image.value<QImage>().pixel(0, 0);
    (void)GXAIServiceMessages::errorDetailFromBody(answer.left(64 * 1024));
}

} // namespace

const std::vector<Entry>& coreEntries()
{
    static const std::vector<Entry> entries = {
        {"plist_xml", propertyListXml},
        {"plist_binary", propertyListBinary},
        {"plist_tolerant", tolerantPropertyList},
        {"keyed_unarchiver", keyedUnarchiver},
        {"path_plist", pathPropertyList},
        {"pdf_content", pdfContentStream},
        {"pdf_file", pdfFile},
        {"svg", svgDocument},
        {"xml_dictionary", xmlDictionary},
        {"layer_archive", layerArchive},
        {"document_archive", documentArchive},
        {"webfont_catalogue", webFontCatalogue},
        {"live_link_message", liveLinkMessage},
        {"style3d_render", style3DRender},
        {"package_folder", packageFolder},
        {"style_file", styleFile},
        {"material_template", materialTemplate},
        {"shader_file", shaderFile},
        {"webfont_file", webFontFile},
        {"design_archive", designArchive},
        {"catalogue_listing", catalogueListing},
        {"catalogue_manifest", catalogueManifest},
        {"catalogue_tags", catalogueTags},
        {"ai_service_answer", aiServiceAnswer},
    };
    return entries;
}

void setUp(bool withEngine)
{
    setUpFoundation();
    static std::once_flag once;
    std::call_once(once, [withEngine] {
        registerFoundationArchiveCoders();
        registerCore3ArchiveCoders();
        if (withEngine)
            return;
        // Archives are read as a document open reads them, but with no 3D
        // engine: a 3D layer keeps the box it was stored with, and fuzzing
        // never starts a GL driver, whatever display the process finds.
        GX3Renderer3D::setApplicationRendererHook([] {
            static GX3Renderer3D* withoutEngine = [] {
                const QString nowhere = QStringLiteral("/nonexistent-glyphex");
                auto* renderer = new GX3Renderer3D(GX3Renderer3D::Folders{nowhere, nowhere, QString(), QString()});
                renderer->awakeFromNib();
                return renderer;
            }();
            return withoutEngine;
        });
    });
}

} // namespace FuzzEntries
