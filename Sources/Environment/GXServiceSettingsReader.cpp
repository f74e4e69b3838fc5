/*
 * Looks up service settings and loads extra certificates, reporting failure through empty results
 * rather than errors, so callers must treat empty as "not set" or "none".
 */
#include "Sources/Environment/GXServiceSettingsReader.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QFile>

namespace {

// A certificate file is small; anything larger is not one.
constexpr qint64 kServiceTrustedCertificatesMaxBytes = 1024 * 1024;

} // namespace

QString GXServiceSettingsReader::setting(const char* variable, const QString& key)
{
    const QString fromEnvironment = qEnvironmentVariable(variable).trimmed();
    // Trimming comes first, so a variable holding only blanks falls through to the user defaults.
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return GXWorkspace::userDefaults().stringForKey(key).trimmed();
}

QList<QSslCertificate> GXServiceSettingsReader::trustedCertificates(const QString& path,
                                                                    const QLoggingCategory& category,
                                                                    const char* service)
{
    QList<QSslCertificate> certificates;
    if (path.isEmpty())
        return certificates;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() <= kServiceTrustedCertificatesMaxBytes)
        certificates = QSslCertificate::fromData(file.read(kServiceTrustedCertificatesMaxBytes));
    // One warning covers a file that does not open, one over the limit and one without a readable
    // PEM certificate; an empty path has already returned silently.
    if (certificates.isEmpty())
        qCWarning(category).nospace() << "The " << service << "'s trusted certificates could not be read: " << path;
    return certificates;
}
