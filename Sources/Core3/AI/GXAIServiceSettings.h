#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

// Where the AI image service is and how to speak to it: settings, never
// built in. Each is read from an environment variable and, when that is
// empty, from the user defaults (the key in brackets):
//
//   GLYPHEX_AI_SERVICE_URL           [GXAIServiceURL]           https://host[:port][/path]
//   GLYPHEX_AI_ACCESS_TOKEN          [GXAIAccessToken]          the bearer token
//   GLYPHEX_AI_TRUSTED_CERTIFICATES  [GXAITrustedCertificates]  a PEM file of certificates
//                                                               trusted besides the system's
//                                                               (a test service's own)
//
// The token is never logged. Verification of the service's certificate is
// always on; the extra certificates only add to what is trusted.
struct GXAIServiceSettings
{
    QUrl baseURL;
    QString accessToken;
    QList<QSslCertificate> trustedCertificates;

    static GXAIServiceSettings fromDefaults();

    // An https address with a host, no user, query or fragment.
    bool hasUsableAddress() const;
    // base + "/" + name, the base's path kept.
    QUrl operationURL(const QString& name) const;
};
