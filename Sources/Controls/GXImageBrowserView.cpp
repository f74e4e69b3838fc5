/*
 * Holds a picture grid with two cell sizes and a small preview widget. The grid's constructor
 * fixes only its behaviour; awakeFromNib reads the stored mode and sets sizes and colours, so the
 * object name, which is part of the key, has to be set before it. Later changes go through
 * setRepresentationMode, which lays the items out again and stores the mode. The preview keeps no
 * picture but asks its source for one at each paint.
 */
#include "Sources/Controls/GXImageBrowserView.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Environment/CoreImageContexts.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QMouseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

GXImageBrowserView::GXImageBrowserView(QWidget* parent)
    : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    // Icon mode by itself lets items be dragged about; static movement holds them to the grid.
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setFocusPolicy(Qt::NoFocus);
}

QString GXImageBrowserView::defaultsKey() const
{
    // Browsers without a name share one key, as "(null)" names them all.
    const QString identifier = objectName().isEmpty() ? QStringLiteral("(null)") : objectName();
    return QStringLiteral("ImageBrowser_%1_RepresentationMode").arg(identifier);
}

void GXImageBrowserView::awakeFromNib()
{
    m_representationMode = 1;
    const QVariant stored = GXWorkspace::userDefaults().objectForKey(defaultsKey());
    // Clamped while still signed: a stored -3 becomes 1, where casting first would give a huge
    // unsigned number. Text that is no number reads as 0 and also becomes 1.
    if (stored.isValid())
        m_representationMode = static_cast<quint64>(std::max<qint64>(stored.toLongLong(), 1));
    // Mode 2 gives cells of 164 by 164 and pictures of 164 by 148, which leaves 16 of the height
    // for the title.
    const int side = cellSize().width() * static_cast<int>(m_representationMode);
    setGridSize(QSize(side, side));
    setIconSize(QSize(side, side - 16));
    setSpacing(0);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, ColorAdditions::sharpBackgroundViewColor());
    palette.setColor(QPalette::Text, ColorAdditions::sharpTableTextColor());
    setPalette(palette);
    ControlAdditions::setFontSize(*this, 10, ControlAdditions::cellsTitleAttributesKey);
    ControlAdditions::setFontSize(*this, 10, ControlAdditions::cellsHighlightedTitleAttributesKey);
    ControlAdditions::setCellsTitleAttributeValue(*this, ColorAdditions::sharpTableTextColor(),
                                                  QStringLiteral("NSColor"));
}

// A mode of 0 is raised to 1 before it is used or stored. There is no upper limit: 3 gives cells
// of 246.
void GXImageBrowserView::setRepresentationMode(quint64 mode)
{
    mode = std::max<quint64>(mode, 1);
    const int side = cellSize().width() * static_cast<int>(mode);
    setGridSize(QSize(side, side));
    setIconSize(QSize(side, side - 16));
    doItemsLayout();
    GXWorkspace::userDefaults().setInteger(static_cast<qint64>(mode), defaultsKey());
    m_representationMode = mode;
}

void GXImageBrowserView::toggleRepresentationMode()
{
    setRepresentationMode(m_representationMode == 2 ? 1 : 2);
}

void GXImageBrowserView::addToolTipItems(const QStringList& tips)
{
    m_toolTips = tips;
}

QString GXImageBrowserView::toolTipAt(const QPoint& viewportPoint) const
{
    // Tips go by model row; an item beyond the end of a shorter list has none.
    const QModelIndex index = indexAt(viewportPoint);
    if (!index.isValid() || index.row() >= m_toolTips.size())
        return {};
    return m_toolTips.at(index.row());
}

bool GXImageBrowserView::viewportEvent(QEvent* event)
{
    // Once tips are set they replace the model's own tool tips, even for items without one; with
    // an empty list the base class answers.
    if (event->type() == QEvent::ToolTip && !m_toolTips.isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QListView::viewportEvent(event);
}

void GXImageBrowserView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first, so its click and selection handling is done when listeners hear
    // of the release. Any button counts, also over empty space.
    QListView::mouseReleaseEvent(event);
    emit actionMouseUp(this);
}

GXLetterView::GXLetterView(QWidget* parent)
    : QWidget(parent)
{
}

void GXLetterView::setController(Source source)
{
    m_controller = std::move(source);
    update();
}

void GXLetterView::paintEvent(QPaintEvent*)
{
    if (!m_controller)
        return;
    const CIImage image = m_controller();
    // An infinite extent has no finite rectangle to map onto the view.
    if (image.isEmpty() || CIImage::isInfinite(image.extent()))
        return;
    QPainter painter(this);
    CIContextByPrefs(painter).drawImage(image, QRectF(0, 0, width(), height()), image.extent());
}
