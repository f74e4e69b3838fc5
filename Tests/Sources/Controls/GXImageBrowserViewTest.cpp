/*
 * Exercises the picture browser and two views that draw Core Image pictures. The browser tests
 * store a mode in the defaults, wake the browser and read back cell sizes, tips and the saved
 * mode. The view tests hand in a function that makes the picture, then check the pixels and the
 * geometry. Frames of the second view are made off the test's thread and announced by a signal, so
 * these tests wait for that signal before they read a result.
 */
#include "Platform/CoreImage/CIColor.h"
#include "Sources/Controls/GXCGCIImageView.h"
#include "Sources/Controls/GXImageBrowserView.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

using namespace ControlTest;

TEST(GXImageBrowserView, KeepsItsModePerBrowserInTheDefaults)
{
    SkinBundle bundle({}, true);
    struct Case
    {
        QVariant stored;
        int side;
        quint64 toggled;
        int toggledSide;
    };
    // The cell side is 82 times the mode: 164 for 2 and 246 for 3, while 0 or no stored value
    // gives 82. Toggling takes 2 to 1 and the other cases to 2, so it does not simply count
    // upwards.
    for (const Case& c : {Case{2, 164, 1, 82}, Case{3, 246, 2, 164}, Case{0, 82, 2, 164}, Case{QVariant(), 82, 2, 164}}) {
        GXImageBrowserView browser;
        // The object name is part of the defaults key, so it is set before the key is asked for or
        // the browser wakes.
        browser.setObjectName(QStringLiteral("Textures"));
        const QString key = QStringLiteral("ImageBrowser_Textures_RepresentationMode");
        EXPECT_EQ(browser.defaultsKey(), key);
        if (c.stored.isValid())
            bundle.defaults().setInteger(c.stored.toLongLong(), key);
        else
            bundle.defaults().removeObjectForKey(key);
        // The stored mode takes effect here, so the defaults must be filled in beforehand.
        browser.awakeFromNib();
        EXPECT_EQ(browser.currentCellSize(), QSize(c.side, c.side)) << c.stored.toString().toStdString();
        browser.toggleRepresentationMode();
        EXPECT_EQ(browser.representationMode(), c.toggled);
        EXPECT_EQ(browser.currentCellSize(), QSize(c.toggledSide, c.toggledSide));
        EXPECT_EQ(bundle.defaults().integerForKey(key), static_cast<qint64>(c.toggled));
    }
    GXImageBrowserView unnamed;
    EXPECT_EQ(unnamed.defaultsKey(), QStringLiteral("ImageBrowser_(null)_RepresentationMode"));
    EXPECT_EQ(unnamed.focusPolicy(), Qt::NoFocus);
    QSignalSpy mouseUp(&unnamed, &GXImageBrowserView::actionMouseUp);
    unnamed.resize(100, 100);
    // One click goes to the viewport and one to the browser itself; a single signal from the two
    // is enough.
    QTest::mouseClick(unnamed.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseClick(&unnamed, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_GE(mouseUp.count(), 1);
}

TEST(GXImageBrowserView, ShowsEachItemsTip)
{
    SkinBundle bundle({}, true);
    GXImageBrowserView browser;
    QStandardItemModel pictures;
    for (const char* title : {"Brick", "Sand"})
        pictures.appendRow(new QStandardItem(QString::fromLatin1(title)));
    browser.setModel(&pictures);
    browser.awakeFromNib();
    browser.resize(300, 120);
    // Tips are matched to items by position: the second string belongs to row 1.
    browser.addToolTipItems({QStringLiteral("Red brick"), QStringLiteral("Fine sand")});
    const QRect second = browser.visualRect(pictures.index(1, 0));
    EXPECT_EQ(browser.toolTipAt(second.center()), QStringLiteral("Fine sand"));
    EXPECT_EQ(browser.toolTipAt(browser.visualRect(pictures.index(0, 0)).center()), QStringLiteral("Red brick"));
    EXPECT_TRUE(browser.toolTipAt(QPoint(295, 115)).isEmpty());
}

TEST(GXLetterView, StretchesThePictureToTheView)
{
    GXLetterView view;
    view.resize(200, 200);
    EXPECT_EQ(at(render(view, 1), 100, 100).alpha(), 0) << "no controller";
    view.setController([] {
        // A 100 by 40 picture fitted into the 200 by 200 view would be 200 by 80 and leave the
        // corners clear, so red at (3, 3) can only come from stretching.
        return CIImage::imageWithColor(CIColor(1, 0, 0, 1)).imageByCroppingToRect(QRectF(0, 0, 100, 40));
    });
    const QImage pixels = render(view, 1);
    // Stretched, not fitted: red near every edge (the outermost pixel is
    // blended with the outside).
    for (QPointF p : {QPointF(3, 3), QPointF(196, 196), QPointF(3, 196), QPointF(100, 100)})
        EXPECT_TRUE(near(at(pixels, p.x(), p.y()), QColor(Qt::red)))
            << p.x() << "," << p.y() << " " << at(pixels, p.x(), p.y()).name(QColor::HexArgb).toStdString();
    // A null picture must clear the view and not leave the red one standing.
    view.setController([] { return CIImage(); });
    EXPECT_EQ(at(render(view, 1), 100, 100).alpha(), 0);
}

TEST(GXCGCIImageView, TrackPointsAndDrawingArea)
{
    struct Case
    {
        QPointF at;
        QPointF track;
    };
    const QSizeF size(300, 200);
    // The track point is 0 at the centre and runs from 1 at the left to -1 at the right, and from
    // -1 at the top to 1 at the bottom. For (0, 200) in 300 by 200 that gives (1, 1).
    for (const Case& c : {Case{{150, 100}, {0, 0}}, Case{{0, 200}, {1, 1}}, Case{{300, 0}, {-1, -1}}}) {
        EXPECT_EQ(GXCGCIImageView::trackPointFor(c.at, size), c.track) << c.at.x() << "," << c.at.y();
    }
    GXCGCIImageView view;
    view.resize(300, 200);
    EXPECT_EQ(view.destRect().size(), QSizeF(300, 200) * view.devicePixelRatioF());
    EXPECT_EQ(GXCGCIImageView::destRectFor(QSizeF(300, 200), 2), QRectF(0, 0, 600, 400));
    // 600 by 200 is halved to 300 by 100, and the 100 points left over are split into 50 above and
    // 50 below.
    EXPECT_EQ(GXCGCIImageView::fittedRect(QSizeF(600, 200), QSizeF(300, 200)), QRectF(0, 50, 300, 100));
    EXPECT_EQ(GXCGCIImageView::fittedRect(QSizeF(300, 200), QSizeF(300, 200)), QRectF(0, 0, 300, 200));

    // Starts outside the -1 to 1 range of track points, so (0, 0) below can only have come from
    // the renderer.
    QPointF seen(9, 9);
    view.preview().setRenderer([&seen](const GXDepthMapPreview&, const QPointF& track) {
        seen = track;
        return CIImage::imageWithColor(CIColor(0, 0, 1, 1)).imageByCroppingToRect(QRectF(0, 0, 600, 200));
    });
    view.show();
    QSignalSpy rendered(&view, &GXCGCIImageView::frameRendered);
    QTest::mouseMove(&view, QPoint(150, 100));
    // A frame may be announced before wait() starts, and wait() reports only later signals, so the
    // count is asked first.
    ASSERT_TRUE(rendered.count() > 0 || rendered.wait(5000));
    const QImage pixels = render(view, 1);
    EXPECT_EQ(seen, QPointF(0, 0));
    EXPECT_TRUE(near(at(pixels, 150, 100), QColor(Qt::blue)));
    EXPECT_EQ(at(pixels, 150, 20).alpha(), 0) << "fitted: 100 high, centred";
}

// Holds the first frame at a semaphore, moves the pointer twice meanwhile, and then shows that
// only the first and the last position were rendered.
TEST(GXCGCIImageView, APointerMoveDuringARenderReplacesTheWaitingOne)
{
    GXCGCIImageView view;
    view.resize(300, 200);
    // The first frame is held until the test lets it go.
    QSemaphore gate;
    QMutex seenLock;
    QList<QPointF> rendered;
    // Has to run off the test's thread: acquire() blocks until the release further down, which
    // would otherwise not be reached. The mutex guards the list that both threads use.
    view.preview().setRenderer([&](const GXDepthMapPreview&, const QPointF& track) {
        gate.acquire();
        QMutexLocker locked(&seenLock);
        rendered.append(track);
        return CIImage::imageWithColor(CIColor(1, 0, 0, 1)).imageByCroppingToRect(QRectF(0, 0, 30, 20));
    });
    QSignalSpy frames(&view, &GXCGCIImageView::frameRendered);
    view.setTrackPoint(QPointF(0.1, 0.1));
    EXPECT_TRUE(view.isRenderingFrame());
    EXPECT_FALSE(view.hasWaitingFrame());
    // Two moves while it renders: the second replaces the first.
    view.setTrackPoint(QPointF(0.2, 0.2));
    EXPECT_TRUE(view.hasWaitingFrame());
    view.setTrackPoint(QPointF(0.3, 0.3));
    // One permit for the held frame and one for the waiting frame. A third render would block at
    // the gate and keep isRenderingFrame() true.
    gate.release(2);
    // Gives up after 500 waits of 20 ms, about 10 seconds, so a lost frame fails the checks below
    // and does not hang the test.
    for (int i = 0; i < 500 && (view.isRenderingFrame() || frames.count() < 2); ++i)
        frames.wait(20);
    EXPECT_FALSE(view.isRenderingFrame());
    EXPECT_FALSE(view.hasWaitingFrame());
    EXPECT_EQ(frames.count(), 2);
    QMutexLocker locked(&seenLock);
    EXPECT_EQ(rendered, (QList<QPointF>{QPointF(0.1, 0.1), QPointF(0.3, 0.3)}));
    EXPECT_EQ(view.frameTrackPoint(), QPointF(0.3, 0.3));
    EXPECT_EQ(view.frame().size(), QSize(30, 20));
}
