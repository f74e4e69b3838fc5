/*
 * Adds unstyled pasting and font panel changes to a rich text editor, and supplies an inline
 * rename editor and a table without focus. Font changes reach the text view through a connection
 * made when it gains focus; a delegate with the right method takes them, otherwise the view
 * converts its own text. The rename editor only emits signals and leaves it to the receiver to
 * apply or drop the title.
 */
#include "Sources/Controls/GXTextView.h"

#include "Platform/Text/FontManager.h"
#include "Sources/Controls/ControlSkin.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocumentFragment>

// ---- GXTextView -------------------------------------------------------------------------------

GXTextView::GXTextView(QWidget* parent)
    : QTextEdit(parent)
{
}

QMenu* GXTextView::makeContextMenu()
{
    QMenu* menu = createStandardContextMenu();
    // A copy of the list, so the action inserted below alters neither the loop nor the indexes.
    const QList<QAction*> items = menu->actions();
    for (QAction* item : items) {
        // Qt names the items of its standard menu after their icons.
        if (item->objectName() != QLatin1String("edit-paste"))
            continue;
        auto* matching = new QAction(ControlSkin::localized(QStringLiteral("Paste and Match Style")), menu);
        matching->setObjectName(QStringLiteral("pasteAndMatchStyle"));
        // The state is copied once, when the menu is built.
        matching->setEnabled(item->isEnabled());
        connect(matching, &QAction::triggered, this, [this] { pasteAndMatchStyle(); });
        const int index = items.indexOf(item);
        // A null position appends, which covers a Paste item that is last in the menu.
        menu->insertAction(index + 1 < items.size() ? items[index + 1] : nullptr, matching);
    }
    return menu;
}

void GXTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu();
    // popup returns at once, so the menu has to outlive this call and delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void GXTextView::pasteAndMatchStyle()
{
    pasteAndMatchStyle(QGuiApplication::clipboard()->mimeData());
}

void GXTextView::pasteAndMatchStyle(const QMimeData* data)
{
    if (!data)
        return;
    // Rich text reaches us as HTML (Qt reads no RTF): only its characters count.
    QString text;
    if (data->hasText())
        text = data->text();
    else if (data->hasHtml())
        text = QTextDocumentFragment::fromHtml(data->html()).toPlainText();
    if (text.isEmpty())
        return;
    QTextCursor cursor = textCursor();
    // Replaces the selection, if there is one, and ignores the formatting of the source.
    cursor.insertText(text, currentCharFormat());
    // textCursor returned a copy; setting it back moves the visible caret behind the pasted text.
    setTextCursor(cursor);
}

void GXTextView::changeFont(QObject* sender, const QFont& font)
{
    const QTextCursor kept = textCursor();
    // The lookup needs this exact signature among the delegate's slots or invokable methods; a
    // plain member function is not found and the view handles the change itself.
    if (m_delegate && m_delegate->metaObject()->indexOfMethod("changeFont(QObject*)") >= 0) {
        QMetaObject::invokeMethod(m_delegate, "changeFont", Qt::DirectConnection, Q_ARG(QObject*, sender));
    } else {
        QTextCharFormat format;
        format.setFont(font);
        QTextCursor cursor = textCursor();
        if (cursor.hasSelection())
            cursor.mergeCharFormat(format);
        mergeCurrentCharFormat(format);
    }
    setTextCursor(kept);
}

void GXTextView::changeFont(FontManager* sender)
{
    // The connection outlives the focus, so this test keeps a view that was focused earlier from
    // reacting too.
    if (!sender || !hasFocus())
        return;
    const QTextCursor kept = textCursor();
    if (m_delegate && m_delegate->metaObject()->indexOfMethod("changeFont(QObject*)") >= 0) {
        QMetaObject::invokeMethod(m_delegate, "changeFont", Qt::DirectConnection, Q_ARG(QObject*, sender));
        setTextCursor(kept);
        return;
    }
    // Without a selection only the font for text typed next is converted.
    if (!kept.hasSelection()) {
        QTextCharFormat typing;
        typing.setFont(sender->convertFont(currentCharFormat().font()));
        mergeCurrentCharFormat(typing);
        return;
    }
    // Each run keeps what the panel did not change: its own font converted.
    const int start = kept.selectionStart();
    const int end = kept.selectionEnd();
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Clips the run to the selection, both in document positions. For a selection from 5
            // to 12, a run from 8 to 18 gives 8 to 12, while one from 0 to 4 gives 5 to 4 and is
            // skipped.
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from >= to)
                continue;
            QTextCursor run(document());
            run.setPosition(from);
            run.setPosition(to, QTextCursor::KeepAnchor);
            // Starts empty and receives only font properties, so merging it leaves the run's other
            // properties, such as its colour, alone.
            QTextCharFormat format;
            format.setFont(sender->convertFont(fragment.charFormat().font()));
            run.mergeCharFormat(format);
        }
    }
    setTextCursor(kept);
}

void GXTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    // The view answers the font panel while it has the keyboard focus. The
    // application makes the shared manager at launch; the view never makes it.
    if (FontManager::sharedFontManagerExists())
        connect(FontManager::sharedFontManager(), &FontManager::changeFont, this,
                qOverload<FontManager*>(&GXTextView::changeFont), Qt::UniqueConnection);
}

// ---- GXRenameTextView -----------------------------------------------------------------------

GXRenameTextView::GXRenameTextView(QWidget* parent)
    : QTextEdit(parent)
{
}

void GXRenameTextView::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    // A text edit draws its content in the viewport, so the frame goes there too, after the text.
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.0));
    // The half-point inset centres the line within the outermost pixels; drawn on the edge itself,
    // half of it would be cut off.
    painter.drawRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void GXRenameTextView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        emit shouldChangeTextInRange(this, 0, 0, QStringLiteral("\x1b"));
        // Escape stops here, while other keys, Return included, are handled as ordinary editing.
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void GXRenameTextView::focusOutEvent(QFocusEvent* event)
{
    // Sent for every loss of focus, whatever its reason. If the receiver hides the editor on
    // Escape, this follows the cancel, so the receiver has to remember that renaming has already
    // ended.
    emit shouldChangeTextInRange(this, 0, 0, QStringLiteral("\n"));
    QTextEdit::focusOutEvent(event);
}

// ---- GXTableView -----------------------------------------------------------------------------

GXTableView::GXTableView(QWidget* parent)
    : QTableView(parent)
{
    // Clicks still reach the table, while key presses keep going to the widget that had the focus.
    setFocusPolicy(Qt::NoFocus);
}
