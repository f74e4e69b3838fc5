#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QSslCertificate>
#include <QString>

// How the settings of the services spoken to over https are read: a setting
// comes from an environment variable and, when that is empty, from the user
// defaults (GXWorkspace::userDefaults()); extra trusted certificates are a
// PEM file named by such a setting.
namespace GXServiceSettingsReader {

// The variable's value, or else the key's string in the user defaults;
// trimmed, empty when neither is set.
QString setting(const char* variable, const QString& key);

// The certificates of the PEM file at `path`, trusted besides the system's.
// None for an empty path; a file larger than a certificate file can be
// (1 MiB) is not read. When a path is given but nothing could be read, a
// warning in `category` names the file and `service` ("The <service>'s
// trusted certificates could not be read").
QList<QSslCertificate> trustedCertificates(const QString& path, const QLoggingCategory& category,
                                           const char* service);

} // namespace GXServiceSettingsReader
