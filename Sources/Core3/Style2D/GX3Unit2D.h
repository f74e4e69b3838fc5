#pragma once

#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/ModelProperty.h"
#include "Sources/Core3/GX3Unit.h"

#include <QRectF>
#include <QStringList>

#include <memory>

class GX3DataProvider2D;
class QPainter;

// The base of the 2D style's units (fills, strokes, shadows, glow, mask,
// picture spray). Adds the layer's data provider, the effect scale factor
// (lengths that grow with the layer are multiplied by it when the unit
// renders) and the generic archive of the declared properties.
//
// A subclass declares its parameters with GX_PROPERTY under GX_MODEL_OBJECT
// and answers its table from unitProperties(); properties declared Archived
// are written and read under their archive keys with no code of their own.
class GX3Unit2D : public GX3Unit
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3Unit2D)
    GX_PROPERTY_CUSTOM(double, scaleFactor, scaleFactor, setScaleFactor, 1.0, QString(), ModelProperty::NoFlags)

public:
    static inline const QString key_effectScaleFactor = QStringLiteral("effect scale factor");

    Q_INVOKABLE explicit GX3Unit2D(QObject* parent = nullptr);
    ~GX3Unit2D() override;

    // The declarations of the unit's own class.
    virtual const ModelProperty::Table& unitProperties() const { return modelProperties(); }

    // Plain accessors: the base does not invalidate; units whose cached
    // values follow the factor override the setter.
    double scaleFactor() const { return m_scaleFactor; }
    virtual void setScaleFactor(double factor);

    // The layer's provider; a different one is kept and clears the flag
    // without notice (the style invalidates itself anyway).
    GX3DataProvider2D* dataProvider() const { return m_dataProvider.get(); }
    void assignDataProvider(std::shared_ptr<GX3DataProvider2D> provider);

    // The area the effect covers for content in `rect`; the base covers the
    // content only.
    virtual QRectF extentBound(const QRectF& rect) const { return rect; }

    // The names of the properties archived generically: the declared
    // properties marked Archived, in declaration order.
    virtual QStringList archiveKeys() const;
    // The values of the named properties, each under entry i of `mapKeys`
    // when there is one, else under its name; properties without a value
    // are left out and a later name replaces an earlier one's entry.
    QVariantMap serializeKeys(const QStringList& names, const QStringList& mapKeys = {}) const;

    // {"unit name", "effect scale factor", the archived properties}; only
    // the name while the factor is not a number.
    QVariantMap serialize() const override;
    // The archived properties present go through their setters; a value of
    // the wrong kind refuses the whole archive (logged) before anything
    // changes. A missing or NaN factor reads as 1.
    bool deserialize(const QVariantMap& dict, double buildVersion) override;

    // Set by readers of archives older than build 690 whose scales convert
    // once against the factor at the first render; cleared after that.
    bool scaleFactorNeedsSetup() const { return m_scaleFactorNeedsSetup; }
    void setScaleFactorNeedsSetup(bool needsSetup) { m_scaleFactorNeedsSetup = needsSetup; }

protected:
    // True (logged, naming the unit and the key) when one of the keys holds
    // something other than a number that is finite in single precision, the
    // precision of the units' archived numbers; readers refuse such an
    // archive before anything changes. Missing keys are fine. A value a
    // reader computes from archived numbers (a scale folded with the factor)
    // is checked with PropertyListValues::isFiniteAs before it is stored.
    bool hasUnreadableNumber(const QVariantMap& dict, const QStringList& keys) const;
    // The same for keys whose value must be a string.
    bool hasUnreadableString(const QVariantMap& dict, const QStringList& keys) const;
    // The factor `deserialize` takes from the archive: its "effect scale
    // factor", 1 when missing or NaN. For readers that check what a factor
    // does to their values before anything changes.
    static double archivedScaleFactor(const QVariantMap& dict);
    // Logs that the archive is refused for what `key` holds; false.
    bool refuseArchive(const QString& key) const;

    // A length as stored: divided by the factor, so that it grows with the
    // layer. Kept as given while the factor is 0 or not a number.
    double unscaled(double length) const;
    // The extents rule of every blurred effect: the rectangle grown by what
    // the engine's Gaussian blur of `radius` adds to an opaque rectangle of
    // the same size (half the added width and height on each side). Measured
    // on the engine itself, so bounds always hold what its filters draw.
    static QRectF grownByBlur(const QRectF& rect, double radius);

    // A pending scale conversion is not in the archive: the copy takes it
    // over, and the factor when it is not a number (then not archived).
    void carryOverTo(GX3Unit& copy) const override;

    // Drawings some units keep between renders.
    CIImage m_cache;
    float m_cacheScale = 0.0f;
    QRectF m_cacheRect;

private:
    std::shared_ptr<GX3DataProvider2D> m_dataProvider;
    bool m_scaleFactorNeedsSetup = false;
};
