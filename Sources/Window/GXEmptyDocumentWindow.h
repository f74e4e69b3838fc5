#pragma once

#include <QMainWindow>

// The first window of the application: an untitled, empty document window
// with the standard menus.
class GXEmptyDocumentWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit GXEmptyDocumentWindow(QWidget* parent = nullptr);

    // Format > Show Fonts: the shared font panel with its web-font accessory.
    void showFontPanel();
};
