/*
 * Drives a tabbed panel whose pages receive their browser views on demand. A tag change on the
 * button matrix leads through changeContentCategory to selectTabViewItemAtIndex, which runs a
 * preparing hook, switches the tab and runs a finishing hook; a tab change made elsewhere reaches
 * the same hooks through the tab widget's signal. The preparing hook makes or reuses a browser and
 * installs its view, and the finishing hook starts some browsers and stores the index. Page
 * identifiers choose the browser, while page positions decide where its view goes, so both must
 * agree.
 */
#include "Sources/Window/Content/GXContentSourceController.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Controls/GXRadioButtons.h"
#include "Sources/Window/Content/GXContentBrowserController.h"

#include <QLoggingCategory>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

Q_LOGGING_CATEGORY(lcContentPanel, "glyphex.window.content")

const QString kRecentIndex = QStringLiteral("RecentContentSourceIdx");
const char* const kIdentifier = "identifier";

QString identifierOf(const QWidget* page)
{
    return page ? page->property(kIdentifier).toString() : QString();
}

} // namespace

GXContentSourceController::GXContentSourceController(QObject* windowController, QTabWidget* tabView,
                                                     UserDefaults* defaults, QObject* parent)
    : QObject(parent)
    , m_windowController(windowController)
    , m_tabView(tabView)
    , m_defaults(defaults ? defaults : &UserDefaults::standard())
{
    if (tabView)
        connect(tabView, &QTabWidget::currentChanged, this, [this](int index) {
            // A page chosen past the panel (the tab bar itself) still loads
            // its browser, if late.
            if (m_selecting || index < 0)
                return;
            tabViewWillSelectItem(index);
            tabViewDidSelectItem(index);
        });
}

// Defined here because the unique_ptr members need the complete browser type to delete it, and the
// header only forward-declares it.
GXContentSourceController::~GXContentSourceController() = default;

QTabWidget* GXContentSourceController::makeContentTabView(QWidget* parent)
{
    auto* tabView = new QTabWidget(parent);
    tabView->tabBar()->hide();
    tabView->setDocumentMode(true);
    // The order is a contract: matrix tags are used as page indexes, and tabViewWillSelectItem
    // installs the first three browsers at fixed positions 0, 1 and 2.
    for (const char* identifier : {"TEMPLATES", "FINDER_EX", "ICONS", "LAYERS", "SHAPES"}) {
        auto* page = new QWidget();
        page->setProperty(kIdentifier, QString::fromLatin1(identifier));
        // The page's view follows the page as the window resizes.
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        tabView->addTab(page, QString::fromLatin1(identifier));
    }
    return tabView;
}

void GXContentSourceController::setContentCategoryButtonsMatrix(GXRadioButtons* matrix)
{
    // Without this disconnect the former matrix would go on driving the panel alongside the new
    // one.
    if (m_matrix) {
        disconnect(m_matrix, nullptr, this, nullptr);
        NotificationCenter::defaultCenter().removeObservers(this);
    }
    m_matrix = matrix;
    if (!matrix)
        return;
    connect(matrix, &GXRadioButtons::selectedTagChanged, this, [this] { changeContentCategory(m_matrix); });
    NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("GXTemplatesContentDidChanged"), matrix, this,
        [this](const Notification& notification) { templatesContentDidChange(notification); });
}

QWidget* GXContentSourceController::page(int index) const
{
    return m_tabView && index >= 0 && index < m_tabView->count() ? m_tabView->widget(index) : nullptr;
}

void GXContentSourceController::installPageView(int position, QWidget* view)
{
    QWidget* container = page(position);
    if (!container || !view)
        return;
    // Only direct children are hidden; a recursive search would also hide the inner widgets of the
    // view being installed.
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != view)
            child->hide();
    view->setParent(container);
    // This runs on each showing of a page, so the index check keeps a view from being added to the
    // layout twice.
    if (QLayout* layout = container->layout(); layout && layout->indexOf(view) < 0)
        layout->addWidget(view);
    view->setGeometry(container->rect());
    // Qt hides a widget when it moves to a new parent, so show() has to come after setParent.
    view->show();
}

void GXContentSourceController::addContentView(QWidget* view, const QString& identifier)
{
    for (int i = 0; m_tabView && i < m_tabView->count(); ++i) {
        if (identifierOf(page(i)) == identifier) {
            installPageView(i, view);
            if (view)
                view->setGeometry(m_tabView->rect());
            return;
        }
    }
    qCWarning(lcContentPanel).noquote() << QStringLiteral("Can't find tab view item with identifier %1").arg(identifier);
}

void GXContentSourceController::changeContentCategory(QObject* sender)
{
    // The null test comes first because a null sender would equal an unset matrix, which is
    // dereferenced below.
    if (!sender || sender != m_matrix)
        return;
    selectTabViewItemAtIndex(m_matrix->selectedTag());
}

void GXContentSourceController::templatesContentDidChange(const Notification&)
{
    // Before the templates page is first shown there is no browser, and the notification is
    // dropped.
    if (m_templatesController)
        m_templatesController->updateControls();
}

void GXContentSourceController::selectTabViewItemAtIndex(int index)
{
    // An index without a page changes nothing and is not stored: with five pages, tags -1 and 5
    // both stop here.
    if (!page(index))
        return;
    m_selecting = true;
    // The hooks are called directly because setCurrentIndex emits no signal for the page already
    // current; choosing that page again must still load and start its browser.
    tabViewWillSelectItem(index);
    m_tabView->setCurrentIndex(index);
    m_selecting = false;
    tabViewDidSelectItem(index);
}

std::unique_ptr<GXContentBrowserController> GXContentSourceController::makeBrowser(const QString& nibName) const
{
    // Without a factory, or for a name it does not know, the page keeps its
    // empty view.
    return m_factory ? m_factory(nibName) : nullptr;
}

void GXContentSourceController::tabViewWillSelectItem(int index)
{
    const QString identifier = identifierOf(page(index));
    struct Browser
    {
        const char* identifier;
        const char* nibName;
        // Points at the owning member, so a browser made in the loop below outlives this call.
        std::unique_ptr<GXContentBrowserController>* controller;
        int position;
        bool givenWindowController;
    };
    // The pictures browser works without the window.
    const Browser browsers[] = {
        {"TEMPLATES", "TemplatesView", &m_templatesController, 0, true},
        {"FINDER_EX", "FinderView", &m_finderSourceController, 1, false},
        {"ICONS", "IconView", &m_iconController, 2, true},
    };
    for (const Browser& browser : browsers) {
        if (identifier != QLatin1String(browser.identifier))
            continue;
        std::unique_ptr<GXContentBrowserController>& controller = *browser.controller;
        if (!controller) {
            controller = makeBrowser(QString::fromLatin1(browser.nibName));
            // The member stays null after a failed creation, so the next showing tries again.
            if (!controller)
                return;
            controller->loadView();
            if (browser.givenWindowController)
                controller->setWindowController(m_windowController);
        }
        // A browser without a view leaves the page's former view in place.
        installPageView(browser.position, controller->view());
        return;
    }
    // This page has no browser of its own; SHAPES matches no branch and needs no preparation here.
    if (identifier == QLatin1String("LAYERS")) {
        if (m_layersView && m_tabView)
            m_layersView->setGeometry(m_tabView->rect());
        if (m_layoutLayersPanel)
            m_layoutLayersPanel(false);
    }
}

void GXContentSourceController::tabViewDidSelectItem(int index)
{
    const QString identifier = identifierOf(page(index));
    // The pointer is still null when no browser could be made, so there may be nothing to start.
    if (identifier == QLatin1String("ICONS") && m_iconController)
        m_iconController->start();
    else if (identifier == QLatin1String("FINDER_EX") && m_finderSourceController)
        m_finderSourceController->start();
    m_defaults->setInteger(index, kRecentIndex);
}
