/*
 * Adds two registries of fonts loaded from files to the platform font manager, both keyed by file
 * name: a folder scan fills the document fonts, and web fonts are added one file at a time.
 * Lookups by PostScript name walk a registry and yield the font or its file name, which is joined
 * to that registry's folder. s_googleLock guards the web registry, while the document registry has
 * no lock and belongs to the main thread. m_bNoAction keeps a selection being passed on from
 * changing text, and m_bGoogleAction makes convertFont() hand out the picked web font.
 */
#include "Sources/Environment/GXFontManager.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/ZNLock.h"
#include "Platform/Text/ApplicationFonts.h"
#include "Platform/Text/FontDescriptor.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <exception>
#include <mutex>

Q_LOGGING_CATEGORY(lcFonts, "glyphex.fonts")

namespace {

// Made when the program is loaded, so that a download completing on another
// thread finds it whatever runs first.
ZNLock s_googleLock("googleLock");

// A function-local static is built on first use, so a factory can be set before a manager exists.
// The reference lets the setter and awakeFromNib() share one object.
GXFontManager::AccessoryControllerFactory& accessoryFactory()
{
    static GXFontManager::AccessoryControllerFactory factory;
    return factory;
}

// "Arial.ttf" -> "Arial"; a name without an extension stays as it is.
QString deletingPathExtension(const QString& name)
{
    // With dot > 0 a leading dot starts no extension: ".ttf" stays whole, while "a.b.ttf" loses
    // just its last part and gives "a.b".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString appendingPathComponent(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

GXFontManager::GXFontManager(QObject* parent)
    : FontManager(parent)
{
}

GXFontManager::~GXFontManager() = default;

GXFontManager* GXFontManager::sharedFontManager()
{
    return qobject_cast<GXFontManager*>(FontManager::sharedFontManager());
}

std::shared_ptr<FontCollection> GXFontManager::glyphexFontCollection()
{
    // One placeholder query: the collection exists to carry the name under
    // which the panel shows it.
    static const std::shared_ptr<FontCollection> collection =
        FontCollection::withDescriptors({FontDescriptor(QStringLiteral("some name"), 12)});
    return collection;
}

void GXFontManager::showGlyphexFontCollection()
{
    const Status shown = FontCollection::showCollection(glyphexFontCollection(), QStringLiteral("Glyphex Document"),
                                                        FontCollection::Visibility::Process);
    if (!shown)
        qCDebug(lcFonts) << "Font collection not shown:" << shown.error();
}

QString GXFontManager::pathToFont(const QFont& font)
{
    const QString name = ApplicationFonts::postScriptName(font);
    if (name.isEmpty())
        return QString();
    return FontDescriptor(name, font.pointSizeF()).filePath();
}

QString GXFontManager::pathToFontName(const QString& postScriptName)
{
    if (postScriptName.isEmpty())
        return QString();
    // An installed font wins over a registered one of the same name.
    const QString installed = FontDescriptor(postScriptName, 0).filePath();
    if (!installed.isEmpty())
        return installed;
    // Without a manager of this class there are no registries, so the search ends with the
    // installed fonts.
    GXFontManager* shared = sharedFontManager();
    if (!shared)
        return QString();
    if (const QString name = shared->pathToGoogleFont(postScriptName); !name.isEmpty())
        return appendingPathComponent(shared->googleFontsFolder(), name);
    if (const QString name = shared->pathToDocumentFont(postScriptName); !name.isEmpty())
        return appendingPathComponent(shared->documentFontsFolder(), name);
    return QString();
}

Result<QFont> GXFontManager::fontFromPath(const QString& path, double pointSize)
{
    if (path.isEmpty())
        return Result<QFont>::failure(QStringLiteral("No font file was given."));
    return ApplicationFonts::fontFromFile(path, pointSize);
}

bool GXFontManager::isSystemFont(const QString& fileNameOrPath)
{
    if (fileNameOrPath.contains(QLatin1Char('/')))
        return FontDescriptor::isInSystemFontFolder(fileNameOrPath);
    const QString name = deletingPathExtension(fileNameOrPath);
    if (name.isEmpty())
        return false;
    const QStringList list = systemFonts();
    return std::any_of(list.begin(), list.end(),
                       [&](const QString& entry) { return deletingPathExtension(entry) == name; });
}

QStringList GXFontManager::systemFonts()
{
    // The installed fonts do not change while the application runs.
    static const QStringList names = [] {
        QStringList result;
        for (const FontDescriptor& face : FontDescriptor::installedFonts()) {
            const QString path = face.filePath();
            if (FontDescriptor::isInSystemFontFolder(path))
                result.append(QFileInfo(path).fileName());
        }
        result.sort();
        // A collection file holds several faces and is listed once for each of them, hence the
        // duplicates.
        result.removeDuplicates();
        return result;
    }();
    return names;
}

ZNLock& GXFontManager::googleLock()
{
    return s_googleLock;
}

void GXFontManager::setAccessoryControllerFactory(AccessoryControllerFactory factory)
{
    accessoryFactory() = std::move(factory);
}

void GXFontManager::awakeFromNib()
{
    // The first parentheses fetch the stored function and the second call it; calling an empty one
    // would throw, so it is tested first. A factory that returns null leaves the pointer unset,
    // and the next call tries again.
    if (!m_accessoryViewController && accessoryFactory())
        m_accessoryViewController = accessoryFactory()();
}

QString GXFontManager::documentFontsFolder() const
{
    return m_documentFontsFolder.isEmpty() ? GXWorkspace::getSandboxFontsPath() : m_documentFontsFolder;
}

QString GXFontManager::googleFontsFolder() const
{
    return m_googleFontsFolder.isEmpty() ? GXWorkspace::getSandboxGoogleFontsPath() : m_googleFontsFolder;
}

// The stored strings are compared, where empty stands for the workspace's folder. Passing that
// folder's path explicitly after an empty one therefore empties the registry too. A later scan
// refills the document fonts; web fonts come back through setGoogleFontPath().
void GXFontManager::setFontFolders(const QString& documentFontsFolder, const QString& googleFontsFolder)
{
    // Registered fonts are files of their folder: once the folder is another
    // one, their names would lead to files that are not there.
    if (documentFontsFolder != m_documentFontsFolder)
        m_documentFonts.clear();
    m_documentFontsFolder = documentFontsFolder;
    std::lock_guard<ZNLock> locker(s_googleLock);
    if (googleFontsFolder != m_googleFontsFolder)
        m_googleFonts.clear();
    m_googleFontsFolder = googleFontsFolder;
}

void GXFontManager::updateGlyphexFontCollection()
{
    const QDir folder(documentFontsFolder());
    // Plain files only: a link could lead anywhere on the system.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QString& name : names) {
        // Known names are not read again, so a file replaced under the same name keeps its first
        // font, and one deleted from the folder keeps its entry.
        if (m_documentFonts.contains(name))
            continue;
        const Result<QFont> font = fontFromPath(folder.filePath(name), 0);
        if (!font) {
            // Tried again at the next scan: the file may still be arriving.
            qCWarning(lcFonts).noquote() << "Skipped document font" << name << "-" << font.error();
            continue;
        }
        m_documentFonts.insert(name, *font);
    }
}

// The keys are file names, so a PostScript name is found by walking the map. When two files carry
// the same name the first in key order wins, "A.ttf" before "B.ttf". fileName may be null and is
// left untouched without a match. Callers passing m_googleFonts hold the lock.
std::optional<QFont> GXFontManager::fontNamed(const QMap<QString, QFont>& registry, const QString& postScriptName,
                                              QString* fileName)
{
    for (auto it = registry.cbegin(); it != registry.cend(); ++it) {
        if (ApplicationFonts::postScriptName(it.value()) == postScriptName) {
            if (fileName)
                *fileName = it.key();
            return it.value();
        }
    }
    return std::nullopt;
}

std::optional<QFont> GXFontManager::documentFont(const QString& postScriptName) const
{
    return fontNamed(m_documentFonts, postScriptName, nullptr);
}

QString GXFontManager::pathToDocumentFont(const QString& postScriptName) const
{
    QString fileName;
    fontNamed(m_documentFonts, postScriptName, &fileName);
    return fileName;
}

std::optional<QFont> GXFontManager::googleFont(const QString& postScriptName) const
{
    std::lock_guard<ZNLock> locker(s_googleLock);
    return fontNamed(m_googleFonts, postScriptName, nullptr);
}

QString GXFontManager::pathToGoogleFont(const QString& postScriptName) const
{
    std::lock_guard<ZNLock> locker(s_googleLock);
    QString fileName;
    fontNamed(m_googleFonts, postScriptName, &fileName);
    return fileName;
}

QMap<QString, QFont> GXFontManager::googleFonts() const
{
    std::lock_guard<ZNLock> locker(s_googleLock);
    return m_googleFonts;
}

void GXFontManager::setGoogleFontPath(const QString& path)
{
    std::lock_guard<ZNLock> locker(s_googleLock);
    // The file name comes from the web-font service: only a file of the
    // web-font folder is taken, never one a name leads elsewhere.
    const QString fileName = QFileInfo(path).fileName();
    // Resolving links on both sides catches a file of the same name elsewhere: an existing
    // "/tmp/Lato.ttf" leads to the folder's "Lato.ttf" here, and the two canonical paths differ.
    const Result<QString> inside = ApplicationFolders::resolveInside(googleFontsFolder(), fileName);
    if (fileName.isEmpty() || !inside
        || QFileInfo(*inside).canonicalFilePath() != QFileInfo(path).canonicalFilePath()) {
        qCWarning(lcFonts).noquote() << "Refused web font outside the web-font folder:" << path;
        return;
    }
    // A registered name reuses its font without reading the file again, so a repeated pick goes
    // straight on to being applied.
    auto entry = m_googleFonts.constFind(fileName);
    if (entry == m_googleFonts.cend()) {
        const Result<QFont> font = fontFromPath(path, 0);
        if (!font) {
            qCWarning(lcFonts).noquote() << "Skipped web font" << fileName << "-" << font.error();
            return;
        }
        entry = m_googleFonts.insert(fileName, *font);
    }
    // The font stays registered even while a selection is being passed on; just the change of the
    // text is left out.
    if (m_bNoAction)
        return;
    // Copied out, because the queued call runs later without the lock, when the map may have
    // changed.
    const QFont font = entry.value();
    // The change reaches the text on the main thread, after the lock is
    // released.
    QMetaObject::invokeMethod(
        this,
        [this, font] {
            m_googleFont = font;
            // convertFont() returns the picked font only while this flag is up, so it is raised
            // before sendAction(). The destructor of Reset lowers it even when sendAction()
            // throws; m_googleFont keeps its value as the last pick.
            m_bGoogleAction = true;
            struct Reset
            {
                bool& flag;
                ~Reset() { flag = false; }
            } reset{m_bGoogleAction};
            sendAction();
        },
        Qt::QueuedConnection);
}

void GXFontManager::setSelectedFont(const std::optional<QFont>& font, bool isMultiple)
{
    std::lock_guard<ZNLock> locker(s_googleLock);
    if (!font)
        return;
    // Raised and lowered under the lock, so a setGoogleFontPath() call on another thread waits
    // until the selection has been passed on and does not lose its change of the text.
    m_bNoAction = true;
    try {
        if (m_accessoryViewController)
            m_accessoryViewController->selectFont(*font);
        FontManager::setSelectedFont(font, isMultiple);
    } catch (const std::exception& error) {
        qCWarning(lcFonts) << "Passing the selected font on failed:" << error.what();
    } catch (...) {
        qCWarning(lcFonts) << "Passing the selected font on failed";
    }
    // Reached after an exception too, as both handlers swallow it; a flag left up would stop later
    // web fonts from being applied.
    m_bNoAction = false;
}

QFont GXFontManager::convertFont(const QFont& font)
{
    // The picked font carries the size it was loaded with, so the size of the text being converted
    // is put back: 18-point text stays at 18 points.
    if (m_bGoogleAction && m_googleFont)
        return convertFontToSize(*m_googleFont, font.pointSizeF());
    return FontManager::convertFont(font);
}

std::optional<QFont> GXFontManager::googleFont() const
{
    return m_googleFont;
}

void GXFontManager::setGoogleFont(const std::optional<QFont>& font)
{
    m_googleFont = font;
}
