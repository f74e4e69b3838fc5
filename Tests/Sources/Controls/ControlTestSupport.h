#pragma once

// What the controls' tests share: a bundle of one-colour skin pictures, the
// choice of look for a test, rendering into images of a device pixel ratio,
// and mouse and key input given through QTest.

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <map>
#include <vector>
#include <memory>

namespace ControlTest {

// A picture of the test bundle: one colour over its whole area, `width` x
// `height` points, written at 1x and 2x.
struct Swatch
{
    QString name;
    double width;
    double height;
    QColor color;
};

// Makes the bundle (Images/ of a temporary folder) the workspace's, chooses
// the look (native or skinned) through "GXNativeControls" for the test's
// duration, and puts everything back when it goes.
class SkinBundle
{
public:
    SkinBundle(const std::vector<Swatch>& swatches, bool nativeControls)
        : m_defaults(std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("settings.conf"))))
    {
        QDir(m_folder.path()).mkpath(QStringLiteral("Images"));
        for (const Swatch& swatch : swatches) {
            for (int scale : {1, 2}) {
                QImage image(qRound(swatch.width * scale), qRound(swatch.height * scale), QImage::Format_ARGB32);
                image.fill(swatch.color);
                const QString suffix = scale == 2 ? QStringLiteral("@2x") : QString();
                image.save(m_folder.filePath(QStringLiteral("Images/") + swatch.name + suffix + QStringLiteral(".png")));
            }
        }
        m_defaults->setBool(nativeControls, QStringLiteral("GXNativeControls"));
        GXWorkspace::Locations locations;
        locations.bundleResources = m_folder.path();
        locations.container = m_folder.filePath(QStringLiteral("container"));
        locations.defaults = m_defaults.get();
        GXWorkspace::setLocations(locations);
        ControlSkin::clearCache();
    }
    ~SkinBundle()
    {
        GXWorkspace::setLocations(GXWorkspace::Locations());
        ControlSkin::clearCache();
    }
    UserDefaults& defaults() { return *m_defaults; }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<UserDefaults> m_defaults;
};

// The widget drawn alone into a transparent image of that ratio.
inline QImage render(QWidget& widget, qreal ratio)
{
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The pixel of the image at a point (in points) of the widget.
inline QColor at(const QImage& image, double x, double y)
{
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Mouse and keys as a user gives them, through QTest (positions in whole
// points; QTest keeps the pressed buttons between calls, so a move after a
// press is a drag).
inline void press(QWidget& w, QPointF p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mousePress(&w, Qt::LeftButton, modifiers, p.toPoint());
}
inline void drag(QWidget& w, QPointF p) { QTest::mouseMove(&w, p.toPoint()); }
inline void release(QWidget& w, QPointF p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mouseRelease(&w, Qt::LeftButton, modifiers, p.toPoint());
}

inline void key(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(&widget, Qt::Key(key), modifiers);
}

} // namespace ControlTest
