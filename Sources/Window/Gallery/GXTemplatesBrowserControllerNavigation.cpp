// Scrolling the gallery's grid and keeping the quick-scroll pop-up and the
// sidebar's set list in step with it: jumps to a section (from the pop-up,
// the keys, a gallery address), the top and the bottom, and the section
// that fills most of the visible area while the user scrolls; and the
// Recent tab when the recent documents are cleared.
#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"

#include "Sources/Controls/GXPopUpButton.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <algorithm>

void GXTemplatesBrowserController::setupQuickScrollPopUp()
{
    // One entry per set of the sidebar; hidden, it keeps the section in
    // sight for the keys and the sidebar.
    m_quickScroll = new GXPopUpButton(m_toolbar);
    m_quickScroll->setObjectName(QStringLiteral("quickScrollSectionPopUp"));
    m_quickScroll->hide();
    if (auto* bar = qobject_cast<QBoxLayout*>(m_toolbar->layout()))
        bar->insertWidget(1, m_quickScroll);
    connect(m_quickScroll, qOverload<int>(&QComboBox::activated), this, [this] { quickScrollSectionPopUpButton(); });
    connect(m_collection->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrollViewBoundsDidChange(); });
    // The sidebar's search row.
    m_sidebar->registerItem(QStringLiteral("NavigationSearchItem"), [this](QWidget* parent) {
        auto* row = new GXNavigationSearchRow(parent);
        connect(row, &GXNavigationSearchRow::edited, this,
                [this, row](const QString& text) { navigationSearchEdited(row, text); });
        return row;
    });
    // The sets listed before the pop-up existed.
    reloadQuickScrollPopUp();
}

void GXTemplatesBrowserController::reloadQuickScrollPopUp()
{
    if (!m_quickScroll)
        return;
    const QSignalBlocker blocker(m_quickScroll);
    m_quickScroll->clear();
    for (const auto& entry : m_data.sidebarEntries())
        m_quickScroll->addItem(entry.title);
    // The entry chosen before stays chosen while it exists; otherwise the first.
    if (m_selectedSetIndex < 0 || m_selectedSetIndex >= m_quickScroll->count())
        m_selectedSetIndex = m_quickScroll->count() > 0 ? 0 : -1;
    m_quickScroll->setCurrentIndex(m_selectedSetIndex);
    m_quickScroll->hide();
}

int GXTemplatesBrowserController::quickScrollIndexForSectionIndex(int section) const
{
    const auto& entries = m_data.sidebarEntries();
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].index == section)
            return i;
    return -1;
}

void GXTemplatesBrowserController::selectQuickScrollEntry(int entry)
{
    {
        const QSignalBlocker blocker(m_quickScroll);
        m_quickScroll->setCurrentIndex(entry < m_quickScroll->count() ? entry : -1);
    }
    if (m_selectedSetIndex != entry) {
        m_selectedSetIndex = entry;
        m_sidebar->reloadData();
    }
}

bool GXTemplatesBrowserController::selectSectionAtIndex(int section, bool animate)
{
    m_collection->layoutIfNeeded();
    const QList<GXAnchorEntry> anchors = m_collection->anchorRects();
    if (unsigned(section) >= unsigned(anchors.size()))
        return false;
    const int entry = quickScrollIndexForSectionIndex(section);
    const QPointF anchor = anchors[section].anchorRect.topLeft();
    const double bottom = std::max(0.0, m_collection->contentSize().height() - m_collection->visibleRect().height());
    const double y = std::min(anchor.y(), bottom);
    if (m_sectionJump)
        m_sectionJump->stop();
    if (!animate) {
        m_collection->scrollToPoint(QPointF(anchor.x(), y));
        selectQuickScrollEntry(entry);
        return true;
    }
    // The scroll bar's value moves over two seconds; the scroll it makes
    // does not move the pop-up or the sidebar, the end sets both.
    m_isScrollAnimating = true;
    auto* jump = new QPropertyAnimation(m_collection->verticalScrollBar(), "value", this);
    jump->setDuration(kSectionJumpMilliseconds);
    jump->setEasingCurve(QEasingCurve::InOutQuad);
    jump->setStartValue(m_collection->verticalScrollBar()->value());
    jump->setEndValue(qRound(y));
    connect(jump, &QAbstractAnimation::finished, this, [this, entry] {
        m_isScrollAnimating = false;
        selectQuickScrollEntry(entry);
    });
    // A jump stopped by another ends without choosing its entry.
    connect(jump, &QAbstractAnimation::stateChanged, this, [this, jump](QAbstractAnimation::State state) {
        if (state == QAbstractAnimation::Stopped && jump->currentTime() < jump->duration())
            m_isScrollAnimating = false;
    });
    m_sectionJump = jump;
    m_collection->horizontalScrollBar()->setValue(qRound(anchor.x()));
    jump->start(QAbstractAnimation::DeleteWhenStopped);
    return true;
}

bool GXTemplatesBrowserController::scrollGridToPoint(const QPointF& point)
{
    const QSizeF content = m_collection->contentSize();
    // A negative y (the end of an empty grid) skips the test.
    if (point.y() >= 0 && !(point.x() >= 0 && point.y() >= 0 && point.x() <= content.width() && point.y() < content.height()))
        return false;
    m_isScrollAnimating = true;
    m_collection->scrollToPoint(point);
    m_isScrollAnimating = false;
    updateQuickScrollSectionControlsFlow();
    return true;
}

QPointF GXTemplatesBrowserController::endOfGridScrollPoint(std::optional<double> contentHeight)
{
    return QPointF(0, contentHeight.value_or(0) - kEndOfGridMargin);
}

void GXTemplatesBrowserController::collectionViewDidNavigateUpward(GXTemplatesCollectionView* view, bool upward)
{
    if (view != m_collection)
        return;
    const auto& entries = m_data.sidebarEntries();
    const int chosen = m_quickScroll->currentIndex();
    const int current = chosen >= 0 && chosen < entries.size() ? entries[chosen].index : -1;
    const unsigned anchors = unsigned(m_collection->anchorRects().size());
    int next = current;
    if (upward && unsigned(current) < anchors - 1)
        next = current + 1;
    else if (!upward && current > 0)
        next = current - 1;
    selectSectionAtIndex(next, false);
    scheduleReloadData();
}

void GXTemplatesBrowserController::collectionViewDidNavigateBeginning(GXTemplatesCollectionView* view, bool beginning)
{
    if (view != m_collection)
        return;
    m_collection->layoutIfNeeded();
    scrollGridToPoint(beginning ? QPointF(0, 0) : endOfGridScrollPoint(m_collection->contentSize().height()));
    updateQuickScrollSectionControlsFlow();
}

void GXTemplatesBrowserController::quickScrollSectionPopUpButton()
{
    changeCatalogCategoryWithIndex(m_quickScroll->currentIndex());
}

void GXTemplatesBrowserController::scrollViewBoundsDidChange()
{
    // A resize moves the scroll position as the grid flows anew; the set
    // the user chose stays chosen.
    if (!m_isScrollAnimating && !m_windowResizeProgressState)
        updateQuickScrollSectionControlsFlow();
}

int GXTemplatesBrowserController::mostVisibleSection(const QList<QRectF>& sectionContentRects, const QRectF& visible)
{
    int winner = -1;
    double most = 0;
    for (int i = 0; i < sectionContentRects.size(); ++i) {
        const double shown = sectionContentRects[i].intersected(visible).height();
        if (shown > most) {
            most = shown;
            winner = i;
        }
    }
    return winner;
}

void GXTemplatesBrowserController::updateQuickScrollSectionControlsFlow()
{
    if (!m_quickScroll || isRecentTabViewSelected())
        return;
    const QList<GXAnchorEntry> anchors = m_collection->anchorRects();
    QList<QRectF> contents;
    contents.reserve(anchors.size());
    for (const GXAnchorEntry& anchor : anchors)
        contents << anchor.sectionContentRect.value_or(QRectF());
    const int section = mostVisibleSection(contents, m_collection->visibleRect());
    if (section < 0 || section >= anchors.size() || section >= m_quickScroll->count())
        return;
    const int entry = quickScrollIndexForSectionIndex(section);
    if (entry == -1)
        return;
    selectQuickScrollEntry(entry);
}

void GXTemplatesBrowserController::recentDocumentsDidClear()
{
    if (!isRecentTabViewSelected())
        return;
    m_data.refreshRecentDocuments(m_recentDocuments ? m_recentDocuments() : QStringList());
    m_emptyLabel->setText(QCoreApplication::translate("GXTemplatesBrowserController", "You have no recent documents"));
    m_data.reloadQuickSectionList();
    reloadData();
    m_collection->scrollToPoint(QPointF(0, 0));
}
