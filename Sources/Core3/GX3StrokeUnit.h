#pragma once

#include "Platform/Foundation/ModelProperty.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The strokes of a 2D style: an ordered list of rings around the content,
// innermost first. Each stroke is a description (a dictionary with "color",
// "width" and "strokeStyle"); its width is stored divided by the effect
// scale factor, so that the rings grow with the layer.
//
// Holds the list, the widths and their scaling, which the layer's extents
// and document resize need; it draws no strokes and has no archive.
class GX3StrokeUnit : public QObject
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3StrokeUnit)
    // Stores and invalidates only when the value changes.
    GX_PROPERTY(bool, isStroke, isStroke, setIsStroke, false, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY_CUSTOM(QVariantList, strokeList, strokeList, setStrokeList, QVariantList(), QString(),
                       ModelProperty::InvalidatesCache)
    Q_PROPERTY(double fullWidth READ fullWidth NOTIFY fullWidthChanged)
    GX_PROPERTY_CUSTOM(double, scaleFactor, scaleFactor, setScaleFactor, 1.0, QString(), ModelProperty::NoFlags)
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)

public:
    // Keys of a stroke description.
    static inline const QString key_color = QStringLiteral("color");
    static inline const QString key_width = QStringLiteral("width");
    static inline const QString key_strokeStyle = QStringLiteral("strokeStyle");

    // Off, one black stroke of width 1, effect scale factor 1, cache invalid.
    explicit GX3StrokeUnit(QObject* parent = nullptr);
    ~GX3StrokeUnit() override;

    QVariantList strokeList() const { return m_strokeList; }
    // Nothing when the list is equal; otherwise stores and invalidates.
    void setStrokeList(const QVariantList& list);
    qsizetype countStroke() const { return m_strokeList.size(); }
    QVariantMap strokeAtIndex(qsizetype index) const;
    void addStroke(const QVariantMap& stroke);

    // The shown width: the stored width times the effect scale factor (0
    // for a stroke without a width or an index outside the list).
    double widthStrokeForIndex(qsizetype index) const;
    // Stores the width divided by the factor and invalidates; an index
    // outside the list is ignored.
    void setWidthStroke(double width, qsizetype index);
    // The sum of the shown widths, whether the strokes are on or not.
    double fullWidth() const;
    // Every stroke's width times a factor.
    void allParametresScale(double factor);

    double scaleFactor() const { return m_scaleFactor; }
    void setScaleFactor(double factor);

    // A description with only a colour and a width.
    static QVariantMap strokeWithColor(const QColor& color, double width);
    // Opaque black of width 1 / f.
    static QVariantMap defaultStrokeDesc1(double factor);

    bool cacheValid() const { return m_cacheValid; }
    // Emits cacheValidChanged only when the value changes.
    void setCacheValid(bool valid);
    void setCacheInvalidate() { setCacheValid(false); }

signals:
    void fullWidthChanged();
    void cacheValidChanged(bool cacheValid);

private:
    void emitListChanged();

    bool m_cacheValid = false;
};
