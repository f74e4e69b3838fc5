/*
 * Reads the service's address, token and extra certificates, and builds the address of each
 * operation. fromDefaults does not judge what it reads, so callers ask hasUsableAddress before
 * using operationURL.
 */
#include "Sources/Core3/AI/GXAIServiceSettings.h"

#include "Sources/Core3/AI/AILogging.h"
#include "Sources/Environment/GXServiceSettingsReader.h"

GXAIServiceSettings GXAIServiceSettings::fromDefaults()
{
    using GXServiceSettingsReader::setting;
    GXAIServiceSettings settings;
    // Strict parsing leaves a malformed address invalid instead of repairing it, and
    // hasUsableAddress then refuses it.
    settings.baseURL = QUrl(setting("GLYPHEX_AI_SERVICE_URL", QStringLiteral("GXAIServiceURL")), QUrl::StrictMode);
    settings.accessToken = setting("GLYPHEX_AI_ACCESS_TOKEN", QStringLiteral("GXAIAccessToken"));
    settings.trustedCertificates = GXServiceSettingsReader::trustedCertificates(
        setting("GLYPHEX_AI_TRUSTED_CERTIFICATES", QStringLiteral("GXAITrustedCertificates")), lcAI(), "AI service");
    return settings;
}

bool GXAIServiceSettings::hasUsableAddress() const
{
    return baseURL.isValid() && baseURL.scheme() == QLatin1String("https") && !baseURL.host().isEmpty()
        && baseURL.userInfo().isEmpty() && !baseURL.hasQuery() && !baseURL.hasFragment();
}

// A base path of /v1 or /v1/ gives /v1/serve for serve.
QUrl GXAIServiceSettings::operationURL(const QString& name) const
{
    QUrl url = baseURL;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + name);
    return url;
}
