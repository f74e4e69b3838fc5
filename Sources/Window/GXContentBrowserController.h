#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// What the content panel needs of a content browser (the style templates,
// the pictures from folders, the shapes and icons): its view, made once,
// `start` for the browsers that fill their categories when shown, and a
// refresh. The browsers themselves are built elsewhere; until then the panel
// shows a placeholder page in their place.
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

// The stand-in browser: an empty page that says so.
class GXContentBrowserPlaceholder : public GXContentBrowserController
{
    Q_OBJECT

public:
    explicit GXContentBrowserPlaceholder(const QString& nibName, QObject* parent = nullptr);
    ~GXContentBrowserPlaceholder() override;

    QString nibName() const override { return m_nibName; }
    void loadView() override;
    QWidget* view() const override;
    void setWindowController(QObject* controller) override { m_windowController = controller; }
    QObject* windowController() const override { return m_windowController; }
    void start() override { ++m_startCount; }
    void updateControls() override { ++m_updateCount; }

    int startCount() const { return m_startCount; }
    int updateCount() const { return m_updateCount; }

private:
    QString m_nibName;
    QPointer<QWidget> m_view;
    QPointer<QObject> m_windowController;
    int m_startCount = 0;
    int m_updateCount = 0;
};
