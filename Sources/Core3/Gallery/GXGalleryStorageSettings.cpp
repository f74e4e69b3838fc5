/*
 * Gathers what is needed to reach the gallery's storage and judges whether it can be used.
 * fromDefaults() reads texts through GXServiceSettingsReader and converts them, dropping nothing
 * but an unusable timeout, so a half-filled result is normal and isConfigured() has to be asked
 * before it is relied on. bucketBaseUrl() makes no checks of its own: it depends on the endpoint
 * and bucket names having passed that test.
 */
#include "Sources/Core3/Gallery/GXGalleryStorageSettings.h"

#include "Sources/Core3/Gallery/GalleryLogging.h"
#include "Sources/Environment/GXServiceSettingsReader.h"

#include <set>

namespace {

// The name becomes a path segment in bucketBaseUrl(), so a slash, a percent sign or ".." must not
// get in; ".." could be taken for a step up. "my.bucket-1" passes, while "My-Bucket", "ab" and
// "a..b" do not.
bool isPlainBucketName(const QString& name)
{
    if (name.size() < 3 || name.size() > 63)
        return false;
    for (const QChar c : name)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
              || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    return !name.contains(QLatin1String(".."));
}

// An access key id goes into the signature's credential scope as it stands.
bool isPlainAccessKey(const QByteArray& key)
{
    // Refusing the empty key here is what makes both access keys mandatory in isConfigured().
    if (key.isEmpty() || key.size() > 128)
        return false;
    for (const char c : key)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

} // namespace

GXGalleryStorageSettings GXGalleryStorageSettings::fromDefaults()
{
    using GXServiceSettingsReader::setting;
    GXGalleryStorageSettings settings;
    // Strict parsing leaves a malformed address invalid instead of repairing it, and
    // isConfigured() then refuses it.
    settings.endpoint = QUrl(setting("GLYPHEX_GALLERY_ENDPOINT", QStringLiteral("GXGalleryStorageEndpoint")),
                             QUrl::StrictMode);
    settings.bucket = setting("GLYPHEX_GALLERY_BUCKET", QStringLiteral("GXGalleryBucket"));
    settings.aiBucket = setting("GLYPHEX_GALLERY_AI_BUCKET", QStringLiteral("GXGalleryAIBucket"));
    settings.accessKey = setting("GLYPHEX_GALLERY_ACCESS_KEY", QStringLiteral("GXGalleryAccessKey")).toLatin1();
    settings.bootstrapKey =
        setting("GLYPHEX_GALLERY_BOOTSTRAP_KEY", QStringLiteral("GXGalleryBootstrapKey")).toLatin1();
    settings.bootstrapSecret =
        setting("GLYPHEX_GALLERY_BOOTSTRAP_SECRET", QStringLiteral("GXGalleryBootstrapSecret")).toLatin1();
    settings.decoderAlphabet =
        setting("GLYPHEX_GALLERY_DECODER_ALPHABET", QStringLiteral("GXGalleryDecoderAlphabet")).toLatin1();
    // A PEM text in an environment variable may carry its line breaks as "\n".
    settings.decoderKey = setting("GLYPHEX_GALLERY_DECODER_KEY", QStringLiteral("GXGalleryDecoderKey"))
                              .replace(QLatin1String("\\n"), QLatin1String("\n"))
                              .toLatin1();
    // An empty or non-numeric text clears ok, and "0", "-5" or "3601" fail the range; in these
    // cases the struct's default stays.
    bool ok = false;
    const int timeout = setting("GLYPHEX_GALLERY_TIMEOUT", QStringLiteral("GXGalleryTransferTimeout")).toInt(&ok);
    if (ok && timeout > 0 && timeout <= 3600)
        settings.transferTimeoutSeconds = timeout;
    settings.trustedCertificates = GXServiceSettingsReader::trustedCertificates(
        setting("GLYPHEX_GALLERY_TRUSTED_CERTIFICATES", QStringLiteral("GXGalleryTrustedCertificates")),
        lcGallery(), "storage");
    return settings;
}

bool GXGalleryStorageSettings::isConfigured() const
{
    // bucketBaseUrl() copies the endpoint and replaces just its path. User info, a query or a
    // fragment would therefore travel into each bucket address, and a path of the endpoint's own
    // would be lost.
    if (!endpoint.isValid() || endpoint.scheme() != QLatin1String("https") || endpoint.host().isEmpty()
        || !endpoint.userInfo().isEmpty() || endpoint.hasQuery() || endpoint.hasFragment()
        || !(endpoint.path().isEmpty() || endpoint.path() == QLatin1String("/")))
        return false;
    if (!isPlainBucketName(bucket) || !isPlainBucketName(aiBucket))
        return false;
    if (!isPlainAccessKey(accessKey) || !isPlainAccessKey(bootstrapKey) || bootstrapSecret.isEmpty()
        || decoderKey.isEmpty())
        return false;
    // Both sizes are needed: 32 characters with one repeated give 31 distinct ones, and 33
    // characters may still hold 32 distinct ones.
    const std::set<char> distinct(decoderAlphabet.begin(), decoderAlphabet.end());
    return decoderAlphabet.size() == 32 && distinct.size() == 32;
}

QUrl GXGalleryStorageSettings::bucketBaseUrl(bool aiBranch) const
{
    QUrl url = endpoint;
    url.setPath(QLatin1Char('/') + (aiBranch ? aiBucket : bucket) + QLatin1Char('/'));
    return url;
}
