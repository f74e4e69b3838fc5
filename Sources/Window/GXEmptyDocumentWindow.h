#pragma once

#include "Sources/Core3/GX3Document.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class GXView;
class QLabel;
class QMenu;
class QScrollArea;
class QStackedWidget;

// A document's window until the document window takes its place: the
// document's name with its edited mark, the canvas in a scroll area showing
// the design zoomed to fit, and the standard menus.
// Without a document it is the untitled, empty window.
class GXEmptyDocumentWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The menu commands go to the application; a command left empty falls
    // back to closing this window (Close) or quitting (Quit), or does nothing.
    struct Commands
    {
        std::function<void()> newDocument;
        std::function<void()> open;
        std::function<QStringList()> recentDocuments;
        std::function<void(const QString&)> openRecent;
        std::function<void()> clearRecent;
        std::function<void(GX3Document*)> save;
        std::function<void(GX3Document*)> saveAs;
        std::function<void(GX3Document*)> exportDocument;
        std::function<void(GX3Document*)> revert;
        std::function<void()> quit;
        // Asked before the window closes; false keeps it open.
        std::function<bool(GX3Document*)> shouldClose;
    };

    explicit GXEmptyDocumentWindow(QWidget* parent = nullptr);

    void setCommands(Commands commands) { m_commands = std::move(commands); }
    // Shows the document: its name, edited mark and picture.
    void setDocument(GX3Document* document);
    GX3Document* document() const { return m_document; }
    // A name shown in place of the document's own (a design another program
    // sent for editing); empty gives the document's name back.
    void setDisplayNameOverride(const QString& name);

    // Format > Show Fonts: the shared font panel with its web-font accessory.
    void showFontPanel();
    // Edit > Undo and Redo on the document's undo manager.
    void undo();
    void redo();
    // Brings the canvas in line with the document again.
    void refreshPicture();
    GXView* canvasView() const { return m_view; }
    QString shownText() const;
    bool showsPicture() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void synchronizeTitle();
    void fillRecentMenu();

    Commands m_commands;
    QPointer<GX3Document> m_document;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_canvas = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    GXView* m_view = nullptr;
    QMenu* m_recentMenu = nullptr;
    QString m_displayNameOverride;
};
