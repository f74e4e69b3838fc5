#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/BezierPath.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3PenDataSource.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Foundation/GXBezierPathArray.h"
#include "Sources/Foundation/GXDot_pt.h"
#include "Tests/Sources/Foundation/GeometryTestSupport.h"

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QtGlobal>

#include <map>
#include <memory>
#include <vector>

// Layers and content for the model core's tests: plain outlines and
// stand-in sources whose figures do not depend on fonts or files, pen point
// lists written as words, pixels read the way the output counts them, and the
// log while a test runs.
namespace core3test {

using geometrytest::expectPointNear;
using geometrytest::expectRectNear;
using geometrytest::isFiniteRect;

// Collects the texts of the messages logged while it lives.
class LogCapture
{
public:
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handle)) { s_messages.clear(); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList messages() { return s_messages; }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { s_messages.append(message); }
    static inline QStringList s_messages;
    QtMessageHandler m_previous;
};

// Observes one content source: its cacheValid changes and its change
// notifications.
struct SourceObserver
{
    explicit SourceObserver(GX3DataSource& source)
    {
        QObject::connect(&source, &GX3DataSource::cacheValidChanged, &context,
                         [this](bool valid) { changes.push_back(valid); });
        NotificationCenter::defaultCenter().addObserver(GX3DataSourceChangedNotificationName, &source, &context,
                                                        [this](const Notification&) { ++notifications; });
    }
    QObject context;
    std::vector<bool> changes;
    int notifications = 0;
};

// ---- Content --------------------------------------------------------------------

// A width x height rectangle at the origin, as an outline.
inline GXBezierPathArray rectangleOutline(double width, double height)
{
    GXBezierPathArray array;
    array.addObject(BezierPath::bezierPathWithRect(QRectF(0, 0, width, height)));
    return array;
}

// Plain-path content of one path.
inline std::shared_ptr<GX3DataSource> pathSource(const BezierPath& path)
{
    GXBezierPathArray outline;
    outline.addObject(path);
    return std::make_shared<GX3DataSource>(outline);
}

// The lower-left half of a width x height rectangle: tells mirrors and turns
// apart.
inline BezierPath lowerLeftTriangle(double width, double height)
{
    BezierPath path;
    path.moveTo(QPointF(0, 0));
    path.lineTo(QPointF(width, 0));
    path.lineTo(QPointF(0, height));
    path.closePath();
    return path;
}

// Content that counts as text, with a chosen outline and one-line aspect, so
// that figures do not depend on the fonts installed.
class TextLikeSource : public GX3DataSource
{
public:
    explicit TextLikeSource(double width = 200, double height = 100, float aspect = 1.0f)
        : GX3DataSource(rectangleOutline(width, height)), aspect(aspect)
    {
    }
    bool isTextSource() const override { return true; }
    qint32 sourceType() const override { return GX3SourceTypeText; }
    float oneStringHeightAspect() override { return aspect; }
    float aspect;
};

// ---- Layers and their pixels ----------------------------------------------------

inline const QColor kRed{255, 0, 0};

// A 2D layer of plain-path content filled red.
inline std::unique_ptr<GX3Layer> plainLayer(const QRectF& frame, const BezierPath& path)
{
    auto layer = std::make_unique<GX3Layer>();
    layer->init2D();
    layer->setDataSource(pathSource(path));
    layer->setBoundsWithoutBinding(frame);
    layer->styleUnit2D()->gradientUnit()->setColor(kRed);
    return layer;
}

inline std::unique_ptr<GX3Layer> rectangleLayer(const QRectF& frame)
{
    return plainLayer(frame, BezierPath::bezierPathWithRect(QRectF(QPointF(0, 0), frame.size())));
}

inline bool isFiniteFrame(const GX3Layer& layer)
{
    return isFiniteRect(layer.bounds());
}

// Pixel (x, y) counted from the bottom-left, as the output space counts;
// straight colour.
inline QColor at(const QImage& image, int x, int y)
{
    return QColor::fromRgba(image.convertToFormat(QImage::Format_ARGB32).pixel(x, image.height() - 1 - y));
}

// ---- Pen point lists ------------------------------------------------------------

// Point lists written as words: a letter names one point object (the same
// letter twice is the same object), an upper-case letter marks a start
// ("S a b c S" is a closed sub-path, "S a b c" an open one). The n-th new
// letter stands at (10 n, 5 n), its handles off the point.
class PenDots
{
public:
    // How describe() writes a point that no word has named: as "?", or (for
    // lists of points the code under test makes) by the next free letter in
    // order of appearance, kept from then on.
    enum class Unnamed { Marked, Named };

    explicit PenDots(Unnamed unnamed = Unnamed::Marked) : m_unnamed(unnamed) {}

    GXPenDotList make(const QString& words)
    {
        GXPenDotList list;
        for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            list.append(dot(word));
        return list;
    }

    // The point named by a word; an upper-case word sets its start bit.
    GXPenDot dot(const QString& word)
    {
        const QChar letter = word.at(0).toLower();
        GXPenDot& dot = m_byLetter[letter];
        if (!dot) {
            const double k = double(m_byLetter.size());
            dot = std::make_shared<GXDot_pt>(GXDot_pt::newPenDotForPoint({10 * k, 5 * k}));
            dot->setControlPoint1(dot->point() + QPointF(-1, 2));
            dot->setControlPoint2(dot->point() + QPointF(1, -2));
            m_names[dot.get()] = letter;
        }
        if (word.at(0).isUpper())
            dot->setIsStart(true);
        return dot;
    }

    QString describe(const GXPenDotList& list)
    {
        QStringList words;
        for (const GXPenDot& dot : list) {
            const QChar letter = nameOf(dot);
            words << (dot->isStart() ? letter.toUpper() : letter);
        }
        return words.join(QLatin1Char(' '));
    }

private:
    QChar nameOf(const GXPenDot& dot)
    {
        if (const auto it = m_names.find(dot.get()); it != m_names.end())
            return it->second;
        if (m_unnamed == Unnamed::Marked)
            return QLatin1Char('?');
        QChar letter = QLatin1Char('a');
        while (m_byLetter.count(letter))
            letter = QChar(letter.unicode() + 1);
        m_byLetter[letter] = dot;
        m_names.emplace(dot.get(), letter);
        return letter;
    }

    Unnamed m_unnamed;
    std::map<QChar, GXPenDot> m_byLetter;
    std::map<const GXDot_pt*, QChar> m_names;
};

} // namespace core3test
