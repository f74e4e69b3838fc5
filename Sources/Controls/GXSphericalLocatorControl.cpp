/*
 * Turns mouse and key input into positions of light spots on a ball, and paints the ball lit by
 * those spots. Each item holds its state in one attribute map, which the paint code, the filter
 * chain, the dictionary and the accessible parts all read. A press goes through startTracking,
 * moves through trackingWithPoint and the release through stopTracking; arrow keys borrow the
 * middle step by setting the drag fields themselves. Model coordinates have y up and the rim at
 * length 1, while widget points have y down, so the conversions flip y and scale by m_radius.
 */
#include "Sources/Controls/GXSphericalLocatorControl.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlAccessibleParts.h"
#include "Sources/Filters/GXBallFilters.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const QString kPosition = QStringLiteral("position");
const QString kOppositeSide = QStringLiteral("OppositeSide");
const QString kSpotlights = QStringLiteral("Spotlights");
constexpr double kLocatorPi = std::numbers::pi;

// Adds or removes whole turns until the angle lies in [0, 2π]; both ends are left as they are, so
// 2π does not become 0. For example, -π/2 becomes 3π/2.
double validateAngle(double angle)
{
    while (angle < 0)
        angle += 2 * kLocatorPi;
    while (angle > 2 * kLocatorPi)
        angle -= 2 * kLocatorPi;
    return angle;
}

// A spot as screen readers see it: its name and place, on or off,
// selected or not.
class SpotAccessible : public AccessiblePart
{
public:
    using AccessiblePart::AccessiblePart;

    QString text(QAccessible::Text kind) const override
    {
        const auto spot = item();
        if (!spot)
            return QString();
        if (kind == QAccessible::Name)
            return spot->name();
        if (kind == QAccessible::Value) {
            const GXPosition p = spot->position();
            return QStringLiteral("%1, %2, %3").arg(p.x(), 0, 'f', 2).arg(p.y(), 0, 'f', 2).arg(p.z(), 0, 'f', 2);
        }
        return QString();
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const auto spot = item();
        s.checkable = true;
        s.checked = spot && spot->isOn();
        s.selectable = true;
        // The null test comes first because a missing spot would otherwise equal an empty
        // selection and be reported as selected. It also keeps locator() from being used after the
        // control is gone.
        s.selected = spot && spot == locator()->selectedLocatorItem();
        return s;
    }

protected:
    // The square is 14 points wide, the same area in which locatorItemAtPoint finds an item of the
    // default 6 by 6 size.
    QRectF localRect() const override
    {
        const auto spot = item();
        return spot ? QRectF(locator()->spotCenter(*spot) - QPointF(7, 7), QSizeF(14, 14)) : QRectF();
    }

private:
    GXSphericalLocatorControl* locator() const { return static_cast<GXSphericalLocatorControl*>(control()); }
    // Looks the spot up again on each call, by index, so a part outliving a cleared list gets null
    // and not a stale item. The callers above have to handle that null.
    GXSphericalLocatorControl::Item item() const { return control() ? locator()->locatorItemAtIndex(index()) : nullptr; }
};

class LocatorAccessible : public AccessiblePartsControl
{
public:
    explicit LocatorAccessible(QWidget* widget)
        : AccessiblePartsControl(widget, QAccessible::List)
    {
    }

protected:
    int partCount() const override
    {
        return int(static_cast<GXSphericalLocatorControl*>(widget())->locatorItems().size());
    }
    // The part is tied to a place in the list, not to an item: if the list is refilled, the same
    // part describes whatever spot now stands at its index.
    QAccessibleInterface* makePart(int index) const override { return new SpotAccessible(widget(), index); }
};

} // namespace

// ---- Items ---------------------------------------------------------------------

std::shared_ptr<GXSphericalLocatorItem> GXSphericalLocatorItem::locatorItemWithName(const QString& name)
{
    return std::make_shared<GXSphericalLocatorItem>(name, QSizeF(6, 6));
}

// A new light is on, white and on the front, since "OppositeSide" is absent and reads as false.
// The name is kept twice: setDictionary on the item can replace the "name" attribute but not
// m_name, which the control uses as the key in its own dictionary.
GXSphericalLocatorItem::GXSphericalLocatorItem(const QString& name, const QSizeF& size)
    : m_name(name), m_size(size)
{
    const QByteArray white = ColorAdditions::archiveWithColor(QColor(Qt::white));
    m_attributes = {{QStringLiteral("name"), name},
                    {QStringLiteral("state"), true},
                    {QStringLiteral("DiffuseColor"), white},
                    {QStringLiteral("SpecularColor"), white}};
}

GXPosition GXSphericalLocatorItem::position() const
{
    const QVariant value = m_attributes.value(kPosition);
    return value.canConvert<GXPosition>() ? value.value<GXPosition>() : GXPosition();
}

void GXSphericalLocatorItem::setPosition(const GXPosition& position)
{
    m_attributes.insert(kPosition, QVariant::fromValue(position));
}

QPointF GXSphericalLocatorItem::pointPosition() const
{
    const GXPosition p = position();
    return QPointF(p.x(), p.y());
}

QColor GXSphericalLocatorItem::colorForKey(const QString& key) const
{
    // Read strictly, colours only; anything else gives white and a warning.
    return ColorAdditions::colorWithArchive(m_attributes.value(key), "A light's colour");
}

// ---- The control ---------------------------------------------------------------

GXSphericalLocatorControl::GXSphericalLocatorControl(QWidget* parent)
    : QWidget(parent)
{
    // The accessible classes above cast the widget to GXSphericalLocatorControl without checking
    // its type, so the name given here has to stay that of this class.
    installAccessibleInterface(QStringLiteral("GXSphericalLocatorControl"), [](QWidget* widget) -> QAccessibleInterface* {
        return new LocatorAccessible(widget);
    });
    ControlAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    // Without this, Qt sends move events only while a button is down, and mouseMoveEvent could not
    // change the cursor on hovering.
    setMouseTracking(true);
    // The filters are looked up by name, so they are registered before the first lookup. The
    // pointer may still come back null, which addMiniSpec checks.
    GXFilterCatalog::registerAll();
    m_filter = CIFilter::filterWithName(CustomShaderFilter::className);
    const struct
    {
        const char* name;
        double x, y;
    } spots[] = {{"Spot1", 0.5, 0.5}, {"Spot2", 0.6, 0.6}, {"Spot3", -0.5, -0.5}, {"Spot4", -0.6, -0.6}};
    // Adding an item also selects it, so Spot4 is the selected one when the constructor ends.
    for (const auto& spot : spots) {
        Item item = GXSphericalLocatorItem::locatorItemWithName(QString::fromLatin1(spot.name));
        item->setPosition(GXPosition(spot.x, spot.y, 0));
        addLocatorItem(item);
    }
}

GXSphericalLocatorControl::~GXSphericalLocatorControl() = default;

QSize GXSphericalLocatorControl::sizeHint() const
{
    return QSize(160, 160);
}

// Refusing null here keeps m_items free of null entries, which the painting, lighting and hit-test
// loops rely on when they dereference items. The newest item becomes the selection, and no
// didChangeValue is sent.
void GXSphericalLocatorControl::addLocatorItem(const Item& item)
{
    if (!item)
        return;
    m_items.push_back(item);
    m_selected = item;
    update();
}

// The selection, the highlight and the picked spot are shared pointers of their own. Left set,
// they would keep removed items alive, and a drag in progress would go on moving one of them.
void GXSphericalLocatorControl::clearLocatorItems()
{
    m_items.clear();
    m_selected = nullptr;
    m_highlighted = nullptr;
    m_pickItem = nullptr;
    update();
}

GXSphericalLocatorControl::Item GXSphericalLocatorControl::locatorItemAtIndex(int index) const
{
    if (index < 0 || index >= int(m_items.size()))
        return nullptr;
    return m_items[size_t(index)];
}

void GXSphericalLocatorControl::setRadius(double radius)
{
    // Written as a negated comparison so that NaN is refused as well. The radius has to stay above
    // zero because trackingWithPoint divides by it.
    if (!(radius > 0) || !std::isfinite(radius))
        return;
    m_radius = radius;
    update();
}

QPointF GXSphericalLocatorControl::centerPoint() const
{
    return QPointF(width() / 2.0, height() / 2.0);
}

// With the default radius of 70 in a 160 by 160 widget, a spot at (0.5, 0.5) lands at (115, 45):
// 35 points right of the centre and 35 above it.
QPointF GXSphericalLocatorControl::spotCenter(const GXSphericalLocatorItem& item) const
{
    // y up in the model, y down on the widget.
    const QPointF p = item.pointPosition();
    return centerPoint() + QPointF(m_radius * p.x(), -m_radius * p.y());
}

void GXSphericalLocatorControl::setAngleShift(double shift)
{
    m_angleShift = shift;
    update();
}

// The item is not checked against the list; null means no selection. The Space key copes with a
// foreign or null selection by starting at the first spot.
void GXSphericalLocatorControl::setSelectedLocatorItem(const Item& item)
{
    m_selected = item;
    update();
}

GXSphericalLocatorControl::Item GXSphericalLocatorControl::locatorItemAtPoint(const QPointF& point) const
{
    // Walks backwards because paintEvent draws forwards: the last item lies on top and so must be
    // found first. The 8 extra points make small spots easier to hit, so a 6 by 6 item answers up
    // to 7 points to each side of its centre.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        const Item& item = *it;
        const QPointF centre = spotCenter(*item);
        const QSizeF hit = item->size() + QSizeF(8, 8);
        const QRectF rect(centre - QPointF(hit.width() / 2, hit.height() / 2), hit);
        if (rect.contains(point) && std::hypot(point.x() - centre.x(), point.y() - centre.y()) <= hit.width())
            return item;
    }
    return nullptr;
}

// Spots are keyed by name, so of two items with the same name just the later one appears in the
// result.
QVariantMap GXSphericalLocatorControl::dictionary() const
{
    QVariantMap spotlights;
    for (const Item& item : m_items)
        spotlights.insert(item->name(), item->dictionary());
    return {{kSpotlights, spotlights}};
}

// Replaces the whole attribute map of each item it finds an entry for, so keys absent from the
// entry are lost, and a missing position puts the spot at the centre. It sends no didChangeValue,
// so writing the value does not echo back to the writer.
void GXSphericalLocatorControl::setDictionary(const QVariantMap& dictionary)
{
    const QVariantMap spotlights = dictionary.value(kSpotlights).toMap();
    for (const Item& item : m_items) {
        // A light the dictionary does not name keeps what it has, so that
        // its later changes are kept too.
        const auto entry = spotlights.constFind(item->name());
        if (entry == spotlights.constEnd() || !entry->canConvert<QVariantMap>())
            continue;
        QVariantMap attributes = entry->toMap();
        const GXPosition position = attributes.value(kPosition).value<GXPosition>();
        if (!std::isfinite(position.x()) || !std::isfinite(position.y()) || !std::isfinite(position.z())) {
            qWarning("Spherical locator: light %s has no usable position; it stays where it was",
                     qUtf8Printable(item->name()));
            // Only the position is put back, in the local copy; the other attributes of the entry
            // are still taken over.
            attributes.insert(kPosition, QVariant::fromValue(item->position()));
        }
        item->setDictionary(attributes);
    }
    update();
}

// Gives an empty image when the circle filter cannot be made; previewImage turns an empty result
// into a null QImage, and paintEvent then leaves out the ball.
CIImage GXSphericalLocatorControl::ballWithSize(double pixels)
{
    const std::shared_ptr<CIFilter> circle = CIFilter::filterWithName(GXCircleCreatorFilter::className);
    if (!circle)
        return CIImage();
    circle->setValue(QVariant(float(pixels)), GXCircleCreatorFilter::sizeKey);
    circle->setValue(QVariant::fromValue(CIColor(0.12, 0.12, 0.12, 1.0)), GXCircleCreatorFilter::colorKey);
    return circle->outputImage();
}

// Chains one filter pass per lit spot, each pass taking the previous result as its input. The same
// m_filter object serves all passes, so although the method is const it does change the filter's
// settings.
CIImage GXSphericalLocatorControl::addMiniSpec(const CIImage& image) const
{
    if (!m_filter)
        return image;
    CIImage lit = image;
    for (const Item& item : m_items) {
        if (!item->isOn())
            continue;
        const GXPosition p = item->position();
        const double r = std::hypot(p.x(), p.y());
        // For a spot on the front, the distance from the centre sets the elevation: r = 0.5 gives
        // 0.5 * 0.35π + π/2 = 0.675π. A spot on the back with the same r uses 7.2 in place of 0.5,
        // so the two sides are lit differently although both are drawn at the same distance.
        const double e = item->isOppositeSide() ? 7.7 - r : r;
        // Clears what the previous light set before this light's values go in.
        m_filter->setDefaults();
        m_filter->setValue(QVariant::fromValue(lit), kCIInputImageKey);
        m_filter->setValue(QVariant::fromValue(CIColor::colorWithQColor(item->colorForKey(QStringLiteral("DiffuseColor")))),
                           CustomShaderFilter::inputColorKey);
        // atan2 takes x first here, so this angle runs from +y towards +x, unlike angleForPoint. A
        // spot at (0.5, 0.5) gives π/4 - π = -3π/4.
        m_filter->setValue(QVariant(float(std::atan2(p.x(), p.y()) - kLocatorPi)), GXSpecularFilterNew::azimuthKey);
        m_filter->setValue(QVariant(float(e * 0.7 * kLocatorPi * 0.5 + kLocatorPi / 2)), GXSpecularFilterNew::elevationKey);
        m_filter->setValue(QVariant(0.9f), GXSpecularFilterNew::specShineKey);
        m_filter->setValue(QVariant(2.0f), GXSpecularFilterNew::spotKey);
        m_filter->setValue(QVariant(1.0f), GXSpecularFilterNew::borderKey);
        lit = m_filter->outputImage();
    }
    return lit;
}

// Nothing is cached: each call, and so each repaint, runs the whole filter chain. Ratios below 1
// count as 1.
QImage GXSphericalLocatorControl::previewImage(qreal ratio) const
{
    // The ball at the surface's own resolution.
    const double pixels = std::round(previewSize * std::max<qreal>(ratio, 1.0));
    const CIImage lit = addMiniSpec(ballWithSize(pixels));
    if (lit.extent().isEmpty())
        return QImage();
    QImage image = CIContext().createImage(lit, QRectF(0, 0, pixels, pixels));
    // Uses the rounded pixel count, not the ratio passed in, so that the image stays 140 points
    // wide. A ratio of 1.33 gives 186 pixels and a device ratio of 186 / 140.
    image.setDevicePixelRatio(pixels / previewSize);
    return image;
}

// Expects y up. atan2(x, y) measures from +y, and taking it from π/2 makes the angle start at +x:
// (1, 0) gives 0, (0, 1) gives π/2, and (0, -1) gives -π/2, which is brought to 3π/2.
double GXSphericalLocatorControl::angleForPoint(const QPointF& offset)
{
    return validateAngle(kLocatorPi / 2 - std::atan2(offset.x(), offset.y()));
}

void GXSphericalLocatorControl::changed()
{
    emit didChangeValue(this);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, QVariant());
        QAccessible::updateAccessibility(&event);
    }
}

// Decides for the whole drag what it will do: a spot under the point is moved, and with none there
// m_pickItem is null and later moves turn all spots.
void GXSphericalLocatorControl::startTracking(const QPointF& point)
{
    const QPointF c = centerPoint();
    m_pickPoint = point;
    m_pickAngle = angleForPoint(QPointF(point.x() - c.x(), c.y() - point.y()));
    m_pickItem = locatorItemAtPoint(point);
    m_isTracked = false;
    // The old flag is read before it is set, so a second start during a drag does not announce a
    // second gesture.
    const bool wasTracking = m_tracking;
    m_tracking = true;
    if (!wasTracking)
        emit gestureStarted();
    if (m_pickItem) {
        m_highlighted = m_pickItem;
        m_selected = m_pickItem;
        // The side is remembered as it was at the press and is not updated during the drag. If it
        // followed the spot, the pointer's distance would be read the other way round just after
        // crossing the rim, and the spot would jump between the sides.
        m_pickOppositeSide = m_pickItem->isOppositeSide();
    } else {
        setCursor(Qt::ClosedHandCursor);
    }
    update();
}

void GXSphericalLocatorControl::trackingWithPoint(const QPointF& point)
{
    if (!m_tracking)
        return;
    const QPointF c = centerPoint();
    QPointF d(point.x() - c.x(), c.y() - point.y());
    const double R = m_radius;
    if (!std::isfinite(d.x()) || !std::isfinite(d.y()))
        return;
    if (m_pickItem) {
        const double D = std::hypot(d.x(), d.y());
        // Farther out than three radii the spot stays at its last place, and no change is sent.
        if (D > 3 * R)
            return;
        // The rim acts as a fold: distance beyond it counts back towards the centre on the other
        // side. With R = 70 and a spot picked on the front, a pointer at 35 keeps it in front at
        // 35, while one at 105 puts it on the back at 140 - 105 = 35. A spot picked on the back
        // swaps the two readings, so it stays on the back inside the rim and comes to the front
        // outside it.
        const double m = 2 * R - D;
        const double rho = m_pickOppositeSide ? m : D;
        const double rhoMirror = m_pickOppositeSide ? D : m;
        const double phi = angleForPoint(d);
        bool far = false;
        double along = rho;
        if (rho < R) {
            d = rho * QPointF(std::cos(phi), std::sin(phi));
        } else if (std::abs(rhoMirror) < R) {
            far = true;
            d = rhoMirror * QPointF(std::cos(phi), std::sin(phi));
        }
        // The depth follows the unfolded distance: 0 gives z = 1 at the front centre, R gives 0 at
        // the rim, and 2R gives -1 at the back centre. In the example above, 105 gives sin(1.25π),
        // about -0.71.
        m_pickItem->setPosition(GXPosition(d.x() / R, d.y() / R, std::sin(kLocatorPi / 2 + kLocatorPi / 2 * along / R)));
        m_pickItem->setObjectForKey(far, kOppositeSide);
    } else {
        const double a = angleForPoint(d);
        // Turns by the difference from the previous move, so the start angle has to advance each
        // time. Crossing the +x axis from 6.2 to 0.1 gives -6.1, which sine and cosine treat as
        // the small forward turn it is.
        turnAll(a - m_pickAngle);
        m_pickAngle = a;
    }
    m_isTracked = true;
    changed();
    update();
}

// Turns each spot about the centre by delta radians, keeping its distance, depth and side; a
// positive delta goes anticlockwise on screen. The angle shift is set to this delta, not added up
// over turns. Callers must send changed() themselves.
void GXSphericalLocatorControl::turnAll(double delta)
{
    setAngleShift(delta);
    for (const Item& item : m_items) {
        const GXPosition p = item->position();
        const double r = std::hypot(p.x(), p.y());
        const double theta = angleForPoint(QPointF(p.x(), p.y()));
        item->setPosition(GXPosition(r * std::cos(theta + delta), r * std::sin(theta + delta), p.z()));
    }
}

// Does nothing without a drag, so a stray release sends no signals. The final change goes out
// before gestureEnded and so still belongs to the gesture; it is sent even if the pointer never
// moved.
void GXSphericalLocatorControl::stopTracking()
{
    if (!m_tracking)
        return;
    m_tracking = false;
    if (m_pickItem && !m_isTracked)
        m_selected = m_pickItem;
    m_highlighted = nullptr;
    m_pickItem = nullptr;
    setCursor(Qt::OpenHandCursor);
    changed();
    update();
    emit gestureEnded();
}

void GXSphericalLocatorControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    startTracking(event->position());
}

void GXSphericalLocatorControl::mouseMoveEvent(QMouseEvent* event)
{
    // The button is checked as well as the flag, so a move without the left button held just
    // updates the cursor.
    if (m_tracking && (event->buttons() & Qt::LeftButton)) {
        trackingWithPoint(event->position());
        return;
    }
    // Spots carry the arrow, the rest of the ball the open hand.
    setCursor(locatorItemAtPoint(event->position()) ? Qt::ArrowCursor : Qt::OpenHandCursor);
}

void GXSphericalLocatorControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        stopTracking();
}

void GXSphericalLocatorControl::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Space && !m_items.empty()) {
        // The next spot, round to the first.
        auto at = std::find(m_items.begin(), m_items.end(), m_selected);
        // If the selection is null or not in the list, find returns the end and the first spot is
        // taken, just as after the last one.
        m_selected = at == m_items.end() || at + 1 == m_items.end() ? m_items.front() : *(at + 1);
        update();
    } else if ((key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) && m_selected) {
        // As a drag step from the spot's own place.
        const QPointF from = spotCenter(*m_selected);
        const QPointF step(key == Qt::Key_Left ? -keyStep : key == Qt::Key_Right ? keyStep : 0.0,
                           key == Qt::Key_Up ? -keyStep : key == Qt::Key_Down ? keyStep : 0.0);
        const Item selected = m_selected;
        // The drag fields are set directly instead of through startTracking, whose hit test could
        // pick another spot lying on top of the selected one. The flag must be true or
        // trackingWithPoint returns at once. No gesture signals are sent for a key step.
        m_tracking = true;
        m_pickItem = selected;
        m_pickOppositeSide = selected->isOppositeSide();
        m_isTracked = false;
        trackingWithPoint(from + step);
        m_tracking = false;
        m_pickItem = nullptr;
    } else if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        // Page Up turns anticlockwise by 0.1 radians, Page Down clockwise.
        turnAll(key == Qt::Key_PageUp ? keyTurn : -keyTurn);
        changed();
        update();
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void GXSphericalLocatorControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = centerPoint();
    // The ball has a fixed size, whatever m_radius is; spots at length 1 meet its edge at the
    // default radius of 70, half of previewSize.
    const QRectF ball(c - QPointF(previewSize / 2, previewSize / 2), QSizeF(previewSize, previewSize));
    painter.setPen(Qt::NoPen);
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const QImage preview = previewImage(ratio);
    if (!preview.isNull())
        painter.drawImage(ball, preview);

    for (const Item& item : m_items) {
        const bool back = item->isOppositeSide();
        const double k = back ? 0.65 : 1.0;
        const double alpha = back ? 0.45 : 1.0;
        const QPointF s = spotCenter(*item);
        // The highlight wins over the selection when an item is both, giving the lighter halo
        // during a drag. Halos of spots on the back shrink with k but keep their opacity.
        if (item == m_highlighted || item == m_selected) {
            QColor halo = QColor::fromRgbF(item == m_highlighted ? 0.7f : 0.35f, item == m_highlighted ? 0.7f : 0.35f,
                                           item == m_highlighted ? 0.7f : 0.35f, 0.6f);
            painter.setBrush(halo);
            painter.drawEllipse(s, 13.5 * k, 13.5 * k);
        }
        QColor spot = item->isOn() ? QColor::fromRgbF(0.27f, 0.62f, 0.96f) : QColor::fromRgbF(0.66f, 0.66f, 0.66f);
        spot.setAlphaF(float(alpha));
        painter.setBrush(spot);
        painter.drawEllipse(s, 4.5 * k, 4.5 * k);
    }
    if (hasFocus())
        ControlSkin::drawFocusRing(painter, ball.adjusted(-2, -2, 2, 2), previewSize / 2 + 2);
}
