#pragma once

#include "Platform/CoreImage/CIImage.h"
#include "Sources/Foundation/GXPosition.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <vector>

// One light spot of the spherical locator: its attributes ("name", "state",
// "DiffuseColor" and "SpecularColor" as colour archives, "position" on the
// unit sphere seen from the front, "OppositeSide", and whatever the owner
// adds) and its size on screen.
class GXSphericalLocatorItem
{
public:
    static std::shared_ptr<GXSphericalLocatorItem> locatorItemWithName(const QString& name);
    GXSphericalLocatorItem(const QString& name, const QSizeF& size);

    QString name() const { return m_name; }
    QSizeF size() const { return m_size; }

    QVariant objectForKey(const QString& key) const { return m_attributes.value(key); }
    void setObjectForKey(const QVariant& value, const QString& key) { m_attributes.insert(key, value); }
    QVariantMap dictionary() const { return m_attributes; }
    void setDictionary(const QVariantMap& attributes) { m_attributes = attributes; }

    // (0, 0, 0) while the attribute is missing.
    GXPosition position() const;
    void setPosition(const GXPosition& position);
    QPointF pointPosition() const;
    bool isOn() const { return m_attributes.value(QStringLiteral("state")).toBool(); }
    bool isOppositeSide() const { return m_attributes.value(QStringLiteral("OppositeSide")).toBool(); }
    double angle() const { return m_attributes.value(QStringLiteral("angle")).toDouble(); }
    void setAngle(double angle) { m_attributes.insert(QStringLiteral("angle"), angle); }
    // A colour attribute; white for a missing or unreadable archive.
    QColor colorForKey(const QString& key) const;

private:
    QString m_name;
    QSizeF m_size;
    QVariantMap m_attributes;
};

// Places light spots on a sphere seen from the front: a lit preview ball
// 140 points across with a spot per light. Dragging a spot moves it over
// the front hemisphere, past the rim onto the back (drawn smaller and
// fainter at the mirrored place); dragging empty space turns all spots
// about the centre. The value is a dictionary {"Spotlights": {name:
// attributes}}; every change sends didChangeValue. From the keyboard: Space
// picks the next spot, arrows move it as a drag step does, Page Up and Down
// turn all spots; screen readers see the spots as children.
class CIFilter;

class GXSphericalLocatorControl : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap value READ dictionary WRITE setDictionary NOTIFY didChangeValue)

public:
    using Item = std::shared_ptr<GXSphericalLocatorItem>;

    static constexpr double previewSize = 140.0;
    // A drag step or arrow key moves a spot by this many points.
    static constexpr double keyStep = 4.0;
    static constexpr double keyTurn = 0.1; // radians

    explicit GXSphericalLocatorControl(QWidget* parent = nullptr);
    ~GXSphericalLocatorControl() override;

    void addLocatorItem(const Item& item);
    void clearLocatorItems();
    // Null past the end.
    Item locatorItemAtIndex(int index) const;
    std::vector<Item> locatorItems() const { return m_items; }
    // The spot under the point, the one added last winning; null for none.
    Item locatorItemAtPoint(const QPointF& point) const;

    double radius() const { return m_radius; }
    void setRadius(double radius);
    QPointF centerPoint() const;
    QPointF spotCenter(const GXSphericalLocatorItem& item) const;
    double angleShift() const { return m_angleShift; }
    void setAngleShift(double shift);
    Item selectedLocatorItem() const { return m_selected; }
    void setSelectedLocatorItem(const Item& item);
    Item highlightedLocatorItem() const { return m_highlighted; }

    QVariantMap dictionary() const;
    // Items take the attributes under their names; an item without an
    // entry keeps its own.
    void setDictionary(const QVariantMap& dictionary);

    // The image lit by every light that is on, in order, through the ball
    // filters ("CustomShaderFilter"); the image itself when none is on.
    CIImage addMiniSpec(const CIImage& image) const;
    // The unlit ball, `pixels` across, and the preview at a ratio.
    static CIImage ballWithSize(double pixels);
    QImage previewImage(qreal ratio) const;

    // The polar angle of an offset, from +x towards +y, in [0, 2π].
    static double angleForPoint(const QPointF& offset);

    // The drag steps (the mouse calls them; tests and keys too): a picked
    // spot follows the pointer, empty space turns all spots. A drag is one
    // gesture (gestureStarted / gestureEnded), so a bound model records one
    // undo step for it.
    void startTracking(const QPointF& point);
    void trackingWithPoint(const QPointF& point);
    void stopTracking();

    QSize sizeHint() const override;

signals:
    void didChangeValue(GXSphericalLocatorControl* control);
    void gestureStarted();
    void gestureEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void turnAll(double delta);
    void changed();

    std::vector<Item> m_items;
    std::shared_ptr<CIFilter> m_filter;
    double m_radius = 70.0;
    double m_angleShift = 0.0;
    Item m_selected;
    Item m_highlighted;
    // One drag.
    Item m_pickItem;
    QPointF m_pickPoint;
    double m_pickAngle = 0.0;
    bool m_pickOppositeSide = false;
    bool m_isTracked = false;
    bool m_tracking = false;
};
