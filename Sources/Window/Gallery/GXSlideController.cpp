/*
 * Cuts a flat list of slides into pages that fill a slide view's grid, and turns the view's button
 * presses into page changes. A press starts a transition to the neighbouring page; the current
 * page moves on only when the view reports the transition's end, which reloads the grid and both
 * buttons. Replacing the slides or the view loads nothing by itself, so setCurrentPage() or
 * loadSlidesForPage() has to follow.
 */
#include "Sources/Window/Gallery/GXSlideController.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QPainter>

#include <algorithm>

GXSlideController::GXSlideController(QObject* parent)
    : QObject(parent)
{
}

void GXSlideController::setSlideView(GXSlideView* view)
{
    // The old view must stop reporting here, or its buttons would still turn the pages of the new
    // one.
    if (m_slideView)
        m_slideView->setDelegate(nullptr);
    m_slideView = view;
    if (view)
        view->setDelegate(this);
}

void GXSlideController::setCurrentPage(int page)
{
    m_currentPage = std::max(0, page);
    if (m_slideView)
        m_slideView->selectItemAtIndex(0);
    loadSlidesForPage(m_currentPage);
}

int GXSlideController::slidesPerPage() const
{
    // At least 1, even without a view or with an empty grid, because pages() and
    // selectItemAtIndex() divide by it.
    return m_slideView ? std::max(1, m_slideView->rows()) * std::max(1, m_slideView->columns()) : 1;
}

int GXSlideController::pages() const
{
    const int perPage = slidesPerPage();
    const int count = int(m_slides.size());
    // Rounds up: 13 slides at 6 a page give (13 + 5) / 6 = 3 pages. An empty list still has one
    // page, so loading page 0 clears the view instead of being refused.
    return std::max(1, (count + perPage - 1) / perPage);
}

int GXSlideController::indexOfSelectedItem() const
{
    const int position = m_slideView ? m_slideView->selectedIndex() : -1;
    return position + slidesPerPage() * m_currentPage;
}

void GXSlideController::selectItemAtIndex(int index)
{
    // Only the place within a page counts: at 6 slides a page, index 15 selects position 3,
    // whichever page is shown.
    if (m_slideView && index >= 0)
        m_slideView->selectItemAtIndex(index % slidesPerPage());
}

std::optional<QVariantList> GXSlideController::slidesForPage(int page) const
{
    if (page < 0 || page >= pages())
        return std::nullopt;
    const int perPage = slidesPerPage();
    QVariantList entries;
    for (int index = page * perPage; index < page * perPage + perPage && index < m_slides.size(); ++index)
        entries << QVariantMap{{QStringLiteral("image"), m_slides.at(index).toMap().value(QStringLiteral("image"))}};
    return entries;
}

void GXSlideController::loadSlidesForPage(int page)
{
    const std::optional<QVariantList> entries = slidesForPage(page);
    if (!entries || !m_slideView)
        return;
    m_slideView->setItems(*entries);
    m_slideView->setScrollPrev(page != 0);
    m_slideView->setScrollNext(page < pages() - 1);
}

QImage GXSlideController::srcTransitionImage()
{
    // A null image cannot be painted on, so even an empty view gets one of 1 × 1.
    if (m_srcTransitionImage.isNull() && m_slideView)
        m_srcTransitionImage = QImage(m_slideView->frame().size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    return m_srcTransitionImage;
}

QImage GXSlideController::dstTransitionImage()
{
    if (m_dstTransitionImage.isNull() && m_slideView)
        m_dstTransitionImage = QImage(m_slideView->frame().size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    return m_dstTransitionImage;
}

void GXSlideController::drawEntriesInto(QImage& image, GXSlideView& view, const QVariantList& entries)
{
    // The image is reused between transitions, so the last picture has to be wiped first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.drawItems(painter, entries, view.gridMap());
}

void GXSlideController::startTransition(int toPage, int direction)
{
    const std::optional<QVariantList> incoming = slidesForPage(toPage);
    if (!incoming || !m_slideView)
        return;
    // The incoming page is handed over before the drawing below, which reads it back through
    // concurrentItemsList().
    m_slideView->setConcurrentItems(*incoming);
    if (m_slideView->isCompatibleAnimationMode()) {
        srcTransitionImage();
        dstTransitionImage();
        drawEntriesInto(m_srcTransitionImage, *m_slideView, m_slideView->itemsList());
        drawEntriesInto(m_dstTransitionImage, *m_slideView, m_slideView->concurrentItemsList());
        m_slideView->animateImage(m_srcTransitionImage, m_dstTransitionImage, direction);
        return;
    }
    // Both buttons stay off while the view scrolls; loadSlidesForPage() sets them again once the
    // transition has ended.
    m_slideView->setScrollPrev(false);
    m_slideView->setScrollNext(false);
    if (direction == 0)
        m_slideView->animateLeft(kScrollAnimationDuration);
    else
        m_slideView->animateRight(kScrollAnimationDuration);
}

void GXSlideController::slideViewNextScrollButton(GXSlideView* sender)
{
    (void)sender;
    if (m_currentPage < pages() - 1)
        startTransition(m_currentPage + 1, 0);
}

void GXSlideController::slideViewPrevScrollButton(GXSlideView* sender)
{
    (void)sender;
    if (m_currentPage != 0)
        startTransition(m_currentPage - 1, 1);
}

void GXSlideController::slideViewDidSelectItem(GXSlideView* sender)
{
    (void)sender;
    NotificationCenter::defaultCenter().post(GXAssistantTemplateIndexDidChange, this);
}

void GXSlideController::slideViewDidChooseItem(GXSlideView* sender)
{
    (void)sender;
    NotificationCenter::defaultCenter().post(GXAssistantDidChooseTemplateIndex, this);
}

void GXSlideController::slideViewDidFinishTransition(GXSlideView* sender, int direction)
{
    (void)sender;
    // Direction 0 is forward, as in startTransition(). The range is checked again because the list
    // may have been replaced while the transition ran.
    const int page = direction == 0 ? m_currentPage + 1 : m_currentPage - 1;
    if (page >= 0 && page < pages())
        setCurrentPage(page);
}
