#pragma once

#include "Sources/Core3/Gallery/AWSSignatureV4Signer.h"
#include "Sources/Core3/Gallery/GXGalleryStorageSettings.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// One design of the catalogue: (set identifier, design identifier).
struct GXTemplateItem
{
    QString setId;
    QString designId;

    static GXTemplateItem templateItemWithSetId(const QString& setId, const QString& designId)
    {
        return {setId, designId};
    }
    bool isEqualTo(const GXTemplateItem& other) const { return setId == other.setId && designId == other.designId; }
};

// An error of the catalogue (domain "com.morvanelabs.Glyphex4"):
// 1 the set has no entry, 2 the archive cannot be unpacked, 3 the archive
// cannot be put into the cache, 4 the transfer failed or timed out.
struct GXTemplatesError
{
    enum Code { NoSetEntry = 1, Unpacking = 2, Copying = 3, Transfer = 4 };
    int code = 0;
    QString description;
    static QString domain() { return QStringLiteral("com.morvanelabs.Glyphex4"); }
};

// What the gallery hears from the catalogue; every call arrives on the main
// thread.
class GXTemplatesManagerDelegate
{
public:
    virtual ~GXTemplatesManagerDelegate() = default;
    virtual void theSetIDsUpdatedById(const QString& setId) = 0;
    virtual void designPreviewUpdated(const QString& designId, const QString& setId, const QImage& preview) = 0;
    virtual void designAnimationUpdated(const QString& designId, const QString& setId, const QString& path) = 0;
    // 0 when a download starts, -1 while an archive already in the cache is
    // unpacked, otherwise the fraction written.
    virtual void designLoading(const QString& designId, const QString& setId, float process) = 0;
    virtual void designIsLoaded(const QString& designId, const QString& setId, const QString& path,
                                const std::optional<GXTemplatesError>& error) = 0;
};

// The design-set catalogue: the sets shipped in the bundle, those in the
// download cache ("DesignsV4" in the container) and those listed in the
// cloud storage, merged into one table of set property dictionaries.
//
// Main thread: every request starts and every completion arrives there;
// archives unpack on a worker. The set table has its own lock, taken for
// every read and write of it and never held while a file is written.
//
// Without storage settings (GXGalleryStorageSettings) the catalogue lists
// the bundle and cache sets, logs once that the cloud catalogue is not
// configured, and sends nothing.
class GXTemplatesManager : public QObject
{
    Q_OBJECT

public:
    explicit GXTemplatesManager(QObject* parent = nullptr);
    ~GXTemplatesManager() override;

    // The process-wide catalogue, made on first use.
    static GXTemplatesManager& sharedManager();
    // The process-wide catalogue when it has been made, else null (the
    // application's quit asks it to stop without making one).
    static GXTemplatesManager* existingSharedManager();

    // ---- Tests and tools ----
    // Pins the storage settings; otherwise each request reads them afresh.
    void setStorageSettings(const GXGalleryStorageSettings& settings);
    void setSslConfiguration(const QSslConfiguration& configuration);
    void setLanguageCode(const QString& languageCode) { m_languageCode = languageCode; }
    void setKeyRetryBaseMilliseconds(int milliseconds) { m_keyRetryBaseMilliseconds = milliseconds; }

    // ---- The catalogue (sets, order, search) ----
    QStringList theSetIDs();
    QStringList orderSetIds(const QStringList& setIds) const;
    QVariantMap propertiesBySetId(const QString& setId) const;
    QVariantMap cachedPropertiesBySetId(const QString& setId) const { return propertiesBySetId(setId); }
    bool hasSet(const QString& setId) const;
    QString titleBySetId(const QString& setId) const;
    QString titleByDesignId(const QString& designId, const QString& setId) const;
    QStringList itemsForSetID(const QString& setId) const;
    int designState(const QString& designId, const QString& setId) const;
    bool isSetAvailable(const QString& setId) const;
    // A set's dictionary holds a "title", and that title is a text.
    static bool validateSet(const QVariantMap& set);
    // What is wrong with the types of a set's dictionary (a manifest, a
    // stored "Design.plist", the search tags), naming the key; empty when
    // every value the catalogue reads has its kind: texts for "title", a
    // design's "title" and the entries of "items", "sizes" and "Animation",
    // whole numbers (or their text) for "version", "date", "ai" and
    // "ai_styles", and the dictionaries and lists of the rest. Other keys are
    // not read and not checked. A dictionary with a problem is not taken.
    static QString manifestProblem(const QVariantMap& set);
    QString pathToDesign(const QString& designId, const QString& setId) const;
    void updateSetProperties(const QVariantMap& properties, const QString& setId);
    void savePropertiesForSetId(const QString& setId);
    void removeSet(const QString& setId);
    bool isSetRelevantToString(const QString& setId, const QString& searchText) const;
    bool isDesignIDInSetRelevantToString(const QString& designId, const QString& setId,
                                         const QString& searchText) const;
    // Whether a cloud listing can bring more sets: only with the storage
    // configured. Without it the shipped and downloaded sets are all there is.
    bool canListStorageSets() const;

    int orderingMode() const { return m_orderingMode; }
    void setOrderingMode(int mode) { m_orderingMode = mode; }
    bool firstLaunch() const { return m_firstLaunch; }
    void setFirstLaunch(bool firstLaunch) { m_firstLaunch = firstLaunch; }
    GXTemplatesManagerDelegate* delegate() const { return m_delegate; }
    void setDelegate(GXTemplatesManagerDelegate* delegate) { m_delegate = delegate; }

    // ---- The cloud refresh ----
    using RequestCompletion = std::function<void(int status, const QByteArray& body, const QVariantMap& headers)>;
    // Signed GET of the bucket's base address + path. The completion gets
    // the HTTP status (0: no answer) and, for a 2xx answer only, the body;
    // a request already in flight is dropped without a call.
    void makeAWSRequest(const QString& path, bool useCache, bool aiBranch, RequestCompletion completion);
    bool isRequestInCache(const QString& url) const;
    void getPropertyForSetArray(const QStringList& setIds);
    void loadSearchTagsForSetId(const QString& setId);
    void updateDesignCollection(std::function<void(const QStringList&)> completion);
    void checkDesignCollectionVersionNumber(std::function<void(const std::optional<QString>&)> completion);
    int requestsInFlight() const;

    // ---- Previews and downloads ----
    QImage previewByDesignId(const QString& designId, const QString& setId, const QString& fileName = QStringLiteral("Preview"),
                             bool useCache = true);
    QString animationByDesignId(const QString& designId, const QString& setId);
    void clearPreviewCacheForSet(const QString& setId);
    bool hasAnimationDesignID(const QString& designId, const QString& setId, std::optional<GXTemplatesError>* error) const;
    bool isSetAI(const QString& setId, std::optional<GXTemplatesError>* error) const;
    int getStyleCountOfSetAI(const QString& setId, std::optional<GXTemplatesError>* error) const;
    void downloadDesign(const QString& designId, const QString& setId);
    void downloadSet(const QString& setId);
    // Aborts every running transfer; their partial files are removed and
    // their designs reported as failed (code 4).
    void cancelAllDownloads();

    // ---- Readers of the storage's answers ----
    // The set folders a listing names for the bucket, in listing order: only
    // prefixes that are one plain folder name and "/", and of that bucket
    // ("_AI" for the AI bucket); the rest are skipped with a log line.
    // Nothing for an answer that is not a listing.
    static std::optional<QStringList> setFoldersFromListing(const QByteArray& body, bool aiBranch);
    // A JSON object (manifest, search tags); nothing for anything else.
    static std::optional<QVariantMap> jsonObjectFromData(const QByteArray& body);

    // The shared signer: made on demand, dropped after a failed listing.
    std::shared_ptr<AWSSignatureV4Signer> signerWithCredentialsProvider();
    void updateCredentialsProvider();

private:
    struct DownloadJob;

    void loadLocalSets();
    // The set's properties; empty, with `error` set to "no such set", when
    // the catalogue has none.
    QVariantMap knownSet(const QString& setId, std::optional<GXTemplatesError>* error) const;
    QHash<QString, QVariantMap> cachedCollection() const;
    void startBucketListing(bool aiBranch, std::shared_ptr<QSet<QString>> removalCandidates);
    void handleListing(bool aiBranch, int status, const QByteArray& body, const std::shared_ptr<QSet<QString>>& candidates);
    void acceptManifest(const QString& setId, const QByteArray& body, const QVariantMap& headers);
    QNetworkAccessManager& network();
    GXGalleryStorageSettings settings() const;
    // The TLS configuration of a storage request: the one set for tests,
    // else the system's with the settings' trusted certificates added.
    std::optional<QSslConfiguration> storageSslConfiguration(const GXGalleryStorageSettings& settings) const;
    bool storageReady();
    void removeRequestFromCache(const QString& url);
    void downloadProcessDesign(const QString& designId, const QString& setId);
    void finishDownload(const QString& url, const QString& designId, const QString& setId, const QString& partialPath,
                        const std::optional<GXTemplatesError>& error);
    void unpackInBackground(const QString& archivePath, const QString& designId, const QString& setId,
                            bool deleteOnFailure);

    // A set's search tags as lists, made on the first search and dropped
    // when the set changes; language -> design -> tags.
    using SearchTags = QHash<QString, QHash<QString, QStringList>>;
    std::shared_ptr<const SearchTags> searchTagsOf(const QString& setId) const;
    QStringList searchWords(const QString& searchText) const;
    void forgetSet(const QString& setId);

    mutable std::recursive_mutex m_setsLock;
    QHash<QString, QVariantMap> m_sets;
    mutable QHash<QString, std::shared_ptr<const SearchTags>> m_searchTags;
    mutable QString m_lastSearchText;
    mutable QStringList m_lastSearchWords;
    bool m_setsLoaded = false;
    QStringList m_cachedSetIds;

    int m_orderingMode = 1;
    bool m_firstLaunch = false;
    GXTemplatesManagerDelegate* m_delegate = nullptr;
    QString m_languageCode;

    QSet<QString> m_requestCache;
    QHash<QString, QImage> m_previewRegistry;
    std::optional<QString> m_versionText;

    std::optional<GXGalleryStorageSettings> m_pinnedSettings;
    std::optional<QSslConfiguration> m_sslConfiguration;
    QNetworkAccessManager* m_network = nullptr;
    std::shared_ptr<AWSSignatureV4Signer> m_signer;
    QByteArray m_keptKeyFileBody; // in memory only: it deciphers to the storage secret
    int m_keyRetryBaseMilliseconds = 1000;
    QHash<QString, QPointer<QNetworkReply>> m_downloads;
};
