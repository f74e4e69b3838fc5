#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QColor>
#include <QFlags>
#include <QMetaType>
#include <QPointF>
#include <QRectF>

#include <memory>
#include <vector>

class QPainter;

// A colour gradient: colour stops, each a colour at a location from 0 to 1,
// and the colour space the colours are kept in. Gradients are immutable:
// every change makes a new one, and copies share their stops, so handing a
// gradient around is cheap and `isSharedWith` tells whether two gradients are
// the very same object.
//
// Stops are kept in ascending order of location (stops at equal locations
// keep the order they were given in); locations are clamped to 0..1. Between
// two stops the colour's components and alpha are interpolated linearly, not
// premultiplied; before the first stop the first colour holds, after the last
// stop the last colour.
//
// Drawing happens in the painter's current coordinates. Painters prepared
// with FlippedCoordinates::setUpPainter draw the model's y-up coordinates, so
// an angle of 90 degrees runs from the bottom (location 0) to the top.
//
// Keyed archives carry a gradient as class "NSGradient": "NSColors", an array
// of colours (NSColor), and "NSLocations", an array of numbers of the same
// length. The coder is registered at program load when this file's code is
// linked in, and again by registerArchiveCoder().
class Gradient
{
public:
    struct ColorStop
    {
        QColor color;
        double location = 0.0;

        friend bool operator==(const ColorStop& a, const ColorStop& b)
        {
            return a.color == b.color && a.location == b.location;
        }
    };

    enum DrawingOption {
        NoDrawingOptions = 0,
        DrawsBeforeStartingLocation = 1,
        DrawsAfterEndingLocation = 2,
    };
    Q_DECLARE_FLAGS(DrawingOptions, DrawingOption)

    // A gradient without stops: it draws nothing.
    Gradient();
    // The starting colour at 0, the ending colour at 1.
    Gradient(const QColor& startingColor, const QColor& endingColor);
    // The colours are converted into `colorSpace`; QColor::Invalid takes the
    // colour space of the last stop's colour. Invalid colours are left out,
    // a location that is not a number reads as 0.
    explicit Gradient(std::vector<ColorStop> stops, QColor::Spec colorSpace = QColor::Invalid);

    bool isEmpty() const { return numberOfColorStops() == 0; }
    int numberOfColorStops() const;
    const std::vector<ColorStop>& colorStops() const;
    // Out of range gives an invalid colour and location 0.
    QColor colorAt(int index) const;
    double locationAt(int index) const;
    QColor::Spec colorSpace() const;

    // The colour the gradient has at a location (clamped to 0..1); invalid
    // for a gradient without stops.
    QColor interpolatedColorAtLocation(double location) const;

    // ---- Drawing ---------------------------------------------------------

    // Location 0 at `start`, 1 at `end`, constant along lines perpendicular
    // to the axis. Without the options nothing is drawn before the start or
    // after the end.
    void drawFromPoint(QPainter& painter, const QPointF& start, const QPointF& end,
                       DrawingOptions options = NoDrawingOptions) const;
    // Fills the rectangle with a linear gradient along `angleDegrees`
    // (counter-clockwise from the x axis in y-up coordinates), its axis
    // through the rectangle's centre and long enough to span the whole
    // rectangle.
    void drawInRect(QPainter& painter, const QRectF& rect, double angleDegrees) const;
    // Location 0 on the start circle, 1 on the end circle. Without
    // DrawsAfterEndingLocation nothing is drawn outside the hull of the two
    // circles; without DrawsBeforeStartingLocation the inside of a start
    // circle that lies within the end circle is left out.
    void drawFromCenter(QPainter& painter, const QPointF& startCenter, double startRadius, const QPointF& endCenter,
                        double endRadius, DrawingOptions options = NoDrawingOptions) const;
    // Fills the rectangle with a radial gradient: location 0 at the
    // rectangle's centre, location 1 on the smallest circle that covers the
    // rectangle around the end centre, which is the centre moved by the
    // relative position (each coordinate -1..1: -1 the left or bottom edge,
    // 1 the right or top edge).
    void drawInRect(QPainter& painter, const QRectF& rect, const QPointF& relativeCenterPosition) const;

    // ---- Identity and archives -------------------------------------------

    // True when both are copies of the same gradient object.
    bool isSharedWith(const Gradient& other) const { return m_data == other.m_data; }

    friend bool operator==(const Gradient& a, const Gradient& b);
    friend bool operator!=(const Gradient& a, const Gradient& b) { return !(a == b); }

    // Keyed-archive data with the gradient as root; empty on failure.
    QByteArray archivedData() const;
    // The gradient at the root of keyed-archive data; an error for anything
    // else (no data, another class, damaged archive).
    static Result<Gradient> fromArchivedData(const QByteArray& data);

    // Registers the keyed-archive coder of "NSGradient". Calling it again is
    // harmless.
    static void registerArchiveCoder();

private:
    struct Data;
    explicit Gradient(std::shared_ptr<const Data> data);
    std::shared_ptr<const Data> m_data;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Gradient::DrawingOptions)
Q_DECLARE_METATYPE(Gradient)
