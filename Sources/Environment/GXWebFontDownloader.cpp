/*
 * Finds or fetches one font file per family and variant and announces the outcome by signal. A
 * request first works out the local path and answers at once when the file is there; otherwise it
 * starts a reply and records it in m_downloads. That entry marks a download as live: both reply
 * handlers look it up and ignore a reply without one, which is how cancelling keeps them silent.
 * Arriving bytes collect in memory, and the finished handler takes the entry out, checks the
 * answer and has the data tested and stored.
 */
#include "Sources/Environment/GXWebFontDownloader.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/ZNLock.h"
#include "Sources/Environment/EnvironmentLogging.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

// Serialises the test for an existing file and the start of its download;
// not held during the transfer.
ZNLock fontAccessLock("fontAccessLock");

class LockHolder
{
public:
    // Ties the lock to a scope, so that each early return in downloadFontWithPath() releases it.
    explicit LockHolder(ZNLock& lock) : m_lock(lock) { m_lock.lock(); }
    ~LockHolder() { m_lock.unlock(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    ZNLock& m_lock;
};

// A font that has not arrived within this time is given up; choosing the
// variant again starts a new download.
constexpr int kDownloadTimeoutMilliseconds = 120 * 1000;
constexpr int kMaximumRedirects = 5;
// Long enough for every family name the service has, short enough for
// every file system.
constexpr qsizetype kMaximumNamePartLength = 96;

// Cleans one half of the file name: "Foo/Bar" becomes "Foo_Bar", while "***" becomes "___" and
// then the empty string, which the caller refuses.
QString cleanedNamePart(const QString& part)
{
    QString cleaned;
    cleaned.reserve(part.size());
    for (const QChar c : part) {
        // The ranges are spelled out because QChar's own letter test would also keep accented and
        // non-Latin letters.
        const bool keep = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                          || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' ')
                          || c == QLatin1Char('-') || c == QLatin1Char('_');
        cleaned.append(keep ? c : QLatin1Char('_'));
    }
    // Trimmed a second time because the cut can fall just behind a space inside the name and leave
    // it at the end.
    cleaned = cleaned.trimmed().left(kMaximumNamePartLength).trimmed();
    // Only ASCII is left by now, so one letter or digit is enough to make the name usable; spaces,
    // '-' and '_' alone are not.
    for (const QChar c : std::as_const(cleaned)) {
        if (c.isLetterOrNumber())
            return cleaned;
    }
    return QString(); // nothing that names anything
}

} // namespace

GXWebFontDownloader::GXWebFontDownloader(QObject* parent) : QObject(parent) {}

GXWebFontDownloader::~GXWebFontDownloader()
{
    // Must run while m_downloads still exists, since abort() calls back into handleFinished(),
    // which searches it.
    cancelAllDownloads();
}

void GXWebFontDownloader::setSslConfiguration(const QSslConfiguration& configuration)
{
    // Read when a request is built, so downloads already running keep the settings they started
    // with.
    m_sslConfiguration = configuration;
}

QNetworkAccessManager& GXWebFontDownloader::network()
{
    // Made at the first download and owned by this object as its parent.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return *m_network;
}

Result<QString> GXWebFontDownloader::localFileNameForVariant(const QString& family, const QString& variant,
                                                             const QString& fontUrlString)
{
    const QString familyPart = cleanedNamePart(family);
    const QString variantPart = cleanedNamePart(variant);
    if (familyPart.isEmpty() || variantPart.isEmpty())
        return Result<QString>::failure(QStringLiteral("The web font has no usable family or variant name"));
    // Taken from the path part only, so a query after the file name does not disturb it; "OTF"
    // counts as "otf", and "woff2" falls back to "ttf".
    const QString suffix = QFileInfo(QUrl(fontUrlString).path()).suffix().toLower();
    const QString extension = (suffix == QLatin1String("otf")) ? suffix : QStringLiteral("ttf");
    return familyPart + QLatin1Char('-') + variantPart + QLatin1Char('.') + extension;
}

Result<QString> GXWebFontDownloader::localPathForVariant(const QString& family, const QString& variant,
                                                         const QString& fontUrlString)
{
    const Result<QString> name = localFileNameForVariant(family, variant, fontUrlString);
    if (!name)
        return name;
    // Asking for the folder also creates it, which storeFontFile() relies on, as it makes no
    // folder itself.
    return ApplicationFolders::resolveInside(GXWorkspace::getSandboxGoogleFontsPath(), *name);
}

QUrl GXWebFontDownloader::downloadUrlForPath(const QString& fontUrlString)
{
    // Strict parsing rejects a malformed address instead of repairing it into something the
    // catalogue did not say.
    const QUrl given(fontUrlString.trimmed(), QUrl::StrictMode);
    const QString scheme = given.scheme().toLower();
    if (!given.isValid() || given.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(given.host());
    // Port 80 belongs to the plain scheme that is being replaced.
    if (given.port() != 80)
        url.setPort(given.port());
    url.setPath(given.path());
    return url;
}

bool GXWebFontDownloader::isFontData(const QByteArray& data)
{
    if (data.isEmpty())
        return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    bool isFont = false;
    FT_Face face = nullptr;
    // FreeType reads from the caller's bytes without copying them, so the face has to be closed
    // before the data goes away.
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.constData()), static_cast<FT_Long>(data.size()),
                           0, &face)
        == 0) {
        // A face that opens but holds only bitmaps or no glyphs is refused too.
        isFont = face->num_glyphs > 0 && FT_IS_SCALABLE(face);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return isFont;
}

GXWebFontDownloader::Outcome GXWebFontDownloader::downloadFont(const QVariantMap& familyDescription,
                                                               const QString& variant)
{
    // A missing key yields an empty string or map rather than an error, so an incomplete
    // description ends as Refused in downloadFontWithPath().
    const QString family = familyDescription.value(QStringLiteral("family")).toString();
    const QString url = familyDescription.value(QStringLiteral("files")).toMap().value(variant).toString();
    return downloadFontWithPath(url, family, variant);
}

GXWebFontDownloader::Outcome GXWebFontDownloader::downloadFontWithPath(const QString& fontUrlString,
                                                                       const QString& family, const QString& variant)
{
    LockHolder holder(fontAccessLock);
    if (fontUrlString.isEmpty()) {
        fail(family, variant, tr("The catalogue gives no file for this typeface."));
        return Outcome::Refused;
    }
    const Result<QString> localPath = localPathForVariant(family, variant, fontUrlString);
    if (!localPath) {
        fail(family, variant, localPath.error());
        return Outcome::Refused;
    }
    // Tested before the address is judged, so a font already on disk is offered even when its
    // address has become unusable.
    if (QFileInfo(*localPath).isFile()) {
        emit fontAvailable(*localPath);
        return Outcome::Present;
    }
    const QUrl url = downloadUrlForPath(fontUrlString);
    if (!url.isValid()) {
        fail(family, variant, tr("The catalogue's address of this typeface is not usable."));
        return Outcome::Refused;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(kDownloadTimeoutMilliseconds);
    request.setMaximumRedirectsAllowed(kMaximumRedirects);
    // Redirects may not fall back to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (m_sslConfiguration)
        request.setSslConfiguration(*m_sslConfiguration);

    QNetworkReply* reply = network().get(request);
    // The entry has to be there before a handler runs, because a reply without one counts as
    // cancelled.
    m_downloads.insert(reply, Download{family, variant, *localPath, {}, false});
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { handleReadyRead(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleFinished(reply); });
    return Outcome::Started;
}

void GXWebFontDownloader::cancelAllDownloads()
{
    // Forgotten first, so that their finished() reports nothing.
    const QList<QNetworkReply*> replies = m_downloads.keys();
    m_downloads.clear();
    // Works on the copied key list, because abort() emits finished() at once; handleFinished()
    // then only schedules the reply's deletion, so the pointers stay valid through the loop.
    for (QNetworkReply* reply : replies)
        reply->abort();
}

void GXWebFontDownloader::handleReadyRead(QNetworkReply* reply)
{
    const auto it = m_downloads.find(reply);
    if (it == m_downloads.end())
        return;
    it->data += reply->readAll();
    // Tested as each piece arrives, so an oversized file is stopped early; exactly 67108864 bytes
    // still pass.
    if (it->data.size() > kMaximumFontFileSize) {
        // Set before abort(), which runs handleFinished() before it returns; that handler needs
        // the flag to name the real cause.
        it->tooLarge = true;
        it->data.clear();
        reply->abort(); // finishes the reply at once; `it` is not used again
    }
}

void GXWebFontDownloader::handleFinished(QNetworkReply* reply)
{
    // Deferred because the reply is still emitting this signal, and placed before the early return
    // so that cancelled replies are freed as well.
    reply->deleteLater();
    const auto it = m_downloads.find(reply);
    if (it == m_downloads.end())
        return; // cancelled
    // Moved out and erased before any signal goes out, so that a slot may start or cancel
    // downloads without touching this one.
    Download download = std::move(*it);
    m_downloads.erase(it);

    // Comes before the error test, since the abort also leaves a cancellation error on the reply.
    if (download.tooLarge) {
        fail(download.family, download.variant, tr("The font file is too large."));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only status 200 is accepted: a partial answer such as 206 carries no network error but not
    // the whole font. Without a status the value is 0 and is refused too.
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        const QString description = reply->error() != QNetworkReply::NoError
                                        ? reply->errorString()
                                        : tr("The font server answered status %1.").arg(status);
        fail(download.family, download.variant, description);
        return;
    }
    // Picks up bytes that no readyRead() has handed over.
    download.data += reply->readAll();
    const Status stored = storeFontFile(download.data, download.localPath);
    if (!stored) {
        fail(download.family, download.variant, stored.error());
        return;
    }
    emit fontAvailable(download.localPath);
}

Status GXWebFontDownloader::storeFontFile(const QByteArray& data, const QString& localPath)
{
    if (!isFontData(data))
        return Status::failure(tr("The downloaded file is not a font."));
    // Written beside its final place and moved there in one step, so that
    // nobody ever sees half a font; a file that is there already (another
    // download of the same typeface finished first) is left alone.
    const QString folder = QFileInfo(localPath).absolutePath();
    QTemporaryFile temporary(folder + QStringLiteral("/.download-XXXXXX"));
    // A short write, as on a full disk, shows here or at the flush, before anything has the final
    // name; the temporary file then removes itself.
    if (!temporary.open() || temporary.write(data) != data.size() || !temporary.flush())
        return Status::failure(tr("The font file could not be written."));
    temporary.close();
    // QFile::rename() refuses an existing destination, which is what protects a file put there
    // earlier.
    if (!QFile::rename(temporary.fileName(), localPath))
        return Status::failure(tr("The font file could not be put in place."));
    return success();
}

// Every refusal and failed download ends here, so the log and downloadFailed() carry the same
// description.
void GXWebFontDownloader::fail(const QString& family, const QString& variant, const QString& description)
{
    qCWarning(lcWebFonts) << "Download font error";
    qCWarning(lcWebFonts).noquote() << description;
    emit downloadFailed(family, variant, description);
}
