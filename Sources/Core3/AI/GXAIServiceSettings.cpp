#include "Sources/Core3/AI/GXAIServiceSettings.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/AI/AILogging.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QFile>

namespace {

QString aiServiceSetting(const char* variable, const QString& key)
{
    const QString fromEnvironment = qEnvironmentVariable(variable).trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return GXWorkspace::userDefaults().stringForKey(key).trimmed();
}

// A certificate file is small; anything larger is not one.
constexpr qint64 kAITrustedCertificatesMaxBytes = 1024 * 1024;

} // namespace

GXAIServiceSettings GXAIServiceSettings::fromDefaults()
{
    GXAIServiceSettings settings;
    settings.baseURL = QUrl(aiServiceSetting("GLYPHEX_AI_SERVICE_URL", QStringLiteral("GXAIServiceURL")),
                            QUrl::StrictMode);
    settings.accessToken = aiServiceSetting("GLYPHEX_AI_ACCESS_TOKEN", QStringLiteral("GXAIAccessToken"));
    const QString certificates =
        aiServiceSetting("GLYPHEX_AI_TRUSTED_CERTIFICATES", QStringLiteral("GXAITrustedCertificates"));
    if (!certificates.isEmpty()) {
        QFile file(certificates);
        if (file.open(QIODevice::ReadOnly) && file.size() <= kAITrustedCertificatesMaxBytes)
            settings.trustedCertificates = QSslCertificate::fromData(file.read(kAITrustedCertificatesMaxBytes));
        if (settings.trustedCertificates.isEmpty())
            qCWarning(lcAI) << "The AI service's trusted certificates could not be read:" << certificates;
    }
    return settings;
}

bool GXAIServiceSettings::hasUsableAddress() const
{
    return baseURL.isValid() && baseURL.scheme() == QLatin1String("https") && !baseURL.host().isEmpty()
        && baseURL.userInfo().isEmpty() && !baseURL.hasQuery() && !baseURL.hasFragment();
}

QUrl GXAIServiceSettings::operationURL(const QString& name) const
{
    QUrl url = baseURL;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + name);
    return url;
}
