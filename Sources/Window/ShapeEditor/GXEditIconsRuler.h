#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

// A ruler beside the shape editor's view (Qt has none): ticks and numbers in
// one of the registered units, its zero at an origin offset along the view,
// and a marker that follows the pointer. A horizontal ruler runs along the
// view's x, a vertical one along its y (upwards). One view unit is one point.
class GXEditIconsRuler : public QWidget
{
    Q_OBJECT

public:
    struct Unit
    {
        QString name;
        QString abbreviation;
        double pointsPerUnit = 1;
        std::vector<double> stepUpCycle;
        std::vector<double> stepDownCycle;
    };
    // "Popuguys", "Inches", "Centimeters" and "Points".
    static const std::vector<Unit>& registeredUnits();
    static const Unit* unitNamed(const QString& name);

    static constexpr int kThickness = 22;

    explicit GXEditIconsRuler(Qt::Orientation orientation, QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return m_orientation; }
    // Unknown names are refused with a warning; the ruler keeps its unit.
    bool setMeasurementUnits(const QString& name);
    QString measurementUnits() const { return m_unit.name; }
    void setOriginOffset(double offset);
    double originOffset() const { return m_originOffset; }
    // The extent of the client view along the ruler, in view units.
    void setClientExtent(double extent);
    void setMarkerLocation(std::optional<double> location);
    std::optional<double> markerLocation() const { return m_marker; }

    // The distance between labelled ticks, in view units.
    double labelSpacing() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double alongWidget(double viewPosition) const;

    Qt::Orientation m_orientation;
    Unit m_unit;
    double m_originOffset = 0;
    double m_clientExtent = 0;
    std::optional<double> m_marker;
};
