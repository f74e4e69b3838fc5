/*
 * Drives the preferences window through its real controls and checks the result in three places:
 * the stored defaults, the notifications posted, and the pixels or palettes of open windows. The
 * fixture listens on the default notification center and records names and senders, while its
 * static helpers read a canvas pixel and predict the chequerboard colour at a document point. Most
 * tests show the window, operate a control as a user would, then read back the store or sample the
 * canvas. The last two set the background directly and check the page drawing itself, at pixel
 * ratio 2, zoomed in, and against the PNG export.
 */
#include "Sources/Window/Dialogs/GXPreferencesWindowController.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/SequentialArchive.h"
#include "Sources/Application/GXAppearancePalettes.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Document/GX3DocumentExport.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Tests/Support/WindowRoadSupport.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The preferences window of the running application, over windows of its
// own designs.
class GXPreferencesWindowTest : public WindowRoadTest
{
protected:
    void SetUp() override
    {
        WindowRoadTest::SetUp();
        NotificationCenter& center = NotificationCenter::defaultCenter();
        // The callback copies the name, because the list this loop walks is gone by the time a
        // notification arrives.
        for (const QString& name : {GXPreferencesWindowController::validateViewNotification,
                                    GXPreferencesWindowController::changeAppearanceNotification}) {
            center.addObserver(name, &observer, [this, name](const Notification& notification) {
                // Both lists grow together, so senders[i] is the sender of posted[i].
                posted.append(name);
                senders.append(notification.sender);
            });
        }
    }
    void TearDown() override
    {
        // The callbacks hold a pointer to this fixture and the default center outlives it, so they
        // must be removed before the fixture goes. Doing it first also keeps anything posted while
        // the window hides out of the lists.
        NotificationCenter::defaultCenter().removeObservers(&observer);
        if (GXPreferencesWindowController* window = GXPreferencesWindowController::sharedPreferences())
            window->hide();
        WindowRoadTest::TearDown();
    }

    // An empty design of 120 x 90 points in its window.
    GXWindowController* openEmpty(GXApplicationUI& ui, const QString& name)
    {
        // The design is a local that ends with this call; the window is opened from what was
        // saved. Without layers, the canvas shows just the page, which lets the tests predict its
        // pixels.
        GX3Document design;
        design.setWritesPreviews(false);
        design.setSize(QSizeF(120, 90));
        return open(ui, save(design, name));
    }

    // The canvas's pixel at a point of the document.
    static QColor canvasPixel(GXWindowController* window, const QPointF& at)
    {
        // Documents measure y upwards from the bottom of the page, and documentToWidget turns that
        // into widget coordinates. The grabbed image has devicePixelRatio pixels per widget unit,
        // hence the multiplication: at ratio 2, widget x 10.3 becomes 20.6 and falls in pixel 20.
        // Flooring picks the pixel that contains the point, where rounding could pick its
        // neighbour. The point has to be on the visible canvas.
        GXView* canvas = window->editView();
        const QImage shown = canvas->grab().toImage();
        const QPointF device = canvas->documentToWidget().map(at) * shown.devicePixelRatio();
        return shown.pixelColor(int(std::floor(device.x())), int(std::floor(device.y())));
    }

    // Whether the chequerboard at a zoom puts a grey square at a point.
    static bool chequerIsGrey(const QPointF& at, double zoom)
    {
        // Squares are 15 screen points wide, cut down to whole document points and never below 1.
        // Zoom 1 gives 15; zoom 2 gives 7, not 7.5, so a square is then 14 screen points wide.
        const double side = std::max(1.0, std::trunc(15.0 / zoom));
        const auto row = qint64(std::floor(at.y() / side));
        const auto column = qint64(std::floor(at.x() / side));
        // The square at the page's lower left corner is row 0, column 0 and grey. At zoom 1 the
        // point (47.5, 62.5) is in column 3, row 4, an odd sum, so white; at zoom 2 it is in
        // column 6, row 8, so grey.
        return (row + column) % 2 == 0;
    }

    // Serves only as the identity under which the callbacks are registered and later removed
    // together.
    QObject observer;
    QStringList posted;
    QList<QObject*> senders;
};

// White 0.66 in eight bits.
const QColor kPrefsTestGrey(168, 168, 168);

// Each channel is judged by itself and alpha is ignored: against 168, a value of 170 passes and
// 171 does not.
bool prefsCloseColour(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The border's dark neutral grey (white 0.3 as the canvas composes it).
bool prefsIsBorder(const QColor& shown)
{
    // White 0.3 is about 77 of 255, and the range leaves room on both sides for blending. The
    // chequerboard's 168 and white lie outside it, and the coloured backgrounds fail the test for
    // equal channels.
    return shown.red() == shown.green() && shown.green() == shown.blue() && shown.red() >= 60 && shown.red() <= 100;
}

} // namespace

// Each control stores its key at once and announces what the windows or
// the application must follow.
TEST_F(GXPreferencesWindowTest, EachControlWritesItsKeyAndPostsItsNotification)
{
    GXApplicationUI ui;
    GXPreferencesWindowController* prefs = ui.controller().preferencesWindow();
    ASSERT_EQ(prefs, GXPreferencesWindowController::sharedPreferences());
    ui.controller().preferences();
    ASSERT_TRUE(prefs->isVisible());
    UserDefaults& store = GXWorkspace::userDefaults();
    const QString validate = GXPreferencesWindowController::validateViewNotification;
    const QString appearance = GXPreferencesWindowController::changeAppearanceNotification;

    // One row of the table: change works the control, stored reads the result back, and
    // notification is the single name expected.
    struct Case
    {
        const char* control;
        std::function<void()> change;
        std::function<bool()> stored;
        QString notification; // empty: none
    };
    // The rows share one window and one store and run in this order, so each starts from what the
    // rows before it left. The colour well, for instance, follows the chequerboard so that its
    // switch back to the plain background is a real change. A click toggles, so rows that expect
    // true rely on the key starting out false.
    const QList<Case> cases = {
        {"margin slider", [&] { prefs->marginSlider()->setValue(12); },
         [&] { return store.integerForKey(QStringLiteral("KPMarginForSavingFrame")) == 12
                   && prefs->marginTextField()->text() == QLatin1String("12"); }, {}},
        {"margin field",
         [&] {
             // Setting text from code does not emit editingFinished, which Qt sends on Return or
             // loss of focus, so the test emits it itself.
             prefs->marginTextField()->setText(QStringLiteral("9"));
             emit prefs->marginTextField()->editingFinished();
         },
         [&] { return store.integerForKey(QStringLiteral("KPMarginForSavingFrame")) == 9
                   && prefs->marginSlider()->value() == 9; }, {}},
        {"resolution",
         [&] {
             prefs->resolutionTextField()->setText(QStringLiteral("300"));
             emit prefs->resolutionTextField()->editingFinished();
         },
         [&] { return store.integerForKey(QStringLiteral("KPPasteboardResolution")) == 300; }, {}},
        {"clipboard format",
         [&] {
             // Likewise, activated is sent for a user's choice and not for setCurrentIndex.
             // Looking the entry up by its data keeps the test independent of the order of the
             // rows.
             prefs->formatPBoard()->setCurrentIndex(prefs->formatPBoard()->findData(2));
             emit prefs->formatPBoard()->activated(prefs->formatPBoard()->currentIndex());
         },
         [&] { return store.integerForKey(QStringLiteral("KPPasteboardFormat")) == 2; }, {}},
        {"processor only", [&] { prefs->onlyCPUButton()->click(); },
         [&] { return store.boolForKey(QStringLiteral("GXOnlyCPU")); }, validate},
        {"chequerboard", [&] { prefs->chequerboardButton()->click(); },
         [&] { return store.stringForKey(QStringLiteral("GXBackground")) == QLatin1String("ChessDesc"); }, validate},
        {"colour well",
         [&] {
             prefs->backgroundColorWell()->setColor(QColor(200, 120, 40));
             emit prefs->backgroundColorWell()->action();
         },
         [&] {
             // Picking a colour also selects the plain background, whose stored name is WhiteColor
             // whatever the colour is. If the archived colour cannot be read, the invalid QColor
             // put in its place does not match and the check fails.
             return store.stringForKey(QStringLiteral("GXBackground")) == QLatin1String("WhiteColor")
                 && prefs->plainColorButton()->isChecked()
                 && SequentialArchive::colorFromArchivedData(store.objectForKey(QStringLiteral("GXBackgroundColor"))
                                                                 .toByteArray())
                            .valueOr(QColor())
                        .rgb() == QColor(200, 120, 40).rgb();
         },
         validate},
        {"glass overlay", [&] { prefs->glassOverlayButton()->click(); },
         [&] { return store.boolForKey(QStringLiteral("GXSharpViewGlassOverlay")); }, validate},
        {"appearance",
         [&] {
             prefs->appearancePopUpButton()->setCurrentIndex(prefs->appearancePopUpButton()->findData(2));
             emit prefs->appearancePopUpButton()->activated(prefs->appearancePopUpButton()->currentIndex());
         },
         [&] { return store.integerForKey(QStringLiteral("GXAppearance")) == 2 && prefs->appearanceTag() == 2; },
         appearance},
        {"automatic updates",
         [&] {
             // The start value is not assumed. The expected result is its opposite, kept in the
             // store under a key of the test's own because the stored function cannot see this
             // local.
             const bool before = ui.controller().automaticUpdateChecks();
             prefs->autoCheckUpdatesButton()->click();
             store.setBool(!before, QStringLiteral("expected update checks"));
         },
         [&] {
             return ui.controller().automaticUpdateChecks()
                     == store.boolForKey(QStringLiteral("expected update checks"))
                 && prefs->autoCheckUpdatesButton()->isChecked() == ui.controller().automaticUpdateChecks();
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        // Cleared for every row, so that only this control's notifications are counted. No event
        // loop runs between the change and the checks, so storing and posting must both happen
        // before the control's signal returns.
        posted.clear();
        senders.clear();
        c.change();
        EXPECT_TRUE(c.stored());
        if (c.notification.isEmpty()) {
            EXPECT_TRUE(posted.isEmpty()) << posted.join(u',').toStdString();
        } else {
            // Comparing the whole list also catches a notification posted twice. The appearance
            // change names the preferences window as its sender; the view validation carries none.
            ASSERT_EQ(posted, QStringList{c.notification});
            EXPECT_EQ(senders.value(0), c.notification == appearance ? static_cast<QObject*>(prefs) : nullptr);
        }
    }
    // Shown again, the window reads what was stored.
    prefs->hide();
    // Written behind the hidden window's back, and different from the 9 left by the margin field,
    // so the controls can show 33 only by reading the store again.
    store.setInteger(33, QStringLiteral("KPMarginForSavingFrame"));
    ui.controller().preferences();
    EXPECT_EQ(prefs->marginSlider()->value(), 33);
    EXPECT_EQ(prefs->marginTextField()->text(), QStringLiteral("33"));
    EXPECT_TRUE(prefs->plainColorButton()->isChecked());
    // The help page is one we ship.
    QUrl opened;
    // Records the address in place of starting a browser; returning true reports that the page was
    // opened.
    prefs->setURLOpener([&](const QUrl& url) {
        opened = url;
        return true;
    });
    EXPECT_TRUE(prefs->help());
    EXPECT_TRUE(opened.isLocalFile());
    EXPECT_TRUE(QFileInfo::exists(opened.toLocalFile()));
    EXPECT_EQ(prefs->findChild<QMessageBox*>(QStringLiteral("helpPageNotShown")), nullptr);
    // Without a program for web pages, Help says so and names the page.
    prefs->setURLOpener([](const QUrl&) { return false; });
    EXPECT_FALSE(prefs->help());
    auto* told = prefs->findChild<QMessageBox*>(QStringLiteral("helpPageNotShown"));
    ASSERT_NE(told, nullptr);
    EXPECT_TRUE(told->isVisible());
    // The failing opener records nothing, so opened still holds the page from the first call, and
    // the message must name that same file.
    EXPECT_TRUE(told->informativeText().contains(opened.toLocalFile()));
    told->close();
    prefs->setURLOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
}

// The appearance in force is read once a run: choosing another one
// changes the application now, while the running tag stays.
TEST_F(GXPreferencesWindowTest, TheRunningAppearanceTagIsReadOncePerRun)
{
    GXApplicationUI ui;
    GXPreferencesWindowController* prefs = ui.controller().preferencesWindow();
    ASSERT_NE(prefs, nullptr);
    const qint64 running = GXEnvironment::runningAppearanceTag();
    EXPECT_EQ(prefs->runningAppearanceTag(), running);
    ui.controller().preferences();
    QComboBox* popUp = prefs->appearancePopUpButton();
    // Picks a tag that differs from the running one, so the choice is a real change: 0 or 2 leads
    // to 1, and 1 leads to 2.
    const int other = running == 1 ? 2 : 1;
    popUp->setCurrentIndex(popUp->findData(other));
    emit popUp->activated(popUp->currentIndex());
    EXPECT_EQ(prefs->appearanceTag(), other);
    EXPECT_EQ(GXWorkspace::userDefaults().integerForKey(QStringLiteral("GXAppearance")), other);
    EXPECT_EQ(GXEnvironment::runningAppearanceTag(), running);
    EXPECT_EQ(prefs->runningAppearanceTag(), running);
    // Tag 1 is the dark appearance and tag 2 the light one.
    EXPECT_EQ(GXEnvironment::currentAppearance(),
              other == 1 ? GXEnvironment::darkAquaAppearanceName : GXEnvironment::aquaAppearanceName);
    // Back to the desktop's.
    popUp->setCurrentIndex(popUp->findData(0));
    emit popUp->activated(popUp->currentIndex());
    EXPECT_EQ(GXWorkspace::userDefaults().integerForKey(QStringLiteral("GXAppearance")), 0);
    GXEnvironment::setApplicationAppearance(QString());
}

// Dark and Light in the preferences reach every window and panel, both ways:
// the toolkit's windows by the application's palette, the application's own
// drawing by the appearance; Default gives the desktop's palette back.
TEST_F(GXPreferencesWindowTest, EveryWindowFollowsTheAppearanceBothWays)
{
    // Taken before the application objects exist, so it is the untouched palette that Default must
    // restore at the end.
    const QPalette desktop = QApplication::palette();
    ASSERT_FALSE(GXAppearancePalettes::isDark(desktop)) << "the tests' desktop draws light";
    GXApplicationUI ui;
    GX3Document design;
    design.setWritesPreviews(false);
    design.setSize(QSizeF(120, 90));
    design.addLayer(GX3Layer::defaultLayer3D(false, design.size()));
    GXWindowController* window = open(ui, save(design, QStringLiteral("Appearance.gyx4")));
    ASSERT_NE(window, nullptr);
    // With the layer selected, the inspector has sections whose titles can be checked.
    window->editView()->setSelectedLayerIndexes({0});
    GXPreferencesWindowController* prefs = ui.controller().preferencesWindow();
    ui.controller().preferences();
    QComboBox* popUp = prefs->appearancePopUpButton();
    QLabel* caption = window->findChild<QLabel*>();
    ASSERT_NE(caption, nullptr);
    // The inspector's section titles are drawn in the appearance's colour.
    const QList<QLineEdit*> titles = window->findChildren<QLineEdit*>(QStringLiteral("comboHeaderTitle"));
    // all_of is true for an empty list, so without this check the title tests could pass with
    // nothing to look at.
    ASSERT_FALSE(titles.isEmpty());
    const auto titlesLight = [&titles](bool light) {
        return std::all_of(titles.begin(), titles.end(), [light](const QLineEdit* title) {
            return (title->palette().color(QPalette::Text).lightnessF() > 0.5) == light;
        });
    };
    const auto choose = [popUp](int tag) {
        popUp->setCurrentIndex(popUp->findData(tag));
        emit popUp->activated(popUp->currentIndex());
        QCoreApplication::processEvents();
    };
    // Text that reads against its background: one of them light, the other dark.
    const auto darkSurface = [](const QWidget* widget) {
        // Background and text are both tested, so a widget that took over only half of the palette
        // counts as neither dark nor light.
        const QPalette palette = widget->palette();
        return palette.color(QPalette::Window).lightnessF() < 0.5
               && palette.color(QPalette::WindowText).lightnessF() > 0.5;
    };
    const auto lightSurface = [](const QWidget* widget) {
        const QPalette palette = widget->palette();
        return palette.color(QPalette::Window).lightnessF() > 0.5
               && palette.color(QPalette::WindowText).lightnessF() < 0.5;
    };
    // The second round enters dark from light, and so catches a widget that follows the first
    // switch but not later ones.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        choose(1);
        EXPECT_TRUE(GXEnvironment::isDarkAppearance());
        for (const QWidget* widget : {static_cast<const QWidget*>(window), static_cast<const QWidget*>(caption),
                                      static_cast<const QWidget*>(prefs)})
            EXPECT_TRUE(darkSurface(widget)) << widget->metaObject()->className();
        EXPECT_TRUE(titlesLight(true));
        choose(2);
        EXPECT_FALSE(GXEnvironment::isDarkAppearance());
        for (const QWidget* widget : {static_cast<const QWidget*>(window), static_cast<const QWidget*>(caption),
                                      static_cast<const QWidget*>(prefs)})
            EXPECT_TRUE(lightSurface(widget)) << widget->metaObject()->className();
        EXPECT_TRUE(titlesLight(false));
    }
    // Goes to dark first, so that Default has a palette to undo; coming straight from light, a
    // leftover could go unnoticed.
    choose(1);
    choose(0);
    EXPECT_EQ(QApplication::palette(), desktop);
    EXPECT_TRUE(lightSurface(window));
}

// The background chosen reaches the canvas of every open window.
TEST_F(GXPreferencesWindowTest, TheBackgroundReachesEveryOpenWindow)
{
    GXApplicationUI ui;
    GXWindowController* first = openEmpty(ui, QStringLiteral("First.gyx4"));
    GXWindowController* second = openEmpty(ui, QStringLiteral("Second.gyx4"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    GXPreferencesWindowController* prefs = ui.controller().preferencesWindow();
    ui.controller().preferences();
    // Squares are 15 points wide at actual size: x 5.5 is in column 0 and x 20.5 in column 1, both
    // in row 0, so the first is grey and the second white.
    const QPointF greySquare(5.5, 5.5);
    const QPointF whiteSquare(20.5, 5.5);
    prefs->chequerboardButton()->click();
    for (GXWindowController* window : {first, second}) {
        EXPECT_TRUE(prefsCloseColour(canvasPixel(window, greySquare), kPrefsTestGrey));
        EXPECT_EQ(canvasPixel(window, whiteSquare), QColor(Qt::white));
    }
    prefs->backgroundColorWell()->setColor(QColor(30, 160, 90));
    emit prefs->backgroundColorWell()->action();
    // The two points differed on the chequerboard; one colour at both shows that the squares are
    // gone.
    for (GXWindowController* window : {first, second}) {
        EXPECT_EQ(canvasPixel(window, greySquare), QColor(30, 160, 90));
        EXPECT_EQ(canvasPixel(window, whiteSquare), QColor(30, 160, 90));
    }
    first->close();
    second->close();
}

// The glass box: every open window's canvas dims what lies outside the
// page to half its brightness, and the page stays as it is; unticked, the
// grey wash comes back.
TEST_F(GXPreferencesWindowTest, TheGlassBoxDimsOutsideThePageInEveryWindow)
{
    GXApplicationUI ui;
    GXWindowController* first = openEmpty(ui, QStringLiteral("GlassA.gyx4"));
    GXWindowController* second = openEmpty(ui, QStringLiteral("GlassB.gyx4"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    GXPreferencesWindowController* prefs = ui.controller().preferencesWindow();
    ui.controller().preferences();
    const QPointF outside(-6, 45);
    // This point is in column 4, row 3 of the squares, an odd sum, so it is white on a
    // chequerboard as well as on a white page.
    const QPointF inside(60, 45);
    // Filled in window order, first then second, which is how the last loop pairs each colour with
    // its window.
    QList<QColor> washed;
    for (GXWindowController* window : {first, second})
        washed << canvasPixel(window, outside);
    // The click toggles, so the box has to start out unticked for the next check to mean dimming.
    ASSERT_FALSE(prefs->glassOverlayButton()->isChecked());
    prefs->glassOverlayButton()->click();
    EXPECT_TRUE(GXWorkspace::userDefaults().boolForKey(GXPreferencesWindowController::glassOverlayKey));
    for (GXWindowController* window : {first, second}) {
        const QColor dimmed = canvasPixel(window, outside);
        // Checks only that the outside got darker, not by how much.
        EXPECT_LT(dimmed.lightness(), washed.first().lightness());
        EXPECT_EQ(canvasPixel(window, inside), QColor(Qt::white));
    }
    prefs->glassOverlayButton()->click();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(canvasPixel(i == 0 ? first : second, outside), washed[i]);
    first->close();
    second->close();
}

// At device pixel ratio 2 the page is the same picture in twice as many
// pixels: 15-point squares are 30 pixels, the border is one point.
TEST_F(GXPreferencesWindowTest, ThePageKeepsItsPointsAtPixelRatioTwo)
{
    GXApplicationUI ui;
    GXWindowController* window = openEmpty(ui, QStringLiteral("Ratio.gyx4"));
    ASSERT_NE(window, nullptr);
    GXView* canvas = window->editView();
    const auto pixelAtRatioTwo = [canvas](const QPointF& at) {
        // Twice the canvas's size at ratio 2 keeps the logical size unchanged, so render lays the
        // canvas out as on screen with two pixels per point. A new QImage holds undefined pixels,
        // hence the fill.
        QImage image(canvas->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2.0);
        image.fill(Qt::transparent);
        canvas->render(&image);
        const QPointF device = canvas->documentToWidget().map(at) * 2.0;
        return image.pixelColor(int(std::floor(device.x())), int(std::floor(device.y())));
    };
    const QColor plain(40, 90, 200);
    GXWorkspace::userDefaults().setObject(SequentialArchive::archivedDataWithColor(plain), QStringLiteral("GXBackgroundColor"));
    GXPreferencesController::setBackground(QStringLiteral("WhiteColor"));
    EXPECT_EQ(pixelAtRatioTwo(QPointF(60, 45)), plain);
    // Counted from the page's edge, 0.25 points is pixel 0, inside a border two pixels wide, while
    // 2.0 points is pixel 4, well past it.
    EXPECT_TRUE(prefsIsBorder(pixelAtRatioTwo(QPointF(0.25, 45)))) << pixelAtRatioTwo(QPointF(0.25, 45)).name().toStdString();
    EXPECT_EQ(pixelAtRatioTwo(QPointF(2.0, 45)), plain);
    GXPreferencesController::setBackground(QStringLiteral("ChessDesc"));
    // The points at 14.75 and 15.25 fall in pixels 29 and 30, on either side of the first
    // boundary, so a square even one pixel too wide or too narrow shows up.
    for (const QPointF at : {QPointF(3.25, 3.25), QPointF(14.75, 3.25), QPointF(15.25, 3.25), QPointF(29.75, 18.5),
                             QPointF(47.5, 62.5)}) {
        EXPECT_TRUE(prefsCloseColour(pixelAtRatioTwo(at), chequerIsGrey(at, 1.0) ? kPrefsTestGrey : QColor(Qt::white)))
            << at.x() << ", " << at.y();
    }
    window->close();
}

// The page: the chequerboard's 15-point squares or the plain colour, inside
// a one-point border, at actual size and zoomed in; and what the canvas
// shows of an empty design is what its export holds.
TEST_F(GXPreferencesWindowTest, TheCanvasPageAgreesWithTheExport)
{
    GXApplicationUI ui;
    GXWindowController* window = openEmpty(ui, QStringLiteral("Page.gyx4"));
    ASSERT_NE(window, nullptr);
    auto* document = qobject_cast<GX3Document*>(window->document());
    const QColor plain(200, 120, 40);
    UserDefaults& store = GXWorkspace::userDefaults();
    store.setObject(SequentialArchive::archivedDataWithColor(plain), QStringLiteral("GXBackgroundColor"));

    for (const double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        window->zoom(zoom);
        settle();
        // The border: the outermost screen point of the page.
        GXPreferencesController::setBackground(QStringLiteral("WhiteColor"));
        window->editView()->update();
        // Dividing by the zoom keeps the sample a quarter of a screen point inside the page's
        // edge; at zoom 2 it is 0.125 document points.
        const double edge = 0.25 / zoom;
        EXPECT_TRUE(prefsIsBorder(canvasPixel(window, QPointF(edge, 45)))) << canvasPixel(window, QPointF(edge, 45)).name().toStdString();
        EXPECT_TRUE(prefsIsBorder(canvasPixel(window, QPointF(120 - edge, 45)))) << canvasPixel(window, QPointF(120 - edge, 45)).name().toStdString();
        EXPECT_TRUE(prefsIsBorder(canvasPixel(window, QPointF(60, 90 - edge)))) << canvasPixel(window, QPointF(60, 90 - edge)).name().toStdString();
        EXPECT_EQ(canvasPixel(window, QPointF(60, 45)), plain);
        // The chequerboard, square by square along the diagonal and a row.
        GXPreferencesController::setBackground(QStringLiteral("ChessDesc"));
        window->editView()->update();
        // The same points land on different squares at each zoom: (18.5, 3.5) is in column 1 and
        // white at zoom 1, but in column 2 and grey at zoom 2, where squares are 7 points wide.
        for (const QPointF at : {QPointF(3.5, 3.5), QPointF(18.5, 3.5), QPointF(33.5, 3.5), QPointF(3.5, 18.5),
                                 QPointF(18.5, 18.5), QPointF(47.5, 62.5), QPointF(100.5, 80.5)}) {
            EXPECT_TRUE(prefsCloseColour(canvasPixel(window, at), chequerIsGrey(at, zoom) ? kPrefsTestGrey : QColor(Qt::white)))
                << at.x() << ", " << at.y();
        }
    }
    // The comparisons below match canvas and export pixel by pixel, which needs both at one pixel
    // per document point.
    window->zoom(1.0);
    settle();

    // A plain colour: the export without transparency is that colour where
    // the canvas shows it.
    GXPreferencesController::setBackground(QStringLiteral("WhiteColor"));
    GXPreferencesController::setExportTransparentBackground(false);
    QImage canvas = shot(window);
    Result<QByteArray> png = GX3DocumentExport::dataOfType(*document, GX3DocumentExport::typePNG);
    ASSERT_TRUE(png);
    QImage exported = QImage::fromData(*png).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(exported.size(), canvas.size());
    int differing = 0;
    // The outermost pixel on each side is left out, because the canvas draws the page's border
    // there.
    for (int y = 1; y < canvas.height() - 1; ++y)
        for (int x = 1; x < canvas.width() - 1; ++x)
            differing += canvas.pixel(x, y) == exported.pixel(x, y) ? 0 : 1;
    EXPECT_EQ(differing, 0);

    // The chequerboard stands for transparency: the export is transparent
    // and, laid over the squares, is what the canvas shows.
    GXPreferencesController::setBackground(QStringLiteral("ChessDesc"));
    GXPreferencesController::setExportTransparentBackground(true);
    canvas = shot(window);
    png = GX3DocumentExport::dataOfType(*document, GX3DocumentExport::typePNG);
    ASSERT_TRUE(png);
    exported = QImage::fromData(*png).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(exported.size(), canvas.size());
    differing = 0;
    for (int y = 1; y < canvas.height() - 1; ++y)
        for (int x = 1; x < canvas.width() - 1; ++x) {
            // Image rows run down from the top while document y runs up, so the row is flipped and
            // the pixel's centre taken. In a picture 90 pixels high, pixel (1, 1) is the point
            // (1.5, 88.5): column 0, row 5, a white square.
            const QPointF at(x + 0.5, canvas.height() - y - 0.5);
            const QColor square = chequerIsGrey(at, 1.0) ? kPrefsTestGrey : QColor(Qt::white);
            // A fully transparent pixel lets the square show; any other is taken at its own colour
            // without blending, so a stray mark in the export would count as a difference.
            const QColor laid = qAlpha(exported.pixel(x, y)) == 0 ? square : QColor(exported.pixel(x, y));
            differing += prefsCloseColour(QColor(canvas.pixel(x, y)), laid) ? 0 : 1;
        }
    EXPECT_EQ(differing, 0);
    window->close();
}
