#include "Sources/Window/GXContentBrowserController.h"

#include "Sources/Controls/GXBackgroundView.h"

GXContentBrowserController::~GXContentBrowserController() = default;

GXContentBrowserPlaceholder::GXContentBrowserPlaceholder(const QString& nibName, QObject* parent)
    : GXContentBrowserController(parent), m_nibName(nibName)
{
}

GXContentBrowserPlaceholder::~GXContentBrowserPlaceholder()
{
    // The page is the panel's child once installed; one never installed is ours.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

void GXContentBrowserPlaceholder::loadView()
{
    if (m_view)
        return;
    auto* page = new GXBackgroundView();
    page->setColorName(QStringLiteral("contentPanelBackgroundColor"));
    page->setLabel(tr("Nothing to browse here yet"));
    page->setPlaceholderLabel(true);
    m_view = page;
}

QWidget* GXContentBrowserPlaceholder::view() const { return m_view; }
