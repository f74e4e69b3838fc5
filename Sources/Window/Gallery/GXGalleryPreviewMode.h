#pragma once

#include "Sources/Controls/GXCollectionViewLayouts.h"
#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Core3/Gallery/GXGallerySectionData.h"

#include <QWidget>

#include <optional>

class GXSolidButton;
class GXTemplatesBrowserController;
class GXTemplatesCollectionView;
class QLabel;
class QPushButton;
class QToolButton;

// The gallery's preview mode: one design full size over a strip of its
// set's designs, previous and next buttons beside the picture, and a bar
// with Back, "Preview", the set's title, the AI badge and the Edit (or
// Download) button. It is a page of the gallery's container; the gallery is
// in preview mode exactly while its previewIndexPath() is set.
//
// Main thread only.
class GXGalleryPreviewMode : public QWidget, public GXPreviewImageViewDelegate
{
    Q_OBJECT

public:
    // The tags of the previous and next buttons, as the preview view's arrows.
    static constexpr int kPreviousTag = 101;
    static constexpr int kNextTag = 102;

    explicit GXGalleryPreviewMode(GXTemplatesBrowserController& gallery, QWidget* parent = nullptr);

    // Opens the preview on a design; a set whose designs are not listed yet
    // has none.
    void previewItemAtIndexPath(const GXIndexPath& path);
    // Back to the grid.
    void previewBackButton();
    GXPreviewImageView* largePreviewView() const { return m_large; }
    // The Edit button follows the design shown (none on the Recent tab).
    void updatePreviewControlsWithIndexPath(const std::optional<GXIndexPath>& path);
    // The view shows the design (the large one laid out, the strip following).
    void showPreviewedDesign(GXPreviewImageView* view, const GXIndexPath& path);
    // The full preview in the large view, the thumbnail with a spinner until it comes.
    void setPreviewImageView(GXPreviewImageView* view, const GXIndexPath& path);
    // The large picture's frame and the side buttons' height.
    void layoutPreviewImageView();
    void updateNavigationButtons();
    // Tag 102 moves forward, 101 back, any other nothing.
    void previewNavigationButton(int tag);
    void previewNavigateForward(bool forward);
    // Marks one strip item, unmarks the others.
    void setSelected(bool selected, GXTemplatesCollectionView* strip, const GXIndexPath& path, int count);

    GXTemplatesCollectionView* strip() const { return m_strip; }
    QWidget* centreBackgroundView() const { return m_centreBackground; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QPushButton* backButton() const { return m_back; }
    GXSolidButton* editButton() const { return m_edit; }
    QLabel* windowTitleField() const { return m_windowTitle; }
    QLabel* titleField() const { return m_title; }
    QLabel* aiBadge() const { return m_aiBadge; }

    // GXPreviewImageViewDelegate
    void previewImageViewDidChangeImageIndex(GXPreviewImageView* view, unsigned index,
                                             const QVariant& representedObject) override;
    void previewImageViewDidNavigateForward(GXPreviewImageView* view, bool forward) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupStrip();
    void showStripItem(int item, bool widen);
    int itemCountOfSection(int section) const;
    void didShowPreview();

    GXTemplatesBrowserController& m_gallery;
    QWidget* m_bar = nullptr;
    QPushButton* m_back = nullptr;
    QLabel* m_windowTitle = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_aiBadge = nullptr;
    GXSolidButton* m_edit = nullptr;
    QWidget* m_centreBackground = nullptr;
    GXPreviewImageView* m_large = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    GXTemplatesCollectionView* m_strip = nullptr;
    bool m_stripReady = false;
};
