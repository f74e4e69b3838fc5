#include "Platform/Text/FontDescriptor.h"

#include "Platform/Text/ApplicationFonts.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QMutex>
#include <QStandardPaths>

#include <fontconfig/fontconfig.h>

namespace {

// One installed face as fontconfig lists it. A face may carry several
// family and style names (localised or typographic ones); the first is the
// one Qt shows.
struct InstalledFace
{
    QString postScriptName;
    QStringList families;
    QStringList styles;
    QString foundry;
    QString filePath;
};

QStringList stringValues(FcPattern* pattern, const char* object)
{
    QStringList values;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i)
        values.append(QString::fromUtf8(reinterpret_cast<const char*>(value)));
    return values;
}

QString canonicalFolder(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return QFileInfo(canonical).isDir() ? canonical : QString();
}

bool isUnder(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

// The installed fonts and font folders, read once from the process's
// fontconfig configuration, the one Qt's font database uses too: loading a
// second one would parse every configuration file and read every font cache
// again, at each start. Only its system set is listed: the fonts the process
// loads from files (Qt adds them to the application set) must not show up
// here as installed.
struct Installed
{
    std::vector<InstalledFace> faces;
    QStringList systemFolders;
    QStringList userFolders;
};

const Installed& installed()
{
    static const Installed state = [] {
        Installed result;
        // The current configuration, loaded now if nothing loaded it yet.
        FcConfig* config = FcConfigReference(nullptr);
        if (!config)
            return result;

        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FAMILY, FC_STYLE, FC_FOUNDRY, FC_FILE, nullptr);
        FcFontSet* systemFonts = FcConfigGetFonts(config, FcSetSystem);
        if (FcFontSet* set = systemFonts ? FcFontSetList(config, &systemFonts, 1, pattern, objects) : nullptr) {
            result.faces.reserve(size_t(set->nfont));
            for (int i = 0; i < set->nfont; ++i) {
                FcPattern* font = set->fonts[i];
                InstalledFace face;
                face.postScriptName = stringValues(font, FC_POSTSCRIPT_NAME).value(0);
                face.families = stringValues(font, FC_FAMILY);
                face.styles = stringValues(font, FC_STYLE);
                face.foundry = stringValues(font, FC_FOUNDRY).value(0);
                face.filePath = stringValues(font, FC_FILE).value(0);
                if (!face.filePath.isEmpty())
                    result.faces.push_back(std::move(face));
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);

        // The user's own folders are those under the home folder or the
        // user's data folder (~/.fonts, ~/.local/share/fonts); everything
        // else fontconfig searches belongs to the system.
        QStringList userRoots;
        for (const QString& root : {QDir::homePath(), qEnvironmentVariable("XDG_DATA_HOME")}) {
            const QString folder = root.isEmpty() ? QString() : canonicalFolder(root);
            // A home folder of "/" would make every folder the user's.
            if (!folder.isEmpty() && folder != QLatin1String("/"))
                userRoots.append(folder);
        }
        if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
            while (FcChar8* dir = FcStrListNext(dirs)) {
                const QString folder = canonicalFolder(QString::fromUtf8(reinterpret_cast<const char*>(dir)));
                if (folder.isEmpty())
                    continue;
                const bool isUser = std::any_of(userRoots.begin(), userRoots.end(),
                                                [&](const QString& root) { return isUnder(folder, root); });
                QStringList& list = isUser ? result.userFolders : result.systemFolders;
                if (!list.contains(folder))
                    list.append(folder);
            }
            FcStrListDone(dirs);
        }
        FcConfigDestroy(config);
        return result;
    }();
    return state;
}

// The installed face of a family and style: the names Qt shows first, then
// any of a face's other names; with a foundry, a face of that foundry before
// one of another.
const InstalledFace* installedFace(const QString& family, const QString& style, const QString& foundry)
{
    if (family.isEmpty())
        return nullptr;
    const InstalledFace* otherFoundry = nullptr;
    for (int pass = 0; pass < 2; ++pass) {
        for (const InstalledFace& face : installed().faces) {
            const bool familyMatches = pass == 0 ? face.families.value(0).compare(family, Qt::CaseInsensitive) == 0
                                                 : face.families.contains(family, Qt::CaseInsensitive);
            const bool styleMatches = pass == 0 ? face.styles.value(0).compare(style, Qt::CaseInsensitive) == 0
                                                : face.styles.contains(style, Qt::CaseInsensitive);
            if (!familyMatches || !styleMatches)
                continue;
            if (foundry.isEmpty() || face.foundry.trimmed().compare(foundry, Qt::CaseInsensitive) == 0)
                return &face;
            if (!otherFoundry)
                otherFoundry = &face;
        }
        if (otherFoundry)
            return otherFoundry;
    }
    return nullptr;
}

// Qt names a family that more than one foundry makes "Family [Foundry]";
// fontconfig knows the family by its own name and the foundry apart.
std::pair<QString, QString> familyAndFoundry(const QString& qtFamily)
{
    const qsizetype open = qtFamily.lastIndexOf(QLatin1String(" ["));
    if (open <= 0 || !qtFamily.endsWith(QLatin1Char(']')))
        return {qtFamily, QString()};
    return {qtFamily.left(open), qtFamily.mid(open + 2, qtFamily.size() - open - 3).trimmed()};
}

} // namespace

FontDescriptor::FontDescriptor(const QString& postScriptName, double pointSize)
    : m_postScriptName(postScriptName)
    , m_pointSize(pointSize)
{
}

std::optional<FontDescriptor> FontDescriptor::installedFontWithName(const QString& postScriptName)
{
    if (postScriptName.isEmpty())
        return std::nullopt;
    for (const InstalledFace& face : installed().faces) {
        if (face.postScriptName == postScriptName) {
            FontDescriptor descriptor(face.postScriptName, 0);
            descriptor.m_family = face.families.value(0);
            descriptor.m_style = face.styles.value(0);
            descriptor.m_filePath = face.filePath;
            return descriptor;
        }
    }
    return std::nullopt;
}

std::optional<FontDescriptor> FontDescriptor::installedFontWithFamily(const QString& family, const QString& style)
{
    const auto [name, foundry] = familyAndFoundry(family);
    const InstalledFace* face = installedFace(name, style, foundry);
    if (!face && !foundry.isEmpty())
        face = installedFace(family, style, QString());
    if (!face)
        return std::nullopt;
    FontDescriptor descriptor(face->postScriptName, 0);
    descriptor.m_family = face->families.value(0);
    descriptor.m_style = face->styles.value(0);
    descriptor.m_filePath = face->filePath;
    return descriptor;
}

std::vector<FontDescriptor> FontDescriptor::installedFonts()
{
    std::vector<FontDescriptor> descriptors;
    descriptors.reserve(installed().faces.size());
    for (const InstalledFace& face : installed().faces) {
        FontDescriptor descriptor(face.postScriptName, 0);
        descriptor.m_family = face.families.value(0);
        descriptor.m_style = face.styles.value(0);
        descriptor.m_filePath = face.filePath;
        descriptors.push_back(std::move(descriptor));
    }
    return descriptors;
}

FontDescriptor FontDescriptor::forFont(const QFont& font)
{
    FontDescriptor descriptor;
    descriptor.m_pointSize = font.pointSizeF() > 0 ? font.pointSizeF() : ApplicationFonts::defaultPointSize;
    if (const auto face = ApplicationFonts::registeredFace(font)) {
        descriptor.m_postScriptName = face->postScriptName;
        descriptor.m_family = face->family;
        descriptor.m_style = face->style;
        descriptor.m_filePath = face->filePath;
        return descriptor;
    }
    const QFontInfo info(font);
    if (const auto match = installedFontWithFamily(info.family(), info.styleName())) {
        descriptor.m_postScriptName = match->m_postScriptName;
        descriptor.m_family = match->m_family;
        descriptor.m_style = match->m_style;
        descriptor.m_filePath = match->m_filePath;
        return descriptor;
    }
    descriptor.m_family = info.family();
    descriptor.m_style = info.styleName();
    return descriptor;
}

QString FontDescriptor::filePath() const
{
    if (!m_filePath.isEmpty())
        return m_filePath;
    const auto match = installedFontWithName(m_postScriptName);
    return match ? match->m_filePath : QString();
}

QStringList FontDescriptor::systemFontFolders()
{
    return installed().systemFolders;
}

QStringList FontDescriptor::userFontFolders()
{
    return installed().userFolders;
}

bool FontDescriptor::isInSystemFontFolder(const QString& filePath)
{
    const QString canonical = QFileInfo(filePath).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    const Installed& state = installed();
    // A user folder may lie inside a system one only in odd set-ups; the
    // user's claim wins there.
    for (const QString& folder : state.userFolders) {
        if (isUnder(canonical, folder))
            return false;
    }
    return std::any_of(state.systemFolders.begin(), state.systemFolders.end(),
                       [&](const QString& folder) { return isUnder(canonical, folder); });
}
