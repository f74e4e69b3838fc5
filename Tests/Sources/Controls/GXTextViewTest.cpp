/*
 * Checks how a text view handles a font change sent by a font panel. The view asks the sender to
 * convert the font of each run in the selection, unless its delegate has a changeFont of its own,
 * which then gets the sender instead. Both ways need the view to have the focus.
 */
#include "Platform/Text/FontManager.h"
#include "Sources/Controls/GXTextView.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

// The panel's answer: every font at 20 points, the rest kept.
class Resizing : public FontManager
{
public:
    QFont convertFont(const QFont& font) override
    {
        QFont converted = font;
        converted.setPointSizeF(20);
        return converted;
    }
};

// Q_INVOKABLE lets changeFont be found by name at run time; the list records who sent each change.
class TextInspector : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void changeFont(QObject* sender) { senders << sender; }
    QList<QObject*> senders;
};

// QTextCursor::charFormat describes the character before the cursor, hence the + 1: position 0
// reads "a".
QFont fontAt(GXTextView& view, int position)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(position + 1);
    return cursor.charFormat().font();
}

} // namespace

TEST(GXTextView, AFontChangeConvertsEachRunOfTheSelectionAndKeepsIt)
{
    GXTextView view;
    view.setPlainText("ab");
    // A separate cursor makes only "a" bold, giving two runs.
    QTextCursor first(view.document());
    first.setPosition(0);
    first.setPosition(1, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    first.mergeCharFormat(bold);
    QTextCursor all(view.document());
    all.select(QTextCursor::Document);
    view.setTextCursor(all);
    view.show();
    QApplication::setActiveWindow(&view);
    view.setFocus();
    // Without focus the checks below would mean nothing, so the test stops here.
    ASSERT_TRUE(view.hasFocus());

    Resizing panel;
    view.changeFont(&panel);
    EXPECT_EQ(fontAt(view, 0).pointSizeF(), 20);
    EXPECT_EQ(fontAt(view, 0).weight(), QFont::Bold);
    EXPECT_EQ(fontAt(view, 1).pointSizeF(), 20);
    EXPECT_NE(fontAt(view, 1).weight(), QFont::Bold);
    EXPECT_EQ(view.textCursor().selectionStart(), 0);
    EXPECT_EQ(view.textCursor().selectionEnd(), 2);

    // With a delegate that takes font changes the text stays as it is.
    TextInspector inspector;
    view.setDelegate(&inspector);
    Resizing again;
    view.changeFont(&again);
    EXPECT_EQ(inspector.senders, QList<QObject*>({&again}));
    view.clearFocus();
    view.changeFont(&again); // without the focus the change is not the view's
    EXPECT_EQ(inspector.senders.size(), 1);
}

#include "GXTextViewTest.moc"
