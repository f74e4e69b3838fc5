/*
 * Checks several small controls: a pop-up button with a fixed height, an editor for renaming, a
 * table that stays out of the focus chain and a text view with its own paste and font handling.
 * The controls are driven by direct calls or synthetic events, then their geometry, signals or
 * document are read back. The rename editor only reports how editing ended and leaves its text
 * alone, so acting on the report is up to the receiver.
 */
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXTextView.h"
#include "Tests/Sources/Controls/ControlTestSupport.h"

#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace ControlTest;

TEST(GXPopUpButton, IsAlwaysTwentyFivePointsHigh)
{
    for (bool native : {true, false}) {
        // The bundle exists before the button is built and outlives it, as the button's cell kind
        // follows the bundle's native flag.
        SkinBundle bundle({}, native);
        GXPopUpButton popUp;
        EXPECT_EQ(popUp.isNativeCell(), native);
        popUp.setGeometry(0, 0, 120, 40);
        EXPECT_EQ(popUp.height(), 25);
        popUp.resize(120, 10);
        EXPECT_EQ(popUp.height(), 25);
        EXPECT_EQ(popUp.sizeHint().height(), 25);
    }
}

TEST(GXPopUpButton, AnchoringMovesAndShrinksUnlessFixed)
{
    for (bool fixed : {false, true}) {
        QWidget parent;
        // Children on the stack are declared after their parent, so they are destroyed first and
        // the parent never tries to delete them.
        QLabel label("Placement", &parent);
        label.move(0, 0);
        GXPopUpButton popUp(&parent);
        popUp.setFixedSize(fixed);
        label.adjustSize();
        const int x = label.width() + 8;
        // The button starts 20 too far left, with its right edge at x + 100. Moving it to x while
        // keeping that edge shrinks it from 120 to 100. A fixed one keeps 120, and its right edge
        // moves instead.
        popUp.setGeometry(x - 20, 0, 120, 25);
        popUp.setLeftAnchorView(&label);
        popUp.fitAnchoredSize();
        EXPECT_EQ(popUp.x(), x);
        EXPECT_EQ(popUp.width(), fixed ? 120 : 100);
        EXPECT_EQ(popUp.height(), 25);
    }
}

TEST(GXPopUpButton, KeepsARepresentedObjectOfItsOwn)
{
    GXPopUpButton popUp;
    popUp.setRepresentedObject(QStringLiteral("texture"));
    EXPECT_EQ(popUp.representedObject().toString(), "texture");
}

TEST(GXRenameTextView, EscapeCancelsAndLosingFocusCommits)
{
    QWidget window;
    auto* editor = new GXRenameTextView(&window);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    editor->setPlainText("Old name");
    QStringList reported;
    // Escape is reported as the text "\x1b" and loss of focus as "\n", both with an empty range at
    // 0. The exact list checked below also rules out a second report of either.
    QObject::connect(editor, &GXRenameTextView::shouldChangeTextInRange,
                     [&](GXRenameTextView*, int location, int length, const QString& text) {
                         EXPECT_EQ(location, 0);
                         EXPECT_EQ(length, 0);
                         reported << text;
                     });
    window.show();
    editor->setFocus();
    key(*editor, Qt::Key_Escape);
    // Sent by hand, so the result does not depend on the window system really moving the focus.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(editor, &out);
    EXPECT_EQ(reported, QStringList({"\x1b", "\n"}));
    EXPECT_EQ(editor->toPlainText(), "Old name");
}

TEST(GXTableView, NeverTakesFocusEvenWhenClicked)
{
    QWidget window;
    QStandardItemModel model(3, 2);
    auto* table = new GXTableView(&window);
    table->setModel(&model);
    table->resize(200, 100);
    window.show();
    press(*table->viewport(), QPointF(10, 10));
    release(*table->viewport(), QPointF(10, 10));
    EXPECT_FALSE(table->hasFocus());
    EXPECT_EQ(table->focusPolicy(), Qt::NoFocus);
}

TEST(GXTextView, PasteAndMatchStyleFollowsPasteAndTakesTheTypingAttributes)
{
    GXTextView view;
    // The caller owns the returned menu.
    std::unique_ptr<QMenu> menu(view.makeContextMenu());
    const QList<QAction*> items = menu->actions();
    int paste = -1;
    // Paste is found by object name, as its visible text can vary with the language.
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->objectName() == "edit-paste")
            paste = i;
    ASSERT_GE(paste, 0);
    ASSERT_LT(paste + 1, items.size());
    EXPECT_EQ(items[paste + 1]->text(), "Paste and Match Style");

    QTextCharFormat typing;
    typing.setFontPointSize(31);
    view.setCurrentCharFormat(typing);

    // Data without text must insert nothing.
    QMimeData image;
    image.setImageData(QImage(2, 2, QImage::Format_RGB32));
    view.pasteAndMatchStyle(&image);
    EXPECT_TRUE(view.toPlainText().isEmpty());

    // Two runs with different styles go in. Their text is joined, and each fragment must carry the
    // typing size of 31 in place of its own.
    QMimeData rich;
    rich.setHtml("<b style='font-size:8pt'>Bold</b><i style='font-family:serif'>Italic</i>");
    view.pasteAndMatchStyle(&rich);
    EXPECT_EQ(view.toPlainText(), "BoldItalic");
    const QTextBlock block = view.document()->firstBlock();
    for (auto it = block.begin(); !it.atEnd(); ++it)
        EXPECT_EQ(it.fragment().charFormat().fontPointSize(), 31);
}

TEST(GXTextView, FontChangesGoToADelegateThatTakesThem)
{
    GXTextView view;
    view.setPlainText("abc");
    QTextCursor selection = view.textCursor();
    // The anchor at 1 and the position at 2 select just the "b".
    selection.setPosition(1);
    selection.setPosition(2, QTextCursor::KeepAnchor);
    view.setTextCursor(selection);
    QFont big;
    big.setPointSize(40);
    view.changeFont(nullptr, big);
    EXPECT_EQ(view.textCursor().selectionStart(), 1);
    EXPECT_EQ(view.textCursor().selectionEnd(), 2);
    QTextCursor probe(view.document());
    // charFormat() describes the character before the cursor, so position 2 reads the "b" that was
    // changed.
    probe.setPosition(2);
    EXPECT_EQ(probe.charFormat().fontPointSize(), 40);
}
