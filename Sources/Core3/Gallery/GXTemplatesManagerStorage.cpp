// The catalogue's storage requests: signed GETs, bucket listings, manifests,
// search tags, the version refresh and the version text.

#include "Sources/Core3/Gallery/GXTemplatesManager.h"

#include "Sources/Core3/Gallery/GXTemplateIdentifiers.h"
#include "Sources/Core3/Gallery/GalleryLogging.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/XMLReader.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimeZone>
#include <QTimer>
#include <QXmlStreamReader>

#include <atomic>

namespace {

// Listings, manifests, tags, previews and version texts are small; a larger
// answer is cut off and counts as failed.
constexpr qint64 kMaximumStorageAnswerBytes = 32 * 1024 * 1024;
// New sets whose manifests one listing fetches; the rest wait for the next.
constexpr int kNewSetsPerListing = 5;
// The delimiter makes the bucket answer with one CommonPrefixes entry per top-level folder instead
// of every object in it. The slash is already percent-encoded because makeAWSRequest appends this
// text to an encoded base URL and parses the result strictly.
const QString kListingQuery = QStringLiteral("?list-type=2&delimiter=%2F");

// The storage's error code from an error document ("NoSuchKey",
// "SignatureDoesNotMatch"); never the rest of the body, which may hold the
// string to sign.
QString catalogueStorageErrorCode(const QByteArray& body)
{
    // A body longer than 64 KiB is cut, which can leave the XML incomplete. That ends the loop
    // too, because atEnd() is also true once the reader has hit an error.
    QXmlStreamReader reader(body.left(64 * 1024));
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("Code")) {
            const QString code = reader.readElementText().left(64);
            // The code goes straight into the log, so a text with anything but letters, digits and
            // dots is replaced as a whole.
            for (const QChar c : code)
                if (!c.isLetterOrNumber() && c != QLatin1Char('.'))
                    return QStringLiteral("(unreadable)");
            return code;
        }
    }
    return QStringLiteral("(none)");
}

// Gives 0 when the header is missing or unreadable, so callers can't tell the two apart. The
// lookup relies on header names having been lowercased, as makeAWSRequest does.
qint64 catalogueLastModifiedInSeconds(const QVariantMap& headers)
{
    const QString text = headers.value(QStringLiteral("last-modified")).toString();
    if (text.isEmpty())
        return 0;
    // The first 25 characters are the date without its zone: "Wed, 21 Oct 2015 07:28:00 GMT" loses
    // " GMT". The C locale is needed because day and month names are English whatever the user's
    // language.
    QDateTime date = QLocale(QLocale::C).toDateTime(text.left(25), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
    if (!date.isValid())
        return 0;
    // The parsed value counts as local time until here. Setting the spec keeps the clock fields
    // and only relabels them as UTC, so the example above gives 1445412480 on every machine;
    // without it the result would shift by the local offset.
    date.setTimeSpec(Qt::UTC);
    return date.toSecsSinceEpoch();
}

// An empty body, broken JSON and a top-level array or scalar all give nullopt, while "{}" is a
// valid, empty map.
std::optional<QVariantMap> catalogueJsonObject(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object().toVariantMap();
}

QStringList catalogueListingPrefixes(const QVariantMap& root)
{
    QStringList prefixes;
    const QVariant common = root.value(QStringLiteral("ListBucketResult")).toMap().value(QStringLiteral("CommonPrefixes"));
    // Several folders arrive as a list, a single one as a bare value, which is wrapped so that the
    // loop handles both. With no folders the wrapped value is invalid, yields no Prefix map and
    // adds nothing.
    QVariantList entries = common.typeId() == QMetaType::QVariantList ? common.toList() : QVariantList{common};
    for (const QVariant& entry : entries) {
        const QVariant prefix = entry.toMap().value(QStringLiteral("Prefix"));
        if (prefix.typeId() == QMetaType::QVariantMap)
            prefixes.append(prefix.toMap().value(QStringLiteral("text")).toString());
    }
    return prefixes;
}

} // namespace

GXGalleryStorageSettings GXTemplatesManager::settings() const
{
    return m_pinnedSettings ? *m_pinnedSettings : GXGalleryStorageSettings::fromDefaults();
}

bool GXTemplatesManager::canListStorageSets() const
{
    return settings().isConfigured();
}

bool GXTemplatesManager::storageReady()
{
    if (settings().isConfigured())
        return true;
    // Once per process: every catalogue of the process reads the same settings.
    static std::atomic_bool told = false;
    // exchange() returns the previous value, so just one caller logs even if several threads get
    // here together.
    if (!told.exchange(true))
        qCInfo(lcGallery) << "The cloud catalogue is not configured; only the shipped and downloaded sets are listed";
    return false;
}

QNetworkAccessManager& GXTemplatesManager::network()
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        // Redirects come back as plain 3xx answers, which the status checks below count as
        // failures. A signature is made for one host and path, so following a redirect would send
        // a request whose signature doesn't match its target.
        m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *m_network;
}

// Builds the signer on first use and then keeps it. The settings are copied into it at that
// moment, so changed ones reach signing only after updateCredentialsProvider() has dropped it.
std::shared_ptr<AWSSignatureV4Signer> GXTemplatesManager::signerWithCredentialsProvider()
{
    if (m_signer)
        return m_signer;
    const GXGalleryStorageSettings s = settings();
    AWSSignatureV4Signer::KeySource source;
    source.keyFileUrl = QUrl(s.bucketBaseUrl(false).toString() + QStringLiteral("key.txt"));
    source.bootstrapUserName = s.bootstrapKey;
    source.bootstrapCredential = s.bootstrapSecret;
    source.alphabet = s.decoderAlphabet;
    source.publicKeyPem = s.decoderKey;
    // The callbacks are stored in the signer, which is shared and may outlive the manager, so they
    // hold a guarded pointer and test it before use.
    QPointer<GXTemplatesManager> self(this);
    source.fetch = [self](const StorageRequest& request, std::function<void(std::optional<QByteArray>)> done) {
        if (!self) {
            done(std::nullopt);
            return;
        }
        QNetworkRequest networkRequest = request.toNetworkRequest();
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        networkRequest.setTransferTimeout(self->settings().transferTimeoutSeconds * 1000);
        if (const auto ssl = self->storageSslConfiguration(self->settings()))
            networkRequest.setSslConfiguration(*ssl);
        QNetworkReply* reply = self->network().get(networkRequest);
        QObject::connect(reply, &QNetworkReply::finished, self, [reply, done] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // At most 1024 bytes are read, which bounds what is taken as a key. On failure the
            // same bytes serve to find the storage's error code for the log.
            const QByteArray body = reply->read(1024);
            if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
                qCWarning(lcGallery).noquote() << "Error downloading key - status" << status
                                               << (status ? catalogueStorageErrorCode(body) : reply->errorString());
                done(std::nullopt);
                return;
            }
            done(body.trimmed());
        });
    };
    // Keeps the key file's body in the manager, so that a signer built after a reset is handed the
    // last one that arrived.
    source.keyFileArrived = [self](const QByteArray& body) {
        if (self)
            self->m_keptKeyFileBody = body;
    };
    m_signer = AWSSignatureV4Signer::initWithCredentialsProvider(s.accessKey, m_keptKeyFileBody, source);
    m_signer->setRetryBaseMilliseconds(m_keyRetryBaseMilliseconds);
    return m_signer;
}

void GXTemplatesManager::updateCredentialsProvider()
{
    m_signer.reset();
}

// ---- Requests -------------------------------------------------------------------

bool GXTemplatesManager::isRequestInCache(const QString& url) const
{
    // Despite its name, the set holds no answers, only the URLs of requests still under way.
    return m_requestCache.contains(url);
}

int GXTemplatesManager::requestsInFlight() const
{
    return int(m_requestCache.size());
}

void GXTemplatesManager::removeRequestFromCache(const QString& url)
{
    m_requestCache.remove(url);
}

// The completion is not called when the storage isn't configured, the URL is bad, the same URL is
// already in flight, or the manager is destroyed first. A caller that counts answers must allow
// for this, as updateDesignCollection does. Otherwise it runs once, with status 0 if no HTTP
// answer came.
void GXTemplatesManager::makeAWSRequest(const QString& path, bool useCache, bool aiBranch, RequestCompletion completion)
{
    if (!storageReady())
        return;
    const GXGalleryStorageSettings s = settings();
    const QString urlString = s.bucketBaseUrl(aiBranch).toString(QUrl::FullyEncoded) + path;
    const QUrl url(urlString, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        qCWarning(lcGallery).noquote() << "Error: bad URL for" << path;
        return;
    }
    const QString key = url.toString(QUrl::FullyEncoded);
    if (m_requestCache.contains(key))
        return;
    // Entered before signing, because the signer may first have to fetch the key; a second call
    // for the same URL during that wait is dropped as well.
    m_requestCache.insert(key);
    qCDebug(lcGallery).noquote() << "Request -" << url.path(QUrl::FullyEncoded) + (url.hasQuery() ? "?" + url.query() : QString());

    QPointer<GXTemplatesManager> self(this);
    const int timeout = s.transferTimeoutSeconds * 1000;
    const std::optional<QSslConfiguration> ssl = storageSslConfiguration(s);
    signerWithCredentialsProvider()->signRequest(StorageRequest(url), [self, key, path, completion, useCache, timeout, ssl](
                                                                           std::optional<StorageRequest> signedRequest) {
        if (!self)
            return;
        if (!signedRequest) {
            // The key could not be had: the request fails and its URL may
            // be asked again.
            self->removeRequestFromCache(key);
            completion(0, QByteArray(), QVariantMap());
            return;
        }
        QNetworkRequest request = signedRequest->toNetworkRequest();
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             useCache ? QNetworkRequest::PreferNetwork : QNetworkRequest::AlwaysNetwork);
        request.setTransferTimeout(timeout);
        if (ssl)
            request.setSslConfiguration(*ssl);
        QNetworkReply* reply = self->network().get(request);
        // The limit is 33554432 bytes. An announced size above it stops the transfer early; where
        // the size is unknown, total is -1 and only the received count can trip it. abort() still
        // leads to finished, with an error set, so the normal failure path cleans up.
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
            if (received > kMaximumStorageAnswerBytes || total > kMaximumStorageAnswerBytes)
                reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, self, [self, reply, key, path, completion] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Both tests are needed: a timeout or abort can follow a 200 status, and an unfollowed
            // redirect is not an error to Qt.
            const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
            const QByteArray body = reply->readAll();
            QVariantMap headers;
            // HTTP header names are case-insensitive, so they are lowercased to give lookups such
            // as "last-modified" one spelling.
            for (const QNetworkReply::RawHeaderPair& h : reply->rawHeaderPairs())
                headers.insert(QString::fromLatin1(h.first).toLower(), QString::fromLatin1(h.second));
            if (!ok) {
                if (status)
                    qCWarning(lcGallery).noquote() << "Error downloading resource -" << path << "status" << status
                                                   << catalogueStorageErrorCode(body);
                else
                    qCWarning(lcGallery).noquote() << "Error downloading resource -" << path << reply->errorString();
            }
            // The status is passed on unchanged, but a failed request loses its body. A transfer
            // aborted after a 200 therefore arrives as status 200 with an empty body, which is why
            // callers test the body and not just the status.
            completion(ok ? status : (status ? status : 0), ok ? body : QByteArray(), headers);
            // The URL is released after the completion has run, so asking for the same URL from
            // inside the completion is dropped as a duplicate. The completion may also have
            // destroyed the manager, hence the test.
            if (self)
                self->removeRequestFromCache(key);
        });
    });
}

// ---- Listings -------------------------------------------------------------------

void GXTemplatesManager::startBucketListing(bool aiBranch, std::shared_ptr<QSet<QString>> removalCandidates)
{
    QPointer<GXTemplatesManager> self(this);
    makeAWSRequest(kListingQuery, true, aiBranch,
                   [self, aiBranch, removalCandidates](int status, const QByteArray& body, const QVariantMap&) {
                       if (self)
                           self->handleListing(aiBranch, status, body, removalCandidates);
                   });
}

// nullopt means the listing could not be read, an empty list that it names no usable folder.
// handleListing depends on the difference: only a readable listing may lead to sets being removed.
std::optional<QStringList> GXTemplatesManager::setFoldersFromListing(const QByteArray& body, bool aiBranch)
{
    if (body.isEmpty())
        return std::nullopt;
    const Result<QVariantMap> listing = XMLReader::dictionaryForXMLData(body);
    if (!listing || !listing->contains(QStringLiteral("ListBucketResult")))
        return std::nullopt;
    QStringList folders;
    for (const QString& prefix : catalogueListingPrefixes(*listing)) {
        // "Name/" becomes "Name". A prefix without the trailing slash becomes an empty string and
        // is left to the folder check.
        const QString folder = prefix.endsWith(QLatin1Char('/')) ? prefix.chopped(1) : QString();
        if (!GXTemplateIdentifiers::isPlainSetFolder(folder)
            || GXTemplateIdentifiers::hasAISuffix(folder) != aiBranch) {
            qCWarning(lcGallery).noquote() << "Listing prefix skipped, not a set folder:" << prefix.left(80);
            continue;
        }
        folders.append(folder);
    }
    return folders;
}

std::optional<QVariantMap> GXTemplatesManager::jsonObjectFromData(const QByteArray& body)
{
    return catalogueJsonObject(body);
}

void GXTemplatesManager::handleListing(bool aiBranch, int status, const QByteArray& body,
                                       const std::shared_ptr<QSet<QString>>& candidates)
{
    const std::optional<QStringList> folders = setFoldersFromListing(body, aiBranch);
    // Returns before the candidates are touched, so a failed listing removes no set. Dropping the
    // signer makes the next request build a new one.
    if (status < 200 || status > 299 || !folders) {
        qCWarning(lcGallery).noquote() << "Error getting the list of Sets - status" << status;
        updateCredentialsProvider();
        return;
    }
    QStringList newSets;
    for (const QString& folder : *folders) {
        const QString setId = GXTemplateIdentifiers::folder2setID(folder);
        // A known set that is still listed stops being a candidate for removal. Unknown ones are
        // queued up to the limit: of eight new folders, the first five are requested now. The
        // duplicate test covers folders that map to the same id.
        if (hasSet(setId))
            candidates->remove(setId);
        else if (newSets.size() < kNewSetsPerListing && !newSets.contains(setId))
            newSets.append(setId);
    }
    // Works on a copy, because the loop removes entries from the set itself.
    const QList<QString> remaining = candidates->values();
    for (const QString& setId : remaining) {
        // The candidates may be shared with the other branch's listing. This listing says nothing
        // about that branch's sets, so they stay in for the other one to judge.
        if (GXTemplateIdentifiers::hasAISuffix(setId) != aiBranch)
            continue;
        candidates->remove(setId);
        qCInfo(lcGallery).noquote() << "removing set" << setId;
        removeSet(setId);
    }
    qCInfo(lcGallery).noquote() << "Get theSetsIds -" << newSets.join(QLatin1String(", "));
    if (!newSets.isEmpty())
        getPropertyForSetArray(newSets);
}

void GXTemplatesManager::getPropertyForSetArray(const QStringList& setIds)
{
    for (const QString& setId : setIds) {
        const QString folder = GXTemplateIdentifiers::setID2Folder(setId);
        if (folder.isEmpty())
            continue;
        QPointer<GXTemplatesManager> self(this);
        makeAWSRequest(GXTemplateIdentifiers::storageObjectPath(folder, QStringLiteral("Design.json")), false, GXTemplateIdentifiers::hasAISuffix(setId),
                       [self, setId](int status, const QByteArray& body, const QVariantMap& headers) {
                           if (!self)
                               return;
                           if (body.isEmpty()) {
                               qCWarning(lcGallery).noquote() << "Error downloading json info for" << setId << "status"
                                                              << status;
                               return;
                           }
                           self->acceptManifest(setId, body, headers);
                       });
    }
}

void GXTemplatesManager::acceptManifest(const QString& setId, const QByteArray& body, const QVariantMap& headers)
{
    std::optional<QVariantMap> manifest = catalogueJsonObject(body);
    if (!manifest) {
        qCWarning(lcGallery).noquote() << "Error parsing json info for" << setId;
        return;
    }
    // Added before the check so that manifestProblem sees the date too. It replaces any "date" in
    // the manifest itself and is 0 without a readable header.
    manifest->insert(QStringLiteral("date"), catalogueLastModifiedInSeconds(headers));
    if (const QString problem = manifestProblem(*manifest); !problem.isEmpty()) {
        qCWarning(lcGallery).noquote() << "Error in json info for" << setId << "-" << problem;
        return;
    }
    if (!validateSet(*manifest))
        return;
    // The order matters: saving takes only the id, so the properties must already have been
    // updated.
    updateSetProperties(*manifest, setId);
    savePropertiesForSetId(setId);
    // A manifest that brings its own tags saves the second request. Otherwise the tags may still
    // be under way when the delegate is told below.
    if (!manifest->contains(QStringLiteral("tags")))
        loadSearchTagsForSetId(setId);
    qCInfo(lcGallery).noquote() << "Set Validated -" << setId;
    if (m_delegate)
        m_delegate->theSetIDsUpdatedById(setId);
}

void GXTemplatesManager::loadSearchTagsForSetId(const QString& setId)
{
    const QString folder = GXTemplateIdentifiers::setID2Folder(setId);
    if (folder.isEmpty() || !storageReady())
        return;
    QPointer<GXTemplatesManager> self(this);
    makeAWSRequest(GXTemplateIdentifiers::storageObjectPath(folder, QStringLiteral("metadata_tags.json")), false, GXTemplateIdentifiers::hasAISuffix(setId),
                   [self, setId](int status, const QByteArray& body, const QVariantMap&) {
                       if (!self)
                           return;
                       if (body.isEmpty()) {
                           qCWarning(lcGallery).noquote() << "Error downloading metadata_tags for" << setId << "status"
                                                          << status;
                           return;
                       }
                       const std::optional<QVariantMap> tags = catalogueJsonObject(body);
                       if (!tags) {
                           qCWarning(lcGallery).noquote() << "Error parsing metadata_tags for" << setId;
                           return;
                       }
                       // The tags are wrapped under the key they have in a manifest, so the
                       // manifest check can judge them alone.
                       if (const QString problem = manifestProblem({{QStringLiteral("tags"), *tags}});
                           !problem.isEmpty()) {
                           qCWarning(lcGallery).noquote() << "Error in metadata_tags for" << setId << "-" << problem;
                           return;
                       }
                       self->updateSetProperties({{QStringLiteral("tags"), *tags}}, setId);
                       self->savePropertiesForSetId(setId);
                   });
}

// ---- Version refresh ----------------------------------------------------------------

void GXTemplatesManager::updateDesignCollection(std::function<void(const QStringList&)> completion)
{
    // State shared by all answers of one refresh. pending holds the cached sets still awaited and
    // decides when to finish; updated holds ids with a newer version; dates holds dates for sets
    // that had none.
    struct Refresh
    {
        QSet<QString> pending;
        QStringList updated;
        QHash<QString, qint64> dates;
        bool finished = false;
    };
    auto refresh = std::make_shared<Refresh>();
    const QHash<QString, QVariantMap> cached = cachedCollection();
    for (auto it = cached.cbegin(); it != cached.cend(); ++it)
        refresh->pending.insert(it.key());
    QPointer<GXTemplatesManager> self(this);
    const auto finish = [self, refresh, completion] {
        // finish can be reached twice: if answers fail at once during the loop below, the last one
        // calls it and the empty pending set then schedules it again. The flag keeps the
        // completion to one call.
        if (!self || refresh->finished)
            return;
        refresh->finished = true;
        for (const QString& setId : std::as_const(refresh->updated))
            if (GXWorkspace::removeSetFromCache(setId)) {
                self->clearPreviewCacheForSet(setId);
                self->forgetSet(setId);
            }
        // No set is in both collections, since an answer is either newer or supplies a date, so
        // this never writes to a set just forgotten above.
        for (auto d = refresh->dates.cbegin(); d != refresh->dates.cend(); ++d) {
            self->updateSetProperties({{QStringLiteral("date"), d.value()}}, d.key());
            self->savePropertiesForSetId(d.key());
        }
        qCInfo(lcGallery) << "Last one";
        completion(refresh->updated);
    };
    QStringList ids;
    {
        // The lock covers only the copying of the ids and is not held while requests are started.
        std::lock_guard lock(m_setsLock);
        ids = m_sets.keys();
    }
    // Only cached sets that are in the table will be answered.
    refresh->pending.intersect(QSet<QString>(ids.cbegin(), ids.cend()));
    const bool canAsk = storageReady();
    for (const QString& setId : std::as_const(ids)) {
        const QString folder = GXTemplateIdentifiers::setID2Folder(setId);
        const QString path = GXTemplateIdentifiers::storageObjectPath(folder, QStringLiteral("Design.json"));
        const bool aiBranch = GXTemplateIdentifiers::hasAISuffix(setId);
        const QString url = settings().bucketBaseUrl(aiBranch).toString(QUrl::FullyEncoded) + path;
        // makeAWSRequest would drop these requests without calling back, and an id left in pending
        // would keep the refresh from ever finishing.
        if (!canAsk || folder.isEmpty() || isRequestInCache(url)) {
            refresh->pending.remove(setId); // no answer will come for it
            continue;
        }
        const QVariantMap current = propertiesBySetId(setId);
        makeAWSRequest(path, false, aiBranch,
                       [refresh, finish, setId, current](int status, const QByteArray& body, const QVariantMap& headers) {
                           // Every set in the table is asked, but only cached ones are waited for.
                           // With A and B cached and C not, C's answer leaves pending at two and
                           // ends nothing; A leaves one, and B empties it and calls finish.
                           const bool wasPending = refresh->pending.remove(setId);
                           qCDebug(lcGallery).noquote() << "Checking" << setId << "-" << refresh->pending.size() << "left";
                           const std::optional<QVariantMap> fetched = body.isEmpty() ? std::nullopt : catalogueJsonObject(body);
                           if (body.isEmpty())
                               qCWarning(lcGallery).noquote() << "Error checking json info for" << setId << "status" << status;
                           else if (!fetched)
                               qCWarning(lcGallery).noquote() << "Error checking and parsing json info for" << setId;
                           else if (!manifestProblem(*fetched).isEmpty())
                               qCWarning(lcGallery).noquote() << "Error checking json info for" << setId << "-"
                                                              << manifestProblem(*fetched);
                           else if (validateSet(*fetched) && validateSet(current)) {
                               bool ok = false;
                               // A missing or non-numeric version counts as -1. A fetched 7
                               // against no stored version is thus an update, while two unreadable
                               // versions are equal and are not.
                               qint64 newer = fetched->value(QStringLiteral("version")).toLongLong(&ok);
                               if (!ok)
                                   newer = -1;
                               qint64 older = current.value(QStringLiteral("version")).toLongLong(&ok);
                               if (!ok)
                                   older = -1;
                               if (newer > older)
                                   refresh->updated.append(setId);
                               else if (!current.contains(QStringLiteral("date")))
                                   refresh->dates.insert(setId, catalogueLastModifiedInSeconds(headers));
                           }
                           if (wasPending && refresh->pending.isEmpty())
                               finish();
                       });
    }
    // Nothing is left to wait for, so finish runs from the event loop and the caller gets its
    // completion after this call has returned. Using this as context cancels it if the manager is
    // destroyed first.
    if (refresh->pending.isEmpty())
        QTimer::singleShot(0, this, finish);
}

void GXTemplatesManager::checkDesignCollectionVersionNumber(std::function<void(const std::optional<QString>&)> completion)
{
    // A version text fetched earlier is answered at once, so the completion may run before this
    // method returns.
    if (m_versionText) {
        completion(m_versionText);
        return;
    }
    if (m_firstLaunch || !storageReady()) {
        completion(std::nullopt);
        return;
    }
    QPointer<GXTemplatesManager> self(this);
    makeAWSRequest(QStringLiteral("version.txt"), false, false,
                   [self, completion](int status, const QByteArray& body, const QVariantMap&) {
                       // An empty body means the request failed, and more than 64 bytes is not
                       // taken as a version text. Nothing is stored in either case, so a later
                       // call asks again.
                       if (body.isEmpty() || body.size() > 64) {
                           qCWarning(lcGallery) << "version.txt download error - status" << status;
                           completion(std::nullopt);
                           return;
                       }
                       const QString text = QString::fromUtf8(body).trimmed();
                       if (self)
                           self->m_versionText = text;
                       completion(text);
                   });
}
