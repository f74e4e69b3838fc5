#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class GXContentBrowserController;
class GXRadioButtons;
class QTabWidget;
class QWidget;
class UserDefaults;
struct Notification;

// The left content panel of the document window: a tab view with one page
// per content browser ("TEMPLATES", "FINDER_EX", "ICONS" first, in that
// order, then "LAYERS" and "SHAPES"). Each browser is made the first time its
// page is about to be shown; the pictures and shapes browsers are started on
// every showing; the page shown last is remembered under
// "RecentContentSourceIdx".
//
// A page is a container whose one child is the page's view; its identifier
// is the container's "identifier" property.
class GXContentSourceController : public QObject
{
    Q_OBJECT

public:
    // Makes a browser from its interface file's name.
    using BrowserFactory = std::function<std::unique_ptr<GXContentBrowserController>(const QString& nibName)>;

    // `defaults` null: the standard defaults.
    GXContentSourceController(QObject* windowController, QTabWidget* tabView, UserDefaults* defaults = nullptr,
                              QObject* parent = nullptr);
    ~GXContentSourceController() override;

    // The panel's pages in their order, ready for a controller.
    static QTabWidget* makeContentTabView(QWidget* parent = nullptr);

    void setBrowserFactory(BrowserFactory factory) { m_factory = std::move(factory); }
    // Without a factory the shapes and templates pages are their browsers
    // and the others placeholders with empty pages.
    bool hasBrowserFactory() const { return bool(m_factory); }
    // The page switch, whose selected tag is a page index; its
    // "GXTemplatesContentDidChanged" reaches the templates browser.
    void setContentCategoryButtonsMatrix(GXRadioButtons* matrix);
    void setLayersView(QWidget* view) { m_layersView = view; }
    // Called with NO after the layers page is sized (the window's layout of its layers panel).
    void setLayoutLayersPanel(std::function<void(bool)> layout) { m_layoutLayersPanel = std::move(layout); }

    QTabWidget* contentTabView() const { return m_tabView; }
    GXContentBrowserController* templatesController() const { return m_templatesController.get(); }
    GXContentBrowserController* iconController() const { return m_iconController.get(); }
    GXContentBrowserController* finderSourceController() const { return m_finderSourceController.get(); }

    void addContentView(QWidget* view, const QString& identifier);
    void changeContentCategory(QObject* sender);
    void templatesContentDidChange(const Notification& notification);
    void setElement(const QVariant&) {}

    // Shows the page at the index, telling the browsers before and after.
    void selectTabViewItemAtIndex(int index);

private:
    void tabViewWillSelectItem(int index);
    void tabViewDidSelectItem(int index);
    QWidget* page(int index) const;
    std::unique_ptr<GXContentBrowserController> makeBrowser(const QString& nibName) const;
    void installPageView(int position, QWidget* view);

    QPointer<QObject> m_windowController;
    QPointer<QTabWidget> m_tabView;
    UserDefaults* m_defaults;
    QPointer<GXRadioButtons> m_matrix;
    QPointer<QWidget> m_layersView;
    std::function<void(bool)> m_layoutLayersPanel;
    BrowserFactory m_factory;
    std::unique_ptr<GXContentBrowserController> m_iconController;
    std::unique_ptr<GXContentBrowserController> m_finderSourceController;
    std::unique_ptr<GXContentBrowserController> m_templatesController;
    // Set while selectTabViewItemAtIndex runs, so the tab view's own signal
    // does not tell the browsers a second time.
    bool m_selecting = false;
};
