/*
 * Fills a main window with a two-page stack, a message label and a scroll area around the canvas
 * view, and wires the standard menus. setDocument stores the document first, then title and
 * picture are both derived from it; undo and redo change the document and come back through
 * refreshPicture, which picks the page. Menu commands look up m_commands and m_document when
 * triggered, so both may be set after construction. Closing passes through closeEvent, where
 * shouldClose can hold the window open.
 */
#include "Sources/Window/GXEmptyDocumentWindow.h"

#include "Platform/Foundation/UndoManager.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/GX3Document.h"
#include "Sources/Core3/GXUndoManager.h"
#include "Sources/Environment/GXFontManager.h"
#include "Sources/Window/GXFontAccessoryController.h"
#include "Sources/Window/GXFontPanel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QStackedWidget>

#include <cmath>

GXEmptyDocumentWindow::GXEmptyDocumentWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(tr("Untitled"));
    resize(1024, 700);

    m_canvas = new QLabel(this);
    m_canvas->setAlignment(Qt::AlignCenter);
    m_canvas->setAutoFillBackground(true);
    QPalette palette = m_canvas->palette();
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2d, 0x31));
    palette.setColor(QPalette::WindowText, QColor(0x9a, 0x9d, 0xa3));
    m_canvas->setPalette(palette);
    m_canvas->setText(tr("Empty document"));
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setAlignment(Qt::AlignCenter);
    // Made without a parent because setWidget hands it to the scroll area, which then owns and
    // deletes it.
    m_view = new GXView;
    m_scrollArea->setWidget(m_view);
    // eventFilter dereferences m_scrollArea and m_view unchecked, so both are set before the
    // filter goes in.
    m_scrollArea->viewport()->installEventFilter(this);
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_canvas);
    m_stack->addWidget(m_scrollArea);
    setCentralWidget(m_stack);

    // Builds the handler for a command that takes the document. It keeps a pointer to the Commands
    // member, not the function itself, so a function set later through setCommands is the one
    // called; with no function or no document nothing happens.
    auto withDocument = [this](std::function<void(GX3Document*)> Commands::*member) {
        return [this, member] {
            if (m_commands.*member && m_document)
                (m_commands.*member)(m_document);
        };
    };

    QMenu* fileMenu = menuBar()->addMenu(tr("&File"));
    QAction* newAction = fileMenu->addAction(tr("&New"), this, [this] {
        if (m_commands.newDocument)
            m_commands.newDocument();
    });
    newAction->setShortcut(QKeySequence::New);
    QAction* open = fileMenu->addAction(tr("&Open…"), this, [this] {
        if (m_commands.open)
            m_commands.open();
    });
    open->setShortcut(QKeySequence::Open);
    m_recentMenu = fileMenu->addMenu(tr("Open &Recent"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &GXEmptyDocumentWindow::fillRecentMenu);
    fileMenu->addSeparator();
    QAction* close = fileMenu->addAction(tr("&Close"), this, &QWidget::close);
    close->setShortcut(QKeySequence::Close);
    QAction* save = fileMenu->addAction(tr("&Save"), this, withDocument(&Commands::save));
    save->setShortcut(QKeySequence::Save);
    QAction* saveAs = fileMenu->addAction(tr("Save &As…"), this, withDocument(&Commands::saveAs));
    saveAs->setShortcut(QKeySequence::SaveAs);
    QAction* exportAction = fileMenu->addAction(tr("&Export…"), this, withDocument(&Commands::exportDocument));
    exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    fileMenu->addAction(tr("Re&vert to Saved"), this, withDocument(&Commands::revert));
    fileMenu->addSeparator();
    // The receiver is the application but the lambda reads this window. The action belongs to the
    // menu and goes with the window, which ends the connection.
    QAction* quit = fileMenu->addAction(tr("&Quit"), qApp, [this] {
        if (m_commands.quit)
            m_commands.quit();
        else
            QApplication::quit();
    });
    quit->setShortcut(QKeySequence::Quit);

    QMenu* editMenu = menuBar()->addMenu(tr("&Edit"));
    QAction* undoAction = editMenu->addAction(tr("&Undo"), this, &GXEmptyDocumentWindow::undo);
    undoAction->setShortcut(QKeySequence::Undo);
    QAction* redoAction = editMenu->addAction(tr("&Redo"), this, &GXEmptyDocumentWindow::redo);
    redoAction->setShortcut(QKeySequence::Redo);
    editMenu->addSeparator();
    // Cut, Copy and Paste go straight to the canvas view, which must therefore exist before the
    // menus are built.
    QAction* cutAction = editMenu->addAction(tr("Cu&t"), m_view, &GXView::cut);
    cutAction->setShortcut(QKeySequence::Cut);
    QAction* copyAction = editMenu->addAction(tr("&Copy"), m_view, &GXView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    connect(editMenu, &QMenu::aboutToShow, this, [this, undoAction, redoAction] {
        GXUndoManager* manager = m_document ? m_document->undoManager() : nullptr;
        undoAction->setEnabled(manager && manager->canUndo());
        redoAction->setEnabled(manager && manager->canRedo());
    });
    QAction* pasteAction = editMenu->addAction(tr("&Paste"), m_view, &GXView::paste);
    pasteAction->setShortcut(QKeySequence::Paste);

    QMenu* formatMenu = menuBar()->addMenu(tr("F&ormat"));
    QAction* fonts = formatMenu->addAction(tr("Show &Fonts"), this, &GXEmptyDocumentWindow::showFontPanel);
    fonts->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
}

void GXEmptyDocumentWindow::fillRecentMenu()
{
    m_recentMenu->clear();
    const QStringList recent = m_commands.recentDocuments ? m_commands.recentDocuments() : QStringList();
    for (const QString& path : recent) {
        // Only the file name is shown, so files of the same name in different folders read alike;
        // the captured path tells them apart. It is captured by value because the list is gone
        // once this method returns.
        m_recentMenu->addAction(QFileInfo(path).fileName(), this, [this, path] {
            if (m_commands.openRecent)
                m_commands.openRecent(path);
        });
    }
    m_recentMenu->addSeparator();
    QAction* clear = m_recentMenu->addAction(tr("Clear Menu"), this, [this] {
        if (m_commands.clearRecent)
            m_commands.clearRecent();
    });
    clear->setEnabled(!recent.isEmpty());
}

void GXEmptyDocumentWindow::setDocument(GX3Document* document)
{
    // Drops the old document's connections to this window. Otherwise it would go on triggering
    // title updates, and setting the same document twice would run synchronizeTitle twice per
    // change.
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    if (document) {
        connect(document, &Document::changeCountUpdated, this, &GXEmptyDocumentWindow::synchronizeTitle);
    }
    synchronizeTitle();
    refreshPicture();
}

void GXEmptyDocumentWindow::synchronizeTitle()
{
    if (!m_document) {
        setWindowTitle(tr("Untitled"));
        return;
    }
    // Qt puts the edited mark where "[*]" stands.
    const QString name = m_displayNameOverride.isEmpty() ? m_document->displayName() : m_displayNameOverride;
    setWindowTitle(name + QStringLiteral("[*]"));
    setWindowModified(m_document->isDocumentEdited());
}

void GXEmptyDocumentWindow::setDisplayNameOverride(const QString& name)
{
    // Survives setDocument, so the next document shows it too until an empty name is set. Without
    // a document the title stays "Untitled".
    m_displayNameOverride = name;
    synchronizeTitle();
}

void GXEmptyDocumentWindow::refreshPicture()
{
    if (!m_document) {
        m_view->setDocument(nullptr);
        m_stack->setCurrentWidget(m_canvas);
        return;
    }
    const QSizeF size = m_document->size();
    const double longer = std::max(size.width(), size.height());
    // Written as a negation so that a NaN is caught as well, since comparing NaN with 0 is false.
    // A size of 800 by 600 gives 800 and goes on; 0 by 0 gives 0 and leads to the message.
    if (!(longer > 0) || !std::isfinite(longer)) {
        m_view->setDocument(nullptr);
        m_canvas->setText(tr("This document has no size to draw."));
        m_stack->setCurrentWidget(m_canvas);
        return;
    }
    m_stack->setCurrentWidget(m_scrollArea);
    // After undo or redo the view already holds this document and gets drawingLayersCheck;
    // setDocument is kept for a change of document.
    if (m_view->document() != m_document)
        m_view->setDocument(m_document);
    else
        m_view->drawingLayersCheck();
    m_view->update();
}

bool GXEmptyDocumentWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Zoomed to fit whenever the scroll area changes size, until the zoom
    // commands exist.
    if (watched == m_scrollArea->viewport() && event->type() == QEvent::Resize && m_view->document())
        m_view->setCurrentScale(m_view->zoomToFit());
    return QMainWindow::eventFilter(watched, event);
}

QString GXEmptyDocumentWindow::shownText() const
{
    return m_canvas->text();
}

bool GXEmptyDocumentWindow::showsPicture() const
{
    return m_stack->currentWidget() == m_scrollArea && m_view->document();
}

void GXEmptyDocumentWindow::undo()
{
    // canUndo is asked here as well as in the Edit menu, since a shortcut can get here without the
    // menu opening.
    if (GXUndoManager* manager = m_document ? m_document->undoManager() : nullptr) {
        if (manager->canUndo()) {
            manager->undo();
            refreshPicture();
        }
    }
}

void GXEmptyDocumentWindow::redo()
{
    if (GXUndoManager* manager = m_document ? m_document->undoManager() : nullptr) {
        if (manager->canRedo()) {
            manager->redo();
            refreshPicture();
        }
    }
}

void GXEmptyDocumentWindow::closeEvent(QCloseEvent* event)
{
    // Reached from the Close command and from the window's own close button. Without a shouldClose
    // function or a document the window closes unasked.
    if (m_commands.shouldClose && m_document && !m_commands.shouldClose(m_document)) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void GXEmptyDocumentWindow::showFontPanel()
{
    GXFontPanel* panel = GXFontPanel::sharedFontPanel();
    if (!panel)
        return;
    // The web-font accessory sits in the panel's slot from the first showing on.
    if (!panel->accessoryView()) {
        if (GXFontManager* manager = GXFontManager::sharedFontManager()) {
            // A null or different accessory controller fails the cast; the slot then stays empty
            // and the next call tries again.
            if (auto* accessory = dynamic_cast<GXFontAccessoryController*>(manager->accessoryViewController()))
                panel->setAccessoryView(accessory);
        }
    }
    panel->show();
    // show alone can leave an already open panel behind this window; these two bring it forward
    // and ask for keyboard focus.
    panel->raise();
    panel->activateWindow();
}
