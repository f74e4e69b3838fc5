/*
 * Shows a gallery item as a preview with a title below it and a dark veil over the preview while
 * highlighted. layoutLayer places all three and runs after construction, a new title and a resize.
 * Selection goes through validateLayer to the preview's border, while highlighting only shows or
 * hides the veil. The background colour comes with the collection's layout attributes and is
 * painted behind the children.
 */
#include "Sources/Controls/GXTemplateCollectionViewItem.h"

#include "Sources/Controls/GXPreviewImageView.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QLabel>
#include <QPainter>

namespace {

constexpr int kTemplateItemTitleHeight = 18;
constexpr int kTemplateItemTitleGap = 8;

// The veil is drawn over the preview by a child on top of it.
class TemplateItemTintLayer : public QWidget
{
public:
    explicit TemplateItemTintLayer(QWidget* parent)
        : QWidget(parent)
    {
        // The veil appears under the pointer, so without this it would take the mouse events meant
        // for the preview.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.3f));
    }
};

} // namespace

GXTemplateCollectionViewItem::GXTemplateCollectionViewItem(QWidget* parent)
    : QWidget(parent)
    , m_preview(new GXPreviewImageView(this))
    , m_title(new QLabel(this))
    , m_borderColor(ColorAdditions::accentColor())
{
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, ColorAdditions::sharpAlternateTextColor());
    m_title->setPalette(palette);
    // As a child of the preview, the veil is placed in the preview's coordinates and cut off at
    // its edges.
    auto* tint = new TemplateItemTintLayer(m_preview);
    // layoutLayer and setHighlight find the veil by this name, so it has to be the same in all
    // three places.
    tint->setObjectName(QStringLiteral("tintLayer"));
    tint->hide();
    layoutLayer();
}

void GXTemplateCollectionViewItem::setTitle(const QString& title)
{
    m_titleText = title;
    m_title->setText(title);
    layoutLayer();
}

void GXTemplateCollectionViewItem::layoutLayer()
{
    // The title lies along the bottom edge, the preview above it, 8 points apart.
    if (m_titleText.isEmpty()) {
        m_title->hide();
        m_preview->setGeometry(rect());
    } else {
        m_title->setGeometry(0, height() - kTemplateItemTitleHeight, width(), kTemplateItemTitleHeight);
        m_title->show();
        // At a height of 150 the title starts at 132 and the preview is 124 high. Below 26 the
        // preview's height stays 0 instead of turning negative.
        m_preview->setGeometry(0, 0, width(), std::max(0, height() - kTemplateItemTitleHeight - kTemplateItemTitleGap));
    }
    if (auto* tint = m_preview->findChild<QWidget*>(QStringLiteral("tintLayer")))
        tint->setGeometry(m_preview->rect());
}

void GXTemplateCollectionViewItem::setSelected(bool selected)
{
    m_selected = selected;
    validateLayer();
}

void GXTemplateCollectionViewItem::setHighlight(bool highlight)
{
    // The collection can report the same highlight on every pointer move, and repeats end here.
    if (highlight == m_highlight)
        return;
    m_highlight = highlight;
    if (auto* tint = m_preview->findChild<QWidget*>(QStringLiteral("tintLayer"))) {
        tint->setGeometry(m_preview->rect());
        tint->setVisible(highlight);
    }
}

void GXTemplateCollectionViewItem::validateLayer()
{
    m_preview->setBorderColor(m_selected ? m_borderColor : QColor());
}

void GXTemplateCollectionViewItem::applyLayoutAttributes(const GXCollectionViewExtraLayoutAttributes& attributes)
{
    m_background = attributes.color;
    update();
}

void GXTemplateCollectionViewItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutLayer();
}

void GXTemplateCollectionViewItem::paintEvent(QPaintEvent*)
{
    // Without a valid colour nothing is painted and whatever lies behind the item shows.
    if (!m_background.isValid())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}
