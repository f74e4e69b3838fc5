#pragma once

#include "Platform/Graphics/Image.h"
#include "Sources/Foundation/GXBezierPathArray.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

// Content sources log here.
Q_DECLARE_LOGGING_CATEGORY(lcDataSource)

// Posted on the default notification centre, with the source as sender, every
// time a content source's content changes (after its cacheValid went false).
inline const QString GX3DataSourceChangedNotificationName = QStringLiteral("GX3DataSourceChangedNotificationName");

// What kind of content a source holds; written into its archive so that the
// layer archive can choose the class when reading.
enum GX3SourceType : qint32 {
    GX3SourceTypeText = 0,
    GX3SourceTypeShape = 1,
    GX3SourceTypeImage = 2,
    GX3SourceTypePath = 3, // plain path and pen path
};

// The content of one layer before any envelope warp, style or post effect:
// handed out as outlines or, for pictures, as an image, cached until the
// content changes.
//
// Used directly for plain-path content: an outline imported or edited as a
// whole and stored as one path. Subclasses: GX3TextDataSource,
// GX3ImageDataSource, GX3PenDataSource and, below it, GX3ShapeDataSource.
//
// Cache protocol: cacheValid goes false only through setCacheValid(false)
// (observable); the three cache readers (bezierPathArray,
// bezierPathArrayForSize, image) refill the cache and set the flag back
// directly, without a change signal, so observers hear of every
// invalidation but never of a refill.
//
// Outlines are handed out as shared, read-only arrays: a caller that wants to
// warp or scale them works on a copy(), so the cache is never changed behind
// the source's back and a background reader keeps its array alive even when
// the main thread replaces the cache.
class GX3DataSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)
    Q_PROPERTY(bool allowTranformation READ allowTranformation WRITE setAllowTranformation)
    // What kind of content a source is never changes: its class decides.
    Q_PROPERTY(int sourceType READ sourceType CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty)
    Q_PROPERTY(bool isImageSource READ isImageSource CONSTANT)
    Q_PROPERTY(bool isTextSource READ isTextSource CONSTANT)
    Q_PROPERTY(bool isPlaceholderForBezierPath READ isPlaceholderForBezierPath)
    Q_PROPERTY(double param1 READ param1 WRITE setParam1 NOTIFY param1Changed)
    Q_PROPERTY(double param2 READ param2 WRITE setParam2 NOTIFY param2Changed)
    Q_PROPERTY(bool isParam1Enabled READ isParam1Enabled NOTIFY param1Changed)
    Q_PROPERTY(bool isParam2Enabled READ isParam2Enabled NOTIFY param2Changed)

public:
    // Archive keys of the base dictionary.
    static inline const QString key_layerSourceType = QStringLiteral("layer source type");
    static inline const QString key_allowTransformation = QStringLiteral("allow transformation");
    static inline const QString key_isBezierPathPlaceholder = QStringLiteral("isBezierPathPlaceholder");
    static inline const QString key_path = QStringLiteral("path");

    // The version handed to deserialize() by fromDictionary(): the first
    // format whose member archives all sources understand.
    static constexpr double kDictionaryReadVersion = 527.0;

    // Outlines produced without a requested size are made at this size.
    static constexpr double kNaturalSize = 128.0;

    // A fresh source: no cached outline, cache invalid, cache size zero,
    // transformations allowed.
    explicit GX3DataSource(QObject* parent = nullptr);
    // A plain-path placeholder holding the given outlines (may be null). The
    // array is handed out unchanged by both outline readers whatever size is
    // asked for; scaling to the layer is the data provider's business.
    explicit GX3DataSource(std::shared_ptr<const GXBezierPathArray> bezierPathArray, QObject* parent = nullptr);
    explicit GX3DataSource(GXBezierPathArray bezierPathArray, QObject* parent = nullptr);
    ~GX3DataSource() override;

    // A new source of class T read from an archive dictionary with the
    // version kDictionaryReadVersion; null when deserialize() refuses it.
    template <class T = GX3DataSource>
    static std::shared_ptr<T> fromDictionary(const QVariantMap& dictionary)
    {
        auto source = std::make_shared<T>();
        if (!source->deserialize(dictionary, kDictionaryReadVersion))
            return nullptr;
        return source;
    }

    virtual bool isPlaceholderForBezierPath() const;
    virtual qint32 sourceType() const;
    virtual bool isEmpty() const;

    bool cacheValid() const { return m_cacheValid.load(); }
    // Emits cacheValidChanged only when the value changes.
    void setCacheValid(bool valid);
    // setCacheValid(false), then posts GX3DataSourceChangedNotificationName
    // with this source as sender.
    virtual void setCacheInvalidate();

    virtual bool isImageSource() const;
    virtual bool isTextSource() const;

    // Refills the cache for the current content (at cacheSize() where the
    // subclass uses a size). The base keeps the stored path as the outline.
    virtual void updateCache();
    // Whether updateCache() makes other outlines for another cacheSize();
    // when not, bezierPathArrayForSize() serves any size from the cache.
    virtual bool outlinesFollowCacheSize() const { return true; }

    // Shape parameters; only the shape source gives them meaning.
    virtual double param1() const;
    virtual double param2() const;
    virtual void setParam1(double value);
    virtual void setParam2(double value);
    virtual bool isParam1Enabled() const;
    virtual bool isParam2Enabled() const;

    // Ratio of a one-line "Qj" outline height to the content's outline
    // height; 1 for content that is not text.
    virtual float oneStringHeightAspect();
    virtual float oneStringHeightAspectOldVersion();

    // Cached outlines at the natural size (128 x 128); null for a picture
    // source or when the content gives none.
    std::shared_ptr<const GXBezierPathArray> bezierPathArray();
    // Cached outlines for a size; regenerated when the size differs from the
    // last one (exact comparison) or the cache is invalid. Null for a picture
    // source.
    std::shared_ptr<const GXBezierPathArray> bezierPathArrayForSize(const QSizeF& size);
    // The cached picture; a null Image for a source that is not a picture.
    Image image();

    // The size the outlines were last produced for.
    QSizeF cacheSize() const;

    virtual QVariantMap serialize() const;
    // Keyed-archive data of the union of the cached outlines; empty when
    // there is no union path.
    QByteArray bezierPathData() const;
    // Reads the base keys; false (with one warning) when there is no "path"
    // (a plain source needs it) or a value has the wrong type. A "path" whose
    // data does not unarchive into a path gives an empty outline array.
    virtual bool deserialize(const QVariantMap& dictionary, double buildVersion);

    bool allowTranformation() const { return m_allowTranformation; }
    void setAllowTranformation(bool allow) { m_allowTranformation = allow; }

signals:
    void cacheValidChanged(bool cacheValid);
    void param1Changed();
    void param2Changed();

protected:
    // What deserialize() reads of the base keys, for subclasses whose own
    // reading does not depend on "path": false (logged) only for a value of
    // the wrong type; `foundPath` says whether "path" was there.
    bool deserializeBaseKeys(const QVariantMap& dictionary, bool& foundPath);

    // The cached outlines as they stand, without refilling.
    std::shared_ptr<const GXBezierPathArray> cachedBezierPathArray() const;
    void setCachedBezierPathArray(std::shared_ptr<const GXBezierPathArray> array);
    void setCachedImage(const Image& image);
    void setPlaceholderForBezierPath(bool placeholder) { m_isPlaceholderForBezierPath = placeholder; }

    // Serialises cache refills (updateCache) and the content they read:
    // the data provider's background render reaches the readers from
    // another thread. Recursive so that a subclass's updateCache may call
    // the readers. Never held while a signal or notification goes out.
    std::recursive_mutex& cacheMutex() const { return m_cacheMutex; }

private:
    bool m_isPlaceholderForBezierPath = false;
    std::atomic<bool> m_cacheValid{false};
    std::shared_ptr<const GXBezierPathArray> m_bezierPathArrayCache;
    QSizeF m_cacheSize{0.0, 0.0};
    Image m_imageCache;
    bool m_allowTranformation = true;
    mutable std::recursive_mutex m_cacheMutex;
};
