// The readers of outside input that need no more than the platform's
// foundation.
#include "Tests/fuzz/FuzzEntries.h"

#include "Platform/Foundation/SettingsFile.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdlib>
#include <mutex>

namespace FuzzEntries {

namespace {

QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The settings file as the program reads it at start: the text read, written
// and read again to the same values; then the store over it, which sets a
// damaged file aside (nothing is written, which would slow fuzzing to a few
// inputs a second).
void settingsFile(const uint8_t* data, size_t size)
{
    const QByteArray input = bytes(data, size);
    const Result<QSettings::SettingsMap> read = SettingsFile::read(input);
    if (read) {
        const Result<QByteArray> written = SettingsFile::write(*read);
        if (written) {
            const Result<QSettings::SettingsMap> again = SettingsFile::read(*written);
            if (!again || again->keys() != read->keys())
                std::abort();
            for (auto it = read->cbegin(); it != read->cend(); ++it) {
                const QVariant other = again->value(it.key());
                if (other.metaType() != it.value().metaType() || other != it.value())
                    std::abort();
            }
        }
    }

    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("settings.conf"));
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(input);
    }
    {
        UserDefaults defaults(path);
        defaults.registerDefaults({{QStringLiteral("GXRegistered"), 1.5}});
        if (read) {
            for (const QString& key : read->keys()) {
                const QString readKey = QString::fromUtf8(QByteArray::fromPercentEncoding(key.toUtf8()));
                (void)defaults.objectForKey(readKey);
                (void)defaults.stringForKey(readKey);
                (void)defaults.integerForKey(readKey);
                (void)defaults.boolForKey(readKey);
                (void)defaults.arrayForKey(readKey);
            }
        }
        (void)defaults.doubleForKey(QStringLiteral("GXRegistered"));
    }
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(name));
}

} // namespace

const std::vector<Entry>& foundationEntries()
{
    static const std::vector<Entry> entries = {
        {"settings_file", settingsFile},
    };
    return entries;
}

void setUpFoundation()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    });
}

} // namespace FuzzEntries
