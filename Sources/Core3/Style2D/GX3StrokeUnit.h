#pragma once

#include "Platform/Foundation/KeyValue.h"
#include "Sources/Core3/Style2D/GX3Unit2D.h"

#include <QColor>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <vector>

class BezierPath;
class GX3StrokeUnit;
class QPainter;

// One field of every stroke of a stroke unit, reached by the stroke's index
// as a key: "strokeWidth.1" and "strokeColor.1" from the unit, which is
// how inspectors bind their controls to one stroke. An index outside the
// list reads as nothing, and a write to it is ignored.
class GX3StrokeFieldByIndex : public QObject, public KeyValueContainer
{
    Q_OBJECT

public:
    enum class Field { Width, Color };

    GX3StrokeFieldByIndex(GX3StrokeUnit* unit, Field field);

    QVariant valueForContainerKey(const QString& key) const override;
    void setValueForContainerKey(const QString& key, const QVariant& value) override;
    // Any change of the list or of the factor may change the value.
    QMetaObject::Connection observeContainerKey(const QString& key, QObject* context,
                                                std::function<void()> changed) override;

private:
    GX3StrokeUnit* m_unit;
    Field m_field;
};

// The strokes of a 2D style: an ordered list of rings around the content,
// the first closest to it and each following one around the previous ones.
// Each stroke is a description: "color", "width" (stored divided by the
// effect scale factor, so the rings grow with the layer) and "strokeStyle"
// (0 solid, 1 dashes, 2 dots, 3 dash-dot; the dashes show in vector
// drawing only).
//
// Rendered for the screen and raster export with the stroke filter, one
// ring per stroke, outermost first and widest (it spans the widths of all
// strokes); drawn for vector export as the outline stroked with the same
// cumulative widths, outermost first.
//
// Every list change goes through a method that invalidates; the selected
// index changes silently. Indices outside the list are ignored by writers
// and read as nothing by readers.
class GX3StrokeUnit : public GX3Unit2D
{
    Q_OBJECT
    GX_MODEL_OBJECT(GX3StrokeUnit)
    // Stores and invalidates only when the value changes.
    GX_PROPERTY(bool, isStroke, isStroke, setIsStroke, false, QString(), ModelProperty::InvalidatesCache)
    GX_PROPERTY_CUSTOM(QVariantList, strokeList, strokeList, setStrokeList, QVariantList(), QString(),
                       ModelProperty::InvalidatesCache)
    // The stroke the inspector edits; not archived, no invalidation.
    GX_PROPERTY(quint32, selectedStrokeIndex, selectedStrokeIndex, setSelectedStrokeIndex, 0, QString(),
                ModelProperty::NoFlags)
    // The reference diagonal of archives older than build 690: while it is
    // positive, each render derives the factor from the drawn rectangle.
    GX_PROPERTY(double, widthEtalon, widthEtalon, setWidthEtalon, -1.0, QString(), ModelProperty::NoFlags)
    Q_PROPERTY(double fullWidth READ fullWidth NOTIFY fullWidthChanged)
    Q_PROPERTY(QObject* strokeWidth READ strokeWidthByIndex CONSTANT)
    Q_PROPERTY(QObject* strokeColor READ strokeColorByIndex CONSTANT)

public:
    static inline const QString unitName = QStringLiteral("strokeUnit");
    static inline const QString key_isStroke = QStringLiteral("stroke");
    static inline const QString key_strokeList = QStringLiteral("Stroke List");
    // Read from archives older than build 690 only.
    static inline const QString key_oldWidthScale = QStringLiteral("stroke width scale");
    static inline const QString key_oldWidthEtalon = QStringLiteral("stroke width etalon");
    // Keys of a stroke description.
    static inline const QString key_color = QStringLiteral("color");
    static inline const QString key_width = QStringLiteral("width");
    static inline const QString key_strokeStyle = QStringLiteral("strokeStyle");

    // Line styles.
    static constexpr int kLineStyleCount = 4;

    // Off, one black stroke of width 1, style 0.
    Q_INVOKABLE explicit GX3StrokeUnit(QObject* parent = nullptr);
    ~GX3StrokeUnit() override;

    const ModelProperty::Table& unitProperties() const override { return modelProperties(); }
    QString name() const override { return unitName; }

    QVariantList strokeList() const { return m_strokeList; }
    // Nothing when the list is equal; otherwise stores and invalidates.
    void setStrokeList(const QVariantList& list);
    qsizetype countStroke() const { return m_strokeList.size(); }
    // Empty outside the list.
    QVariantMap strokeAtIndex(qsizetype index) const;
    void setStrokeForIndex(const QVariantMap& stroke, qsizetype index);
    void addStroke(const QVariantMap& stroke);
    // At most at the end of the list.
    void insertStrokeAtIndex(const QVariantMap& stroke, qsizetype index);
    void removeStrokeAtIndex(qsizetype index);

    // The shown width: the stored width times the factor (0 without one).
    double widthStrokeForIndex(qsizetype index) const;
    // Stores the width divided by the factor and invalidates.
    void setWidthStroke(double width, qsizetype index);
    // An invalid colour outside the list.
    QColor strokeColorForIndex(qsizetype index) const;
    void setStrokeColor(const QColor& color, qsizetype index);
    int strokeStyleForIndex(qsizetype index) const;
    void setStrokeStyle(int style, qsizetype index);
    // The sum of the shown widths, whether the strokes are on or not.
    double fullWidth() const;
    // Every stroke's width times x.
    void allParametresScale(double x);

    // Stroke makers.
    static QVariantMap strokeWithColor(const QColor& color, double width);
    // Opaque black of width 1 / f.
    static QVariantMap defaultStrokeDesc1(double factor);
    // Light grey (white 0.73) of width 1 / f.
    static QVariantMap defaultStrokeDesc2(double factor);
    static QVariantList copyStrokeList(const QVariantList& list);
    // A copy of stroke i, or a new stroke that shows 1.0 wide (light grey
    // after an odd count, black after an even one); style 0 either way.
    QVariantMap defaultStrokeDescForModIndex(qsizetype index) const;

    // New lists for undoable edits; the unit is left unchanged. Outside the
    // list they give the current list.
    QVariantList strokeListWithWidth(double width, qsizetype index) const;
    QVariantList strokeListAddStrokeDesc(const QVariantMap& stroke) const;
    QVariantList strokeListMinusStrokeDescOfNum(qsizetype index) const;

    // The four dash lengths of a line style for a line width, or nothing
    // (logged) for a style outside 0 to 3.
    std::vector<qreal> createLineDashWithStyle(int style, double width) const;
    // The style's pattern of the stroke at the index, unscaled.
    std::vector<qreal> lineDashAtIndex(qsizetype index) const;

    // Grown on every side by half the rounded-up full width plus twice the
    // factor.
    QRectF extentBound(const QRectF& rect) const override;
    // The outline to stroke for content of the rectangle's size: the
    // rectangle itself for a picture, otherwise the provider's outline.
    std::optional<BezierPath> bezierPathForRect(const QRectF& rect) const;

    // The widths in pixels the rings are filtered with, outermost first:
    // each spans its own stroke and all the strokes inside it.
    std::vector<double> ringWidths(double scale) const;
    // The rings around the flat content image, in its pixels; the rings in
    // black for a depth map. Empty for an empty list.
    CIImage ciImageForRect(const QRectF& rect, double scale, const CIImage& flatImage, bool depthMap, bool isExport);
    // Vector strokes of the content's outline for `rect` at `scale`.
    void draw(QPainter& painter, const QRectF& rect, float scale, const QRectF& clipRect);
    // With `depthMap` only the outermost ring, in black.
    void drawDepthMap(QPainter& painter, const QRectF& rect, float scale, bool depthMap);
    // Strokes the path with the stroke's colour (or `color`) and style at
    // `width`; answers the stroke's own shown width.
    double drawStroke(QPainter& painter, const QVariantMap& stroke, BezierPath& path, double width,
                      const std::optional<QColor>& color) const;

    // The fields change with the factor: observers of the widths hear.
    void setScaleFactor(double factor) override;

    QVariantMap serialize() const override;
    bool deserialize(const QVariantMap& dict, double buildVersion) override;

    QObject* strokeWidthByIndex() const { return m_widthByIndex; }
    QObject* strokeColorByIndex() const { return m_colorByIndex; }

signals:
    void fullWidthChanged();

protected:
    // The reference width is not in the current archive.
    void carryOverTo(GX3Unit& copy) const override;

private:
    bool isIndexInList(qsizetype index) const { return index >= 0 && index < m_strokeList.size(); }
    void storeList(QVariantList list);
    // While a reference width is set: the factor from the drawn diagonal.
    void applyWidthEtalon(const QRectF& rect);

    GX3StrokeFieldByIndex* m_widthByIndex;
    GX3StrokeFieldByIndex* m_colorByIndex;
};
