#pragma once

#include "Platform/CoreImage/CIImage.h"

#include <QListView>
#include <QPointer>
#include <functional>

// A picture grid in two sizes of cells: normal (82 × 82) and double. The
// size is kept per browser in the user defaults, under
// "ImageBrowser_<object name>_RepresentationMode", so each browser keeps its
// own across launches; a stored value below 1 reads as 1.
//
// It never takes keyboard focus. A release of the mouse button is passed on
// (actionMouseUp) to whoever listens.
class GXImageBrowserView : public QListView
{
    Q_OBJECT
public:
    explicit GXImageBrowserView(QWidget* parent = nullptr);

    static QSize cellSize() { return QSize(82, 82); }

    // Reads the stored mode and sets the look (the interface file's load).
    void awakeFromNib();

    quint64 representationMode() const { return m_representationMode; }
    // Cells of 82·m, reloaded, and m stored under the browser's key, every time.
    void setRepresentationMode(quint64 mode);
    // 2 becomes 1; any other mode 2.
    void toggleRepresentationMode();

    // The tips replace any earlier ones; tip i shows over item i.
    void addToolTipItems(const QStringList& tips);
    // The tip over a point of the viewport; empty off every item.
    QString toolTipAt(const QPoint& viewportPoint) const;

    QString defaultsKey() const;
    QSize currentCellSize() const { return gridSize(); }

signals:
    // The delegate's imageBrowserActionMouseUp.
    void actionMouseUp(GXImageBrowserView* browser);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    quint64 m_representationMode = 1;
    QStringList m_toolTips;
};

// The custom shading dialog's preview: the picture its controller draws on
// the material ball, stretched to the view, drawn through the imaging
// engine. Without a picture nothing is drawn.
class GXLetterView : public QWidget
{
    Q_OBJECT
public:
    // The controller's drawingText.
    using Source = std::function<CIImage()>;

    explicit GXLetterView(QWidget* parent = nullptr);

    void setController(Source source);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Source m_controller;
};
