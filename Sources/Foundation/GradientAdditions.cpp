/*
 * Builds changed copies of gradients, remembers the latest gradients read from archives, and draws
 * a radial fill as an ellipse. The editing functions share one pattern: take the stop list, change
 * it and construct a new Gradient, leaving the argument as it was. Input that cannot be applied
 * gives back either the argument or an empty gradient, depending on the function. The archive
 * reader is the one place with changing shared state, a list of readings behind a mutex, and it
 * falls back on the shared default gradient.
 */
#include "Sources/Foundation/GradientAdditions.h"

#include "Platform/Foundation/FoundationLogging.h"

#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

namespace GradientAdditions {

const Gradient& defaultGradient()
{
    // Made once, never destroyed before its last user: gradient units keep
    // copies that share it.
    static const Gradient gradient(std::vector<Gradient::ColorStop>{
        {QColor::fromRgbF(0.0f, 0.0f, 0.0f, 1.0f), 0.0},
        {QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f), 1.0},
    });
    return gradient;
}

Gradient gradientWithArchivedData(const QByteArray& data)
{
    if (data.isEmpty())
        return defaultGradient();
    // The layers of a document mostly carry the same few gradients (the
    // default style's above all), each archived alike: the latest readings
    // are kept by their bytes, a handful, and a gradient read again is a
    // copy that shares the one read first.
    struct Reading
    {
        QByteArray data;
        Gradient gradient;
    };
    // Guards the list of readings below, which all threads share.
    static std::mutex mutex;
    static std::deque<Reading> readings;
    constexpr size_t kKeptReadings = 16;
    {
        // The lock is released before decoding, so a slow reading holds up no other thread. Two
        // threads may then decode the same bytes at once and both add an entry, which costs a
        // place in the list and nothing else.
        std::lock_guard lock(mutex);
        for (const Reading& reading : readings) {
            if (reading.data == data)
                return reading.gradient;
        }
    }
    Result<Gradient> gradient = Gradient::fromArchivedData(data);
    // A failed reading is not kept, so the same unreadable bytes are decoded and warned about
    // again next time.
    if (!gradient) {
        qCWarning(lcFoundation).noquote() << "Unreadable gradient, the default is used:" << gradient.error();
        return defaultGradient();
    }
    std::lock_guard lock(mutex);
    // The entry added longest ago goes first, and finding an entry does not renew its place. With
    // 16 kept, the 17th reading pushes out the first.
    if (readings.size() >= kKeptReadings)
        readings.pop_front();
    readings.push_back({data, *gradient});
    return *gradient;
}

Gradient inverseGradient(const Gradient& gradient)
{
    if (gradient.isEmpty())
        return Gradient();
    std::vector<Gradient::ColorStop> stops;
    stops.reserve(gradient.colorStops().size());
    // Stops at 0, 0.25 and 1 become 1, 0.75 and 0, handed on in that falling order.
    for (const Gradient::ColorStop& stop : gradient.colorStops())
        stops.push_back({stop.color, 1.0 - stop.location});
    // Read before the vector is moved away; the early return above makes sure there is a last
    // stop.
    const QColor::Spec space = stops.back().color.spec();
    return Gradient(std::move(stops), space);
}

Gradient gradientWithOpacity(const Gradient& gradient, double opacity)
{
    if (gradient.isEmpty())
        return Gradient();
    // std::clamp lets a NaN through, because its comparisons are false, hence the separate test.
    const double factor = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
    std::vector<Gradient::ColorStop> stops;
    stops.reserve(gradient.colorStops().size());
    for (const Gradient::ColorStop& stop : gradient.colorStops()) {
        QColor color = stop.color;
        // An alpha of 0.5 with opacity 0.5 becomes 0.25.
        color.setAlphaF(float(color.alphaF() * factor));
        stops.push_back({color, stop.location});
    }
    const QColor::Spec space = stops.back().color.spec();
    return Gradient(std::move(stops), space);
}

Gradient gradientWithAddLocation(const Gradient& gradient, double location)
{
    if (gradient.isEmpty())
        return Gradient();
    const double at = std::isnan(location) ? 0.0 : std::clamp(location, 0.0, 1.0);
    std::vector<Gradient::ColorStop> stops = gradient.colorStops();
    // The colour is taken from the gradient as it was before the new stop.
    stops.push_back({gradient.interpolatedColorAtLocation(at), at});
    return Gradient(std::move(stops), gradient.colorSpace());
}

Gradient gradientWithMoveIndex(const Gradient& gradient, int index, double location)
{
    if (index < 0 || index >= gradient.numberOfColorStops())
        return gradient;
    std::vector<Gradient::ColorStop> stops = gradient.colorStops();
    stops[size_t(index)].location = std::isnan(location) ? 0.0 : std::clamp(location, 0.0, 1.0);
    return Gradient(std::move(stops), gradient.colorSpace());
}

Gradient gradientWithMoveIndexes(const Gradient& gradient, int first, const std::vector<double>& locations)
{
    if (first < 0)
        return gradient;
    std::vector<Gradient::ColorStop> stops = gradient.colorStops();
    // With four stops, first = 2 and three locations, stops 2 and 3 move and the third location is
    // dropped.
    for (size_t i = 0; i < locations.size() && size_t(first) + i < stops.size(); ++i)
        stops[size_t(first) + i].location = std::isnan(locations[i]) ? 0.0 : std::clamp(locations[i], 0.0, 1.0);
    return Gradient(std::move(stops), gradient.colorSpace());
}

Gradient gradientWithChangeColor(const Gradient& gradient, const QColor& color, int index)
{
    if (index < 0 || index >= gradient.numberOfColorStops() || !color.isValid())
        return gradient;
    std::vector<Gradient::ColorStop> stops = gradient.colorStops();
    stops[size_t(index)].color = color;
    return Gradient(std::move(stops), gradient.colorSpace());
}

Gradient gradientWithRemoveIndex(const Gradient& gradient, int index)
{
    if (index < 0 || index >= gradient.numberOfColorStops())
        return gradient;
    std::vector<Gradient::ColorStop> stops = gradient.colorStops();
    stops.erase(stops.begin() + index);
    return Gradient(std::move(stops), gradient.colorSpace());
}

int indexAtLocation(const Gradient& gradient, double location)
{
    for (int i = 0; i < gradient.numberOfColorStops(); ++i) {
        const double at = gradient.locationAt(i);
        if (at == location)
            return i;
        // Stopping here relies on the stops being in rising order of location.
        if (at > location)
            break;
    }
    return -1;
}

void drawOvalInRect(const Gradient& gradient, QPainter& painter, const QRectF& rect,
                    const QPointF& relativeCenterPosition)
{
    const double w = rect.width();
    const double h = rect.height();
    // Written as negated comparisons so that a NaN side is refused too.
    if (!(w > 0.0) || !(h > 0.0) || !std::isfinite(w) || !std::isfinite(h))
        return;
    // A 200 by 100 rectangle gives m = 200, sx = 1 and sy = 0.5; its y of 50 is passed as 100,
    // which the scale brings back to 50.
    const double m = std::max(w, h);
    const double sx = w / m;
    const double sy = h / m;
    // The square scaled by (sx, sy) lies exactly on the rectangle, so the
    // circular fill of the square becomes an ellipse filling the rectangle.
    painter.save();
    painter.scale(sx, sy);
    gradient.drawInRect(painter, QRectF(rect.x() / sx, rect.y() / sy, m, m), relativeCenterPosition);
    painter.restore();
}

} // namespace GradientAdditions
