#pragma once

#include <QPointer>
#include <QTableView>
#include <QTextEdit>

class FontManager;
class QMenu;
class QMimeData;

// The text inspector's text view: its context menu offers "Paste and Match
// Style", which pastes plain text in the typing attributes, and font
// changes from the font panel go to its delegate (the inspector applies
// them to the selected layers).
class GXTextView : public QTextEdit
{
    Q_OBJECT
public:
    explicit GXTextView(QWidget* parent = nullptr);

    QObject* delegate() const { return m_delegate; }
    // A delegate with a changeFont(QObject*) method takes font changes.
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

    // The view's context menu with "Paste and Match Style" after Paste.
    QMenu* makeContextMenu();
    // Pastes the clipboard's plain text (else the plain text of its HTML)
    // in the typing attributes; nothing without text.
    void pasteAndMatchStyle();
    void pasteAndMatchStyle(const QMimeData* data);
    // The font panel's change: to the delegate when it takes it, else the
    // view's own; the selection is kept either way.
    void changeFont(QObject* sender, const QFont& font);
    // The font manager's change action while the view has the keyboard
    // focus: to the delegate when it takes it, else every font of the
    // selection (or the typing font) becomes the sender's conversion of it;
    // the selection is kept either way.
    void changeFont(FontManager* sender);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QPointer<QObject> m_delegate;
};

// The field editor of inline renaming: a focus frame; Escape and losing
// focus are reported to the delegate as replacement strings ("\x1b" to
// cancel, "\n" to commit). The editor never changes the title itself.
class GXRenameTextView : public QTextEdit
{
    Q_OBJECT
public:
    explicit GXRenameTextView(QWidget* parent = nullptr);

signals:
    // The delegate's textView:shouldChangeTextInRange:replacementString:.
    void shouldChangeTextInRange(GXRenameTextView* view, int location, int length, const QString& replacement);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// A table that never takes keyboard focus, also when clicked.
class GXTableView : public QTableView
{
    Q_OBJECT
public:
    explicit GXTableView(QWidget* parent = nullptr);
};
