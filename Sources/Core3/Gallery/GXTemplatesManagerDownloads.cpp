// Previews, animations and design downloads of the catalogue.

#include "Sources/Core3/Gallery/GXTemplatesManager.h"

#include "Platform/Foundation/FileWriting.h"
#include "Platform/Foundation/PathNames.h"
#include "Sources/Core3/Gallery/GXDesignArchive.h"
#include "Sources/Core3/Gallery/GXTemplateIdentifiers.h"
#include "Sources/Core3/Gallery/GalleryLogging.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>
#include <QUuid>

namespace {

// A design archive larger than this is not one of ours.
constexpr qint64 kMaximumArchiveBytes = qint64(1024) * 1024 * 1024;

// The name joins set, design and file with dots: set "Retro", design "Badge" and "Preview" give
// "Retro.Badge.Preview". Lookup, storing and clearing must all build it here, or a cleared preview
// would stay registered.
QString previewRegistryName(const QString& setId, const QString& designId, const QString& fileName)
{
    return setId + QLatin1Char('.') + designId + QLatin1Char('.') + fileName;
}

} // namespace

// ---- Previews and animations ---------------------------------------------------

QImage GXTemplatesManager::previewByDesignId(const QString& designId, const QString& setId, const QString& fileName,
                                             bool useCache)
{
    // Sources are tried in order: the registry, the bundle, the set's cache folder, then the
    // storage. The first three answer at once. A storage fetch returns a null image now and hands
    // the picture over later through designPreviewUpdated, so a null result can also mean "not
    // yet".
    if (designId.isEmpty() || setId.isEmpty())
        return QImage();
    // Both names become parts of local file paths and of the storage path below, so anything but a
    // plain name stops here. The log takes at most 80 characters of the rejected identifier.
    if (!GXTemplateIdentifiers::isPlainRemoteName(designId) || !GXTemplateIdentifiers::isPlainRemoteName(fileName)) {
        qCWarning(lcGallery).noquote() << "Preview skipped, not a plain name:" << designId.left(80);
        return QImage();
    }
    const QString name = previewRegistryName(setId, designId, fileName);
    // useCache is not asked here: it decides only whether a newly loaded image is stored, and an
    // image already registered is returned either way.
    if (const auto it = m_previewRegistry.constFind(name); it != m_previewRegistry.cend())
        return *it;

    const QString inBundle = GXWorkspace::pathToSetInBundle(setId);
    if (!inBundle.isEmpty()) {
        const QString base = inBundle + QLatin1Char('/') + designId + QStringLiteral(".gyx4/Quicklook/") + fileName;
        // A file that is absent or does not decode gives a null image, so the loop moves on from
        // .jpg to .png, and after both to the cache folder.
        for (const QString& candidate : {base + QStringLiteral(".jpg"), base + QStringLiteral(".png")}) {
            QImage image(candidate);
            if (!image.isNull()) {
                if (useCache)
                    m_previewRegistry.insert(name, image);
                return image;
            }
        }
    }
    const QString cacheFolder = GXWorkspace::pathToSetInCache(setId);
    if (cacheFolder.isEmpty())
        return QImage();
    // The extension of fileName is dropped and the design identifier takes its place before
    // ".jpg": "Preview" for design "Badge" becomes "Preview.Badge.jpg". The same name serves the
    // local file and the storage object, so both must change together.
    const QString cacheFileName = PathNames::deletingPathExtension(fileName) + QLatin1Char('.') + designId + QStringLiteral(".jpg");
    const QString cached = cacheFolder + QLatin1Char('/') + cacheFileName;
    if (QFileInfo(cached).isFile()) {
        QImage image(cached);
        if (useCache && !image.isNull())
            m_previewRegistry.insert(name, image);
        return image;
    }
    const QString folder = GXTemplateIdentifiers::setID2Folder(setId);
    // The answer may come after the manager is gone, so the completion holds a guarded pointer and
    // copies of every value it needs.
    QPointer<GXTemplatesManager> self(this);
    makeAWSRequest(GXTemplateIdentifiers::storageObjectPath(folder, cacheFileName), true, GXTemplateIdentifiers::hasAISuffix(setId),
                   [self, cached, cacheFolder, cacheFileName, name, designId, setId,
                    useCache](int status, const QByteArray& body, const QVariantMap&) {
                       // makeAWSRequest passes a body only for a 2xx answer, so an empty one
                       // covers refusals and missing answers as well as empty objects. The
                       // delegate is not told; only the log records it.
                       if (body.isEmpty()) {
                           qCWarning(lcGallery).noquote() << "Preview download error -" << cacheFileName << "status" << status;
                           return;
                       }
                       if (!self)
                           return;
                       // Data that is no picture (the storage's error document) is let go.
                       QImage image = QImage::fromData(body);
                       if (image.isNull())
                           return;
                       // The gallery tells a thumbnail from a preview by this name.
                       image.setText(QStringLiteral("name"), name);
                       // A failed write is only logged, because the picture is already in memory:
                       // it is still registered and delivered, and just has to be fetched again
                       // once it has left the registry.
                       if (!QDir().mkpath(cacheFolder) || !FileWriting::writeAtomically(cached, body))
                           qCWarning(lcGallery) << "Preview file cannot be written";
                       if (useCache)
                           self->m_previewRegistry.insert(name, image);
                       if (self->m_delegate)
                           self->m_delegate->designPreviewUpdated(designId, setId, image);
                   });
    return QImage();
}

void GXTemplatesManager::clearPreviewCacheForSet(const QString& setId)
{
    // Only the images in memory are dropped. The files in the cache folder stay, so the next
    // request loads them from there without a transfer.
    for (const QString& designId : itemsForSetID(setId)) {
        m_previewRegistry.remove(previewRegistryName(setId, designId, QStringLiteral("Preview")));
        m_previewRegistry.remove(previewRegistryName(setId, designId, QStringLiteral("Thumbnail")));
    }
}

QString GXTemplatesManager::animationByDesignId(const QString& designId, const QString& setId)
{
    // Only designs listed under the set's "Animation" key go further, so no request is sent for a
    // design without one. The result is the path of a local file, or empty while the fetch runs;
    // designAnimationUpdated then brings the path.
    if (designId.isEmpty() || setId.isEmpty() || !GXTemplateIdentifiers::isPlainRemoteName(designId)
        || !hasAnimationDesignID(designId, setId, nullptr))
        return QString();
    const QString cacheFolder = GXWorkspace::pathToSetInCache(setId);
    if (cacheFolder.isEmpty())
        return QString();
    const QString base = cacheFolder + QStringLiteral("/Animation.") + designId;
    // An .mp4 already in the folder wins over a .gif. Only the .gif is ever requested from the
    // storage here.
    if (QFileInfo(base + QStringLiteral(".mp4")).isFile())
        return base + QStringLiteral(".mp4");
    if (QFileInfo(base + QStringLiteral(".gif")).isFile())
        return base + QStringLiteral(".gif");
    const QString path = base + QStringLiteral(".gif");
    QPointer<GXTemplatesManager> self(this);
    makeAWSRequest(GXTemplateIdentifiers::storageObjectPath(GXTemplateIdentifiers::setID2Folder(setId),
                                                            QStringLiteral("Animation.") + designId + QStringLiteral(".gif")),
                   true, GXTemplateIdentifiers::hasAISuffix(setId),
                   [self, path, cacheFolder, designId, setId](int status, const QByteArray& body, const QVariantMap&) {
                       if (body.isEmpty()) {
                           qCWarning(lcGallery) << "Animation download error - status" << status;
                           return;
                       }
                       // The delegate receives a path rather than the data, so unlike with
                       // previews a failed write ends the matter without a call. The write itself
                       // does not need the manager and happens even when it is gone.
                       if (!QDir().mkpath(cacheFolder) || !FileWriting::writeAtomically(path, body)) {
                           qCWarning(lcGallery) << "Animation file writing error";
                           return;
                       }
                       if (self && self->m_delegate)
                           self->m_delegate->designAnimationUpdated(designId, setId, path);
                   });
    return QString();
}

// An empty dictionary is the sign for an unknown set, and callers test for that. The caller's
// error is reset first, so one left over from an earlier call cannot be mistaken for this result.
QVariantMap GXTemplatesManager::knownSet(const QString& setId, std::optional<GXTemplatesError>* error) const
{
    const QVariantMap set = propertiesBySetId(setId);
    if (error) {
        error->reset();
        if (set.isEmpty())
            *error = GXTemplatesError{GXTemplatesError::NoSetEntry, QStringLiteral("no such set")};
    }
    return set;
}

bool GXTemplatesManager::hasAnimationDesignID(const QString& designId, const QString& setId,
                                              std::optional<GXTemplatesError>* error) const
{
    const QVariantMap set = knownSet(setId, error);
    if (set.isEmpty())
        return false;
    // A known set without an "Animation" list gives an empty list and so false, with no error set.
    // The error is what separates this from the false of an unknown set.
    return set.value(QStringLiteral("Animation")).toStringList().contains(designId);
}

bool GXTemplatesManager::isSetAI(const QString& setId, std::optional<GXTemplatesError>* error) const
{
    const QVariantMap set = knownSet(setId, error);
    if (set.isEmpty())
        return false;
    bool ok = false;
    const qint64 ai = set.value(QStringLiteral("ai")).toLongLong(&ok);
    // The value must be present, convert to a whole number and not be negative: 0 and "3" make an
    // AI set, while -1, a missing key or other text do not.
    return set.contains(QStringLiteral("ai")) && ok && ai >= 0;
}

int GXTemplatesManager::getStyleCountOfSetAI(const QString& setId, std::optional<GXTemplatesError>* error) const
{
    const QVariantMap set = knownSet(setId, error);
    if (set.isEmpty())
        return -1;
    bool ok = false;
    const int count = set.value(QStringLiteral("ai_styles")).toInt(&ok);
    // -1 stands for "no count", whether the set is unknown or "ai_styles" is missing or not a
    // number; 0 is a stored count. Pass an error to tell an unknown set from a missing value.
    return ok ? count : -1;
}

// ---- Downloads -------------------------------------------------------------------

void GXTemplatesManager::downloadSet(const QString& setId)
{
    if (GXWorkspace::pathToSet(setId).isEmpty())
        return;
    // Each design is handled on its own: those already unpacked are reported at once, the others
    // each get their own unpacking or transfer, and one failure does not stop the rest.
    for (const QString& designId : itemsForSetID(setId))
        downloadDesign(designId, setId);
}

// Takes the cheapest way to the design: an unpacked one is reported immediately, an archive in the
// cache folder is unpacked, and only when both are missing does a transfer start.
void GXTemplatesManager::downloadDesign(const QString& designId, const QString& setId)
{
    const QString existing = pathToDesign(designId, setId);
    if (!existing.isEmpty()) {
        if (m_delegate)
            m_delegate->designIsLoaded(designId, setId, existing, std::nullopt);
        return;
    }
    const QString cacheFolder = GXWorkspace::pathToSetInCache(setId);
    if (cacheFolder.isEmpty() || !GXTemplateIdentifiers::isPlainRemoteName(designId)) {
        qCWarning(lcGallery).noquote() << "Design skipped, not a plain name:" << designId.left(80);
        return;
    }
    const QString archive = cacheFolder + QStringLiteral("/Design.") + designId + QStringLiteral(".zip");
    if (QFileInfo(archive).isFile()) {
        if (m_delegate)
            m_delegate->designLoading(designId, setId, -1.0f);
        // The archive was there before this call, so it is kept when unpacking fails. A freshly
        // downloaded one is passed with true and removed instead.
        unpackInBackground(archive, designId, setId, false);
        return;
    }
    if (m_delegate)
        m_delegate->designLoading(designId, setId, 0.0f);
    downloadProcessDesign(designId, setId);
}

// The archive is unpacked on a pool thread and the outcome is queued back to the manager's thread,
// where the delegate is called. The lambdas copy their arguments because the caller has long
// returned by then.
void GXTemplatesManager::unpackInBackground(const QString& archivePath, const QString& designId, const QString& setId,
                                            bool deleteOnFailure)
{
    QPointer<GXTemplatesManager> self(this);
    QThreadPool::globalInstance()->start([self, archivePath, designId, setId, deleteOnFailure] {
        const Status unpacked = GXDesignArchive::unzipContent(archivePath);
        // The broken archive goes before the result is reported. A retry started from
        // designIsLoaded then finds no archive and downloads afresh instead of unpacking the same
        // bad file.
        if (!unpacked && deleteOnFailure)
            QFile::remove(archivePath);
        if (!self)
            return;
        QMetaObject::invokeMethod(self, [self, unpacked, archivePath, designId, setId] {
            if (!unpacked)
                qCWarning(lcGallery).noquote() << "QUILLMARK_UNZIP_ERROR -" << unpacked.error();
            if (!self || !self->m_delegate)
                return;
            // The design lies beside its archive: ".../Design.Badge.zip" leads to
            // ".../Badge.gyx4". On failure the delegate gets the archive's path instead, and that
            // file may already have been removed.
            const QString designPath = QFileInfo(archivePath).path() + QLatin1Char('/') + designId + QStringLiteral(".gyx4");
            if (unpacked)
                self->m_delegate->designIsLoaded(designId, setId, designPath, std::nullopt);
            else
                self->m_delegate->designIsLoaded(designId, setId, archivePath,
                                                 GXTemplatesError{GXTemplatesError::Unpacking, unpacked.error()});
        }, Qt::QueuedConnection);
    });
}

void GXTemplatesManager::downloadProcessDesign(const QString& designId, const QString& setId)
{
    const QString fileName = QStringLiteral("Design.") + designId + QStringLiteral(".zip");
    qCInfo(lcGallery).noquote() << "download started" << designId;
    // downloadDesign has already announced a start with 0, so the missing configuration is
    // reported as a failed transfer to close that announcement.
    if (!storageReady()) {
        if (m_delegate)
            m_delegate->designIsLoaded(designId, setId, QString(),
                                       GXTemplatesError{GXTemplatesError::Transfer,
                                                        QStringLiteral("the cloud catalogue is not configured")});
        return;
    }
    const GXGalleryStorageSettings s = settings();
    const bool aiBranch = GXTemplateIdentifiers::hasAISuffix(setId);
    const QString folder = GXTemplateIdentifiers::setID2Folder(setId);
    // Base address and object path are joined as encoded text. Strict mode rejects a malformed
    // address instead of repairing it, so the address that is signed is the one built here.
    const QUrl url(s.bucketBaseUrl(aiBranch).toString(QUrl::FullyEncoded)
                       + GXTemplateIdentifiers::storageObjectPath(folder, fileName),
                   QUrl::StrictMode);
    if (folder.isEmpty() || !url.isValid()) {
        qCWarning(lcGallery).noquote() << "Error creating URL for " << fileName;
        return;
    }
    // The full address is the key in both m_requestCache and m_downloads. A second call for the
    // same design while the first is running ends here, and the first one's reports serve both.
    const QString key = url.toString(QUrl::FullyEncoded);
    if (m_requestCache.contains(key))
        return;
    // From here on, every way out with a living manager must take the key out again, through
    // finishDownload or removeRequestFromCache. A key left behind would block this design from
    // being downloaded again.
    m_requestCache.insert(key);

    const QString cacheFolder = GXWorkspace::pathToSetInCache(setId);
    // Seconds become the milliseconds Qt expects: 30 gives 30000. Timeout, TLS configuration and
    // folder are fixed before signing, so a change of settings meanwhile does not touch this
    // transfer.
    const int timeout = s.transferTimeoutSeconds * 1000;
    const std::optional<QSslConfiguration> ssl = storageSslConfiguration(s);
    QPointer<GXTemplatesManager> self(this);
    signerWithCredentialsProvider()->signRequest(StorageRequest(url), [self, key, designId, setId, cacheFolder, fileName,
                                                                       timeout, ssl](std::optional<StorageRequest> signedRequest) {
        if (!self)
            return;
        // No partial file exists yet, so finishDownload gets an empty path and has nothing to
        // remove.
        if (!signedRequest) {
            self->finishDownload(key, designId, setId, QString(),
                                 GXTemplatesError{GXTemplatesError::Transfer, QStringLiteral("the request cannot be signed")});
            return;
        }
        if (!QDir().mkpath(cacheFolder)) {
            self->finishDownload(key, designId, setId, QString(),
                                 GXTemplatesError{GXTemplatesError::Copying, QStringLiteral("no cache folder")});
            return;
        }
        // The body streams into a hidden file of the set's folder and takes
        // the archive's name only once it is complete.
        const QString partialPath = cacheFolder + QStringLiteral("/.download-")
                                    + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".part");
        // Both the readyRead and the finished handler hold this pointer, which keeps the file open
        // between them. NewOnly makes opening fail if the random name is already taken, so two
        // transfers cannot write into one file.
        auto partial = std::make_shared<QFile>(partialPath);
        if (!partial->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            self->finishDownload(key, designId, setId, QString(),
                                 GXTemplatesError{GXTemplatesError::Copying, QStringLiteral("no room for the download")});
            return;
        }
        QNetworkRequest request = signedRequest->toNetworkRequest();
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        // This limits the time without any bytes moving, not the whole transfer: a large archive
        // may take longer as long as data keeps coming.
        request.setTransferTimeout(timeout);
        if (ssl)
            request.setSslConfiguration(*ssl);
        QNetworkReply* reply = self->network().get(request);
        self->m_downloads.insert(key, reply);
        // Shared between the handlers so that the finished handler learns why readyRead aborted;
        // otherwise it would see only a cancelled transfer.
        auto failure = std::make_shared<std::optional<GXTemplatesError>>();
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, partial, failure] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status < 200 || status > 299) {
                reply->read(64 * 1024); // an error document: kept out of the file
                return;
            }
            const QByteArray chunk = reply->readAll();
            // The size is checked before writing, so a chunk that would pass the limit never
            // reaches the file; exactly 1 GiB is still accepted. A short write, as on a full disk,
            // counts as the same failure.
            if (partial->size() + chunk.size() > kMaximumArchiveBytes || partial->write(chunk) != chunk.size()) {
                *failure = GXTemplatesError{GXTemplatesError::Copying, QStringLiteral("the archive cannot be stored")};
                // Aborting makes the reply finish, and the finished handler does the cleaning up
                // and reporting.
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, self, [self, reply, designId, setId](qint64 got, qint64 total) {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Without a known length the total is not positive, and no fraction is sent. The last
            // step is left out too, so 25 of 100 bytes reports 0.25 but 100 of 100 reports
            // nothing: the end is told by designIsLoaded.
            if (total > 0 && got < total && status >= 200 && status <= 299 && self->m_delegate)
                self->m_delegate->designLoading(designId, setId, float(double(got) / double(total)));
        });
        // Success, refusal, timeout and abort all end here. The reply is released with deleteLater
        // because its own signal is still being delivered.
        QObject::connect(reply, &QNetworkReply::finished, self, [self, reply, key, designId, setId, partial, failure,
                                                                  cacheFolder, fileName] {
            reply->deleteLater();
            self->m_downloads.remove(key);
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299)
                partial->write(reply->readAll());
            // The result is taken before closing because close() returns none, and buffered data
            // may fail to reach the disk only at this point.
            const bool flushed = partial->flush();
            partial->close();
            // The first cause wins: a storing failure noted by readyRead, then a transfer error,
            // then a failed flush. An abort after a failed write is thus reported as Copying, not
            // as Transfer.
            std::optional<GXTemplatesError> error = *failure;
            if (!error && (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)) {
                // Status 0 means no HTTP answer came, so the network's own text is used; a refusal
                // with 403 reads "the storage answered 403".
                const QString why = status ? QStringLiteral("the storage answered %1").arg(status) : reply->errorString();
                qCWarning(lcGallery).noquote() << "Design download failed -" << designId << why;
                error = GXTemplatesError{GXTemplatesError::Transfer, why};
            }
            if (!error && !flushed)
                error = GXTemplatesError{GXTemplatesError::Copying, QStringLiteral("the archive cannot be stored")};
            const QString destination = cacheFolder + QLatin1Char('/') + fileName;
            if (!error) {
                // QFile::rename does not overwrite an existing file, so an older archive of that
                // name has to go first.
                QFile::remove(destination);
                if (!QFile::rename(partial->fileName(), destination)) {
                    qCWarning(lcGallery) << "QUILLMARK_COPYZIP_ERROR";
                    error = GXTemplatesError{GXTemplatesError::Copying, QStringLiteral("the archive cannot be stored")};
                }
            }
            if (error) {
                self->finishDownload(key, designId, setId, partial->fileName(), error);
                return;
            }
            // Success bypasses finishDownload, since the design counts as loaded only once it is
            // unpacked. unpackInBackground makes that final report.
            self->removeRequestFromCache(key);
            self->unpackInBackground(destination, designId, setId, true);
        });
    });
}

// The end of a failed download. The partial file and the request key are cleared before the
// delegate is called, so a listener may start the same download again from within designIsLoaded.
void GXTemplatesManager::finishDownload(const QString& url, const QString& designId, const QString& setId,
                                        const QString& partialPath, const std::optional<GXTemplatesError>& error)
{
    if (!partialPath.isEmpty())
        QFile::remove(partialPath);
    removeRequestFromCache(url);
    if (m_delegate)
        m_delegate->designIsLoaded(designId, setId, QString(), error);
}

void GXTemplatesManager::cancelAllDownloads()
{
    // The loop runs over a copy because abort() can run the finished handler at once, and that
    // handler removes the entry from m_downloads. The handler also deletes the partial file and
    // reports the failure, so nothing more is needed here.
    const QList<QPointer<QNetworkReply>> running = m_downloads.values();
    for (const QPointer<QNetworkReply>& reply : running)
        if (reply)
            reply->abort();
}
