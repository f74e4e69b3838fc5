#include "Sources/Window/ShapeEditor/GXEditIconsRuler.h"

#include <QLoggingCategory>
#include <QPainter>

#include <cmath>

Q_LOGGING_CATEGORY(lcEditIconsRuler, "glyphex.window.editicons.ruler")

namespace {

// Labelled ticks at least this far apart on screen.
constexpr double kEditIconsRulerLabelGap = 40;

} // namespace

const std::vector<GXEditIconsRuler::Unit>& GXEditIconsRuler::registeredUnits()
{
    static const std::vector<Unit> units = {
        {QStringLiteral("Popuguys"), QStringLiteral("ppg"), 50, {5, 2}, {0.75, 0.5}},
        {QStringLiteral("Inches"), QStringLiteral("in"), 72, {5, 2}, {0.75, 0.5}},
        {QStringLiteral("Centimeters"), QStringLiteral("cm"), 28.35, {5, 2}, {0.75, 0.5}},
        {QStringLiteral("Points"), QStringLiteral("pt"), 1, {10}, {0.5}},
    };
    return units;
}

const GXEditIconsRuler::Unit* GXEditIconsRuler::unitNamed(const QString& name)
{
    for (const Unit& unit : registeredUnits())
        if (unit.name == name)
            return &unit;
    return nullptr;
}

GXEditIconsRuler::GXEditIconsRuler(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent)
    , m_orientation(orientation)
    , m_unit(registeredUnits().front())
{
    setObjectName(orientation == Qt::Horizontal ? QStringLiteral("horizontalRuler")
                                                : QStringLiteral("verticalRuler"));
    if (orientation == Qt::Horizontal)
        setFixedHeight(kThickness);
    else
        setFixedWidth(kThickness);
}

bool GXEditIconsRuler::setMeasurementUnits(const QString& name)
{
    const Unit* unit = unitNamed(name);
    if (!unit) {
        qCWarning(lcEditIconsRuler) << "No ruler unit named" << name;
        return false;
    }
    m_unit = *unit;
    update();
    return true;
}

void GXEditIconsRuler::setOriginOffset(double offset)
{
    m_originOffset = offset;
    update();
}

void GXEditIconsRuler::setClientExtent(double extent)
{
    m_clientExtent = extent;
    update();
}

void GXEditIconsRuler::setMarkerLocation(std::optional<double> location)
{
    m_marker = location;
    update();
}

double GXEditIconsRuler::labelSpacing() const
{
    double spacing = m_unit.pointsPerUnit;
    size_t k = 0;
    while (spacing < kEditIconsRulerLabelGap && !m_unit.stepUpCycle.empty() && k < 64)
        spacing *= m_unit.stepUpCycle[k++ % m_unit.stepUpCycle.size()];
    return spacing;
}

QSize GXEditIconsRuler::sizeHint() const
{
    return m_orientation == Qt::Horizontal ? QSize(200, kThickness) : QSize(kThickness, 200);
}

double GXEditIconsRuler::alongWidget(double viewPosition) const
{
    // The vertical ruler counts upwards like the view.
    return m_orientation == Qt::Horizontal ? viewPosition : (m_clientExtent > 0 ? m_clientExtent : height()) - viewPosition;
}

void GXEditIconsRuler::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(236, 236, 236));
    painter.setPen(QColor(170, 170, 170));
    if (m_orientation == Qt::Horizontal)
        painter.drawLine(0, height() - 1, width(), height() - 1);
    else
        painter.drawLine(width() - 1, 0, width() - 1, height());

    const double extent = m_orientation == Qt::Horizontal ? width() : height();
    const double major = labelSpacing();
    double minor = major * (m_unit.stepDownCycle.empty() ? 0.5 : m_unit.stepDownCycle.back());
    while (minor * 0.5 >= 6)
        minor *= 0.5;
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(QColor(90, 90, 90));
    const double thickness = kThickness;
    auto tick = [&](double along, double length) {
        if (m_orientation == Qt::Horizontal)
            painter.drawLine(QPointF(along + 0.5, thickness), QPointF(along + 0.5, thickness - length));
        else
            painter.drawLine(QPointF(thickness, along + 0.5), QPointF(thickness - length, along + 0.5));
    };
    if (minor > 0) {
        const double first = m_originOffset - std::ceil(m_originOffset / minor) * minor;
        for (double v = first; v <= extent + minor && minor > 0; v += minor)
            tick(std::round(alongWidget(v)), 4);
    }
    if (major > 0) {
        const double first = m_originOffset - std::ceil(m_originOffset / major) * major;
        for (double v = first; v <= extent + major; v += major) {
            const double along = std::round(alongWidget(v));
            tick(along, thickness);
            const double value = (v - m_originOffset) / m_unit.pointsPerUnit;
            const QString label = QString::number(std::abs(value) < 1e-9 ? 0.0 : value, 'g', 4);
            if (m_orientation == Qt::Horizontal)
                painter.drawText(QPointF(along + 3, 10), label);
            else
                painter.drawText(QPointF(2, along - 3), label);
        }
    }
    if (m_marker) {
        painter.setPen(QColor(64, 64, 64));
        const double along = std::round(alongWidget(*m_marker)) + 0.5;
        if (m_orientation == Qt::Horizontal)
            painter.drawLine(QPointF(along, 0), QPointF(along, thickness));
        else
            painter.drawLine(QPointF(0, along), QPointF(thickness, along));
    }
}
