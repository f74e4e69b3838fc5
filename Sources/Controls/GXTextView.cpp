#include "Sources/Controls/GXTextView.h"

#include "Sources/Controls/ControlSkin.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMimeData>
#include <QPainter>
#include <QTextDocumentFragment>

// ---- GXTextView -------------------------------------------------------------------------------

GXTextView::GXTextView(QWidget* parent)
    : QTextEdit(parent)
{
}

QMenu* GXTextView::makeContextMenu()
{
    QMenu* menu = createStandardContextMenu();
    const QList<QAction*> items = menu->actions();
    for (QAction* item : items) {
        // Qt names the items of its standard menu after their icons.
        if (item->objectName() != QLatin1String("edit-paste"))
            continue;
        auto* matching = new QAction(ControlSkin::localized(QStringLiteral("Paste and Match Style")), menu);
        matching->setObjectName(QStringLiteral("pasteAndMatchStyle"));
        matching->setEnabled(item->isEnabled());
        connect(matching, &QAction::triggered, this, [this] { pasteAndMatchStyle(); });
        const int index = items.indexOf(item);
        menu->insertAction(index + 1 < items.size() ? items[index + 1] : nullptr, matching);
    }
    return menu;
}

void GXTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu();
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
    cursor.insertText(text, currentCharFormat());
    setTextCursor(cursor);
}

void GXTextView::changeFont(QObject* sender, const QFont& font)
{
    const QTextCursor kept = textCursor();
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

// ---- GXRenameTextView -----------------------------------------------------------------------

GXRenameTextView::GXRenameTextView(QWidget* parent)
    : QTextEdit(parent)
{
}

void GXRenameTextView::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.0));
    painter.drawRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void GXRenameTextView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        emit shouldChangeTextInRange(this, 0, 0, QStringLiteral("\x1b"));
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void GXRenameTextView::focusOutEvent(QFocusEvent* event)
{
    emit shouldChangeTextInRange(this, 0, 0, QStringLiteral("\n"));
    QTextEdit::focusOutEvent(event);
}

// ---- GXTableView -----------------------------------------------------------------------------

GXTableView::GXTableView(QWidget* parent)
    : QTableView(parent)
{
    setFocusPolicy(Qt::NoFocus);
}
