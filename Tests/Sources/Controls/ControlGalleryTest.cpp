/*
 * Checks what the controls tell assistive technology: a pressable backdrop first, then the
 * focusable GX controls of the gallery page in both looks, then one slider moved by a key.
 * Interfaces are asked for directly through QAccessible, so no screen reader has to run. The
 * callbacks are plain functions that can't carry state, so they leave their findings in file-level
 * variables, which a test must reset before it installs a callback.
 */
#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXSlider.h"
#include "Tests/Sources/Controls/ControlGallery.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QAccessible>
#include <gtest/gtest.h>

#include <memory>

using namespace ControlTest;

namespace {

int valueChanges = 0;
QObject* watched = nullptr;

void recordEvent(QObject* control, double)
{
    // Events of other controls are passed over, so a change elsewhere on the page can't upset the
    // count.
    if (control == watched)
        ++valueChanges;
}

QStringList galleryWarnings;

void recordGalleryWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // The text is kept but not handed to the previous handler; it surfaces in the failure message
    // instead.
    if (type == QtWarningMsg)
        galleryWarnings << message;
}

} // namespace

// A pressable backdrop reads as a button without claiming a signal it lacks.
TEST(ControlGallery, APressableBackdropIsAButtonWithoutWarnings)
{
    ControlAccessibility::install();
    GXBackgroundView backdrop;
    backdrop.setMouseDownResponds(true);
    galleryWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordGalleryWarning);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&backdrop);
    // Put back before the assertions: ASSERT_NE leaves the test at once and would otherwise leave
    // the recorder installed for later tests.
    qInstallMessageHandler(previous);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_TRUE(galleryWarnings.isEmpty()) << galleryWarnings.join('\n').toStdString();
}

TEST(ControlGallery, EveryFocusableControlHasASpecificRoleAndAName)
{
    for (bool native : {true, false}) {
        // Declared before the gallery so that it is destroyed after it: the controls live and die
        // while the chosen look and its settings file still stand.
        SkinBundle bundle({}, native);
        std::unique_ptr<QWidget> gallery(makeControlGallery());
        gallery->show();
        int walked = 0;
        for (QWidget* widget : gallery->findChildren<QWidget*>()) {
            if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible())
                continue;
            // Children of Qt's composite widgets speak through their owner.
            if (!QString(widget->metaObject()->className()).startsWith("GX"))
                continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr) << widget->metaObject()->className();
            EXPECT_NE(accessible->role(), QAccessible::Client) << widget->metaObject()->className();
            EXPECT_NE(accessible->role(), QAccessible::NoRole) << widget->metaObject()->className();
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << widget->metaObject()->className();
            ++walked;
        }
        // Guards against a walk that finds nothing, in which case the checks above would pass
        // without having run.
        EXPECT_GT(walked, 20);
    }
}

TEST(ControlGallery, AKeyChangeSendsOneValueChangeEvent)
{
    std::unique_ptr<QWidget> gallery(makeControlGallery());
    gallery->show();
    GXSlider* slider = nullptr;
    // The value must lie strictly inside the range, since a slider already at its maximum has no
    // room to move right. With several candidates the last one is taken.
    for (GXSlider* candidate : gallery->findChildren<GXSlider*>())
        if (candidate->isEnabled() && candidate->doubleValue() > 0 && candidate->doubleValue() < candidate->maxValue())
            slider = candidate;
    ASSERT_NE(slider, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slider);
    ASSERT_NE(accessible->valueInterface(), nullptr);
    EXPECT_EQ(accessible->valueInterface()->maximumValue().toDouble(), slider->maxValue());

    valueChanges = 0;
    watched = slider;
    // The offscreen platform has no accessibility bridge, which drops the
    // events themselves: the controls' observer hears what they send.
    const auto previous = ControlAccessibility::installValueChangeObserver(recordEvent);
    key(*slider, Qt::Key_Right);
    ControlAccessibility::installValueChangeObserver(previous);
    watched = nullptr;
    // The key helper sends a press and a release, so a count of one also shows that the release
    // adds no event.
    EXPECT_EQ(valueChanges, 1);
}
