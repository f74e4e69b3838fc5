#pragma once

#include "Sources/Controls/GXBackgroundView.h"

class GXSolidButton;
class QLabel;
class QToolButton;

// The header of one design set in the gallery's grid: the set's title and
// description, a separator line along its top, the "Download All" bar of a
// set not yet on disk and the row counting the AI styles of an AI set. The
// gallery sets every field and frame on each use; the view only holds them.
class GXTemplateSetHeaderView : public GXBackgroundView
{
    Q_OBJECT

public:
    explicit GXTemplateSetHeaderView(QWidget* parent = nullptr);

    QLabel* titleTextField() const { return m_title; }
    QLabel* title2TextField() const { return m_title2; }
    QLabel* descriptionTextField() const { return m_description; }
    QWidget* separatorView() const { return m_separator; }
    QWidget* downloadBarView() const { return m_downloadBar; }
    GXSolidButton* downloadAllButton() const { return m_downloadAll; }
    QWidget* styleCountContainerView() const { return m_styleCountContainer; }
    QLabel* styleCountTextField() const { return m_styleCount; }
    QToolButton* aiInfoButton() const { return m_aiInfo; }

    // Places the fields that follow the header's size, in its y-up figure:
    // the separator along the top at full width, the download bar (when shown) and the AI styles row (when shown)
    // centred; the description 64 points in from each side, from y 86 above
    // a shown bar (its height the header's less 183), else from y 10 (the
    // header's less 104); the row 10 points above the description's y.
    // Run by the gallery after it fills the header and on every resize.
    void layoutFields();

    // Frames given in the header's y-up figure (origin bottom left), as the
    // gallery lays the header out; set here in the widget's y-down frame.
    static QRect flippedFrame(const QRectF& yUpFrame, double parentHeight);
    static QRectF yUpFrame(const QWidget* view);
    static void setYUpFrame(QWidget* view, const QRectF& frame);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_title2;
    QLabel* m_description;
    QWidget* m_separator;
    QWidget* m_downloadBar;
    GXSolidButton* m_downloadAll;
    QWidget* m_styleCountContainer;
    QLabel* m_styleCount;
    QToolButton* m_aiInfo;
};
