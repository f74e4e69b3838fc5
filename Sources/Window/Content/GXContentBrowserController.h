#pragma once

#include <QObject>
#include <QString>

class QWidget;

// What the content panel needs of a content browser (the style templates,
// the pictures from folders, the shapes and icons): its view, made once,
// `start` for the browsers that fill their categories when shown, and a
// refresh.
class GXContentBrowserController : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~GXContentBrowserController() override;

    // The interface file the browser is made from ("TemplatesView",
    // "FinderView", "IconView").
    virtual QString nibName() const = 0;
    virtual void loadView() = 0;
    // Null until loaded, or when the interface file gave none.
    virtual QWidget* view() const = 0;
    virtual void setWindowController(QObject* controller) = 0;
    virtual QObject* windowController() const = 0;
    virtual void start() = 0;
    virtual void updateControls() = 0;
};
