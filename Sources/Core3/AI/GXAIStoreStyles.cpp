// The saved AI style presets of GXAIStore: the user defaults keep the
// records under "aistyles" (a keyed archive, pictures left out); each
// preset's picture is "<name>.png" in the AI styles folder.

#include "Sources/Core3/AI/GXAIStore.h"

#include "Platform/Foundation/FileWriting.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/AI/AILogging.h"

#include <QDir>
#include <QFile>

namespace {

const QString kAIStylesKey = QStringLiteral("aistyles");
const QString kAIStyleVersion = QStringLiteral("version");
const QString kAIStyleImageData = QStringLiteral("imageData");
// A preset's picture is a small PNG (160 x 160 points).
constexpr qint64 kAIStylePictureMaxBytes = 16 * 1024 * 1024;
constexpr qsizetype kAIStyleNameMaxLength = 200;

QString aiStylePicturePath(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name + QStringLiteral(".png"));
}

} // namespace

bool GXAIStore::isPlainStyleName(const QString& name)
{
    // Names over 200 UTF-16 units are refused as well. aiStylePicturePath joins the name to the
    // folder unchanged, so a separator or ".." let through here would put the picture outside the
    // styles folder.
    if (name.isEmpty() || name.size() > kAIStyleNameMaxLength || name.startsWith(QLatin1Char('.'))
        || name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c == QChar(0x7f))
            return false;
    return true;
}

// Returning true means the preset is held in memory, not that it reached the disk: saveStyles only
// logs its failures.
bool GXAIStore::addAIStyle(const QVariantMap& style, const QString& name, bool replaceIfExist)
{
    if (!isPlainStyleName(name)) {
        qCWarning(lcAI).noquote() << "An AI style whose name cannot name a file is skipped:" << name.left(80);
        return false;
    }
    if (!m_aiStyles)
        m_aiStyles = QVariantMap();
    const auto stored = m_aiStyles->constFind(name);
    if (stored != m_aiStyles->constEnd() && !replaceIfExist) {
        const QVariantMap old = stored->toMap();
        const qulonglong version = style.value(kAIStyleVersion).toULongLong();
        // With version 3 stored together with its picture, an offered 2 or 3 is dropped and a 4
        // replaces it. A missing version reads as 0 and fails the first test, so such a style
        // replaces the stored one, as does any style when the stored one has no picture.
        if (version >= 1 && version <= old.value(kAIStyleVersion).toULongLong()
            && !old.value(kAIStyleImageData).toByteArray().isEmpty())
            return true;
    }
    m_aiStyles->insert(name, style);
    saveStyles();
    emit aiStylesChanged();
    return true;
}

void GXAIStore::removeAIStyleName(const QString& name)
{
    if (m_aiStyles)
        m_aiStyles->remove(name);
    saveStyles();
    emit aiStylesChanged();
}

// An early return leaves m_aiStyles as it was, so hasAIStyles() stays false if nothing was loaded
// before. A successful load replaces the whole map and emits no signal.
void GXAIStore::loadStyles()
{
    const QByteArray data = m_defaults.dataForKey(kAIStylesKey);
    if (data.isEmpty())
        return;
    const Result<QVariant> archive = KeyedUnarchiver::unarchive(data, KeyedUnarchiver::propertyListClasses());
    if (!archive || archive->typeId() != QMetaType::QVariantMap) {
        qCWarning(lcAI).noquote() << "The saved AI styles could not be read:" << archive.error();
        return;
    }
    const QVariantMap stored = archive->toMap();
    QVariantMap styles;
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        // One bad entry costs only itself; the rest of the archive is still read.
        if (!isPlainStyleName(it.key()) || it.value().typeId() != QMetaType::QVariantMap) {
            qCWarning(lcAI).noquote() << "A saved AI style is skipped:" << it.key().left(80);
            continue;
        }
        QVariantMap record = it.value().toMap();
        // The picture file is the only source of the picture, so bytes found in the record itself
        // are dropped.
        record.remove(kAIStyleImageData);
        QFile picture(aiStylePicturePath(m_stylesFolder, it.key()));
        // A missing, oversized or empty picture still leaves the preset usable. It then has no
        // image data, which lets addAIStyle replace it with a style of the same version.
        if (picture.open(QIODevice::ReadOnly) && picture.size() <= kAIStylePictureMaxBytes) {
            const QByteArray bytes = picture.read(kAIStylePictureMaxBytes);
            if (!bytes.isEmpty())
                record.insert(kAIStyleImageData, bytes);
        }
        styles.insert(it.key(), record);
    }
    m_aiStyles = styles;
}

void GXAIStore::saveStyles()
{
    QVariantMap archive;
    const QVariantMap styles = aiStyles();
    for (auto it = styles.constBegin(); it != styles.constEnd(); ++it) {
        if (!isPlainStyleName(it.key()))
            continue;
        QVariantMap record = it.value().toMap();
        // The record is a copy: taking the picture out keeps it from the archive while m_aiStyles
        // still holds it.
        const QByteArray picture = record.take(kAIStyleImageData).toByteArray();
        if (!picture.isEmpty() && QDir().mkpath(m_stylesFolder)) {
            const Status written = FileWriting::writeAtomically(aiStylePicturePath(m_stylesFolder, it.key()), picture);
            if (!written)
                qCWarning(lcAI).noquote() << "An AI style's picture could not be written:" << written.error();
        }
        // The record is archived even when its picture could not be written.
        archive.insert(it.key(), record);
    }
    // A failure here leaves the previous records in the defaults, although the picture files have
    // already been written.
    const Result<QByteArray> data = KeyedArchiver::archivedData(archive);
    if (!data) {
        qCWarning(lcAI).noquote() << "The AI styles could not be archived:" << data.error();
        return;
    }
    m_defaults.setObject(*data, kAIStylesKey);
}
