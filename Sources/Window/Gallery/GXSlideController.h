#pragma once

#include "Sources/Controls/GXSlideView.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <optional>

// Pages a list of template slides through a slide view: rows × columns
// slides a page, the "previous" and "next" buttons, a transition between
// pages and the notifications of a selected or chosen slide. A slide is a
// map whose "image" is its picture; a page hands the view only that.
//
// Observers of the notifications read the slide's index in the whole list
// with indexOfSelectedItem(). The view changes the current page when its
// transition has ended (slideViewDidFinishTransition).
class GXSlideController : public QObject, public GXSlideViewDelegate
{
    Q_OBJECT

public:
    static inline const QString GXAssistantTemplateIndexDidChange =
        QStringLiteral("GXAssistantTemplateIndexDidChange");
    static inline const QString GXAssistantDidChooseTemplateIndex =
        QStringLiteral("GXAssistantDidChooseTemplateIndex");
    static constexpr double kScrollAnimationDuration = 1.0;

    explicit GXSlideController(QObject* parent = nullptr);

    GXSlideView* slideView() const { return m_slideView; }
    void setSlideView(GXSlideView* view);

    void setSlides(const QVariantList& slides) { m_slides = slides; }
    QVariantList slides() const { return m_slides; }

    int currentPage() const { return m_currentPage; }
    // Selects the page's first position and loads the page.
    void setCurrentPage(int page);
    int pages() const;
    int slidesPerPage() const;
    int indexOfSelectedItem() const;
    // Selects the index's position on the page shown; the page stays.
    void selectItemAtIndex(int index);
    // The page's entries; nothing for a page past the last.
    std::optional<QVariantList> slidesForPage(int page) const;
    void loadSlidesForPage(int page);

    // Made at the view's size on first request, then kept.
    QImage srcTransitionImage();
    QImage dstTransitionImage();

    // GXSlideViewDelegate
    void slideViewNextScrollButton(GXSlideView* sender) override;
    void slideViewPrevScrollButton(GXSlideView* sender) override;
    void slideViewDidSelectItem(GXSlideView* sender) override;
    void slideViewDidChooseItem(GXSlideView* sender) override;
    void slideViewDidFinishTransition(GXSlideView* sender, int direction) override;

private:
    void startTransition(int toPage, int direction);
    static void drawEntriesInto(QImage& image, GXSlideView& view, const QVariantList& entries);

    QPointer<GXSlideView> m_slideView;
    QVariantList m_slides;
    int m_currentPage = 0;
    QImage m_srcTransitionImage;
    QImage m_dstTransitionImage;
};
