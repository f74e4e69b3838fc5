#include "Sources/Window/GXEmptyDocumentWindow.h"

#include "Sources/Environment/GXFontManager.h"
#include "Sources/Window/GXFontAccessoryController.h"
#include "Sources/Window/GXFontPanel.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>

GXEmptyDocumentWindow::GXEmptyDocumentWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(tr("Untitled"));
    resize(1024, 700);

    auto* canvas = new QLabel(this);
    canvas->setAlignment(Qt::AlignCenter);
    canvas->setAutoFillBackground(true);
    QPalette palette = canvas->palette();
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2d, 0x31));
    palette.setColor(QPalette::WindowText, QColor(0x9a, 0x9d, 0xa3));
    canvas->setPalette(palette);
    canvas->setText(tr("Empty document"));
    setCentralWidget(canvas);

    QMenu* fileMenu = menuBar()->addMenu(tr("&File"));
    QAction* close = fileMenu->addAction(tr("&Close"), this, &QWidget::close);
    close->setShortcut(QKeySequence::Close);
    QAction* quit = fileMenu->addAction(tr("&Quit"), qApp, &QApplication::quit);
    quit->setShortcut(QKeySequence::Quit);

    QMenu* formatMenu = menuBar()->addMenu(tr("F&ormat"));
    QAction* fonts = formatMenu->addAction(tr("Show &Fonts"), this, &GXEmptyDocumentWindow::showFontPanel);
    fonts->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
}

void GXEmptyDocumentWindow::showFontPanel()
{
    GXFontPanel* panel = GXFontPanel::sharedFontPanel();
    if (!panel)
        return;
    // The web-font accessory sits in the panel's slot from the first showing on.
    if (!panel->accessoryView()) {
        if (GXFontManager* manager = GXFontManager::sharedFontManager()) {
            if (auto* accessory = dynamic_cast<GXFontAccessoryController*>(manager->accessoryViewController()))
                panel->setAccessoryView(accessory);
        }
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
}
