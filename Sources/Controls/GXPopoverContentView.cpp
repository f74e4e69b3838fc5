/*
 * Places a named backdrop widget behind the content of a window and supplies two plain top-level
 * widgets. Showing a content view runs event, which calls the virtual viewDidMoveToWindow, and
 * that decides which backdrop to insert. The insert functions look up the window of the content,
 * search its direct children for the backdrop's name and create one where no suitable backdrop is
 * found. The name is the only link between separate showings, so no pointer to the backdrop is
 * stored.
 */
#include "Sources/Controls/GXPopoverContentView.h"

#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXGroupControlView.h"
#include "Sources/Controls/GXVisualEffectView.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QEvent>

namespace {
const char backdropName[] = "GXPopoverBackdrop";

// Keeps a backdrop as large as its window.
class SizeFollower : public QObject
{
public:
    // The follower is a child of the backdrop and dies with it, and Qt then drops the event
    // filter, so the raw pointer is not used after the backdrop is gone.
    explicit SizeFollower(QWidget* backdrop) : QObject(backdrop), m_backdrop(backdrop) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The parent's rect already has the new size when the Resize event arrives. Returning
        // false lets the window handle the event as usual.
        if (event->type() == QEvent::Resize && watched == m_backdrop->parentWidget())
            m_backdrop->setGeometry(m_backdrop->parentWidget()->rect());
        return false;
    }

private:
    QWidget* m_backdrop;
};

QWidget* frameViewOf(QWidget* content)
{
    // The content must already be visible, so a call before showing yields null. A visible content
    // view without a parent is its own window.
    if (!content || !content->isVisible())
        return nullptr;
    return content->window();
}
} // namespace

GXPopoverContentView::GXPopoverContentView(QWidget* parent)
    : QWidget(parent)
{
}

void GXPopoverContentView::setExpandGroupControlView(GXGroupControlView* group)
{
    m_expandGroupControlView = group;
}

bool GXPopoverContentView::event(QEvent* event)
{
    // The base class handles the event first. At Show the widget already counts as visible, which
    // frameViewOf requires.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Show)
        viewDidMoveToWindow();
    return handled;
}

void GXPopoverContentView::viewDidMoveToWindow()
{
    if (m_opaqueView)
        insertBackdrop(this);
}

QWidget* GXPopoverContentView::backdropOf(const QWidget* window)
{
    if (!window)
        return nullptr;
    // Searching direct children only keeps the backdrop of a nested pop-over, which lies deeper in
    // the object tree, from being taken for this window's.
    return window->findChild<QWidget*>(QLatin1String(backdropName), Qt::FindDirectChildrenOnly);
}

QWidget* GXPopoverContentView::insertBackdrop(QWidget* content)
{
    QWidget* frame = frameViewOf(content);
    if (!frame)
        return nullptr;
    QWidget* backdrop = backdropOf(frame);
    if (GXWorkspace::isMojaveOrBetter()) {
        // An existing effect view is returned untouched, whichever insert function made it. The
        // older branch below instead goes on to set colour, size and stacking again on each
        // showing.
        if (qobject_cast<GXVisualEffectView*>(backdrop))
            return backdrop;
        auto* effect = new GXVisualEffectView(frame, GXVisualEffectView::Fill::TitleBar);
        backdrop = effect;
    } else if (!qobject_cast<GXBackgroundView*>(backdrop)) {
        backdrop = new GXBackgroundView(frame);
    }
    backdrop->setObjectName(QLatin1String(backdropName));
    if (auto* view = qobject_cast<GXVisualEffectView*>(backdrop))
        view->setFollowsParent();
    if (auto* view = qobject_cast<GXBackgroundView*>(backdrop)) {
        // The backdrop covers the whole window, so it must let mouse events through.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->setGeometry(frame->rect());
        // A new child is stacked above its siblings and would hide the content without this.
        view->lower();
        view->setBackgroundColor(ColorAdditions::sharpContentViewColor());
        if (!view->findChild<SizeFollower*>())
            frame->installEventFilter(new SizeFollower(view));
    }
    // Qt does not show a child by itself when it is added to a window that is already visible.
    backdrop->show();
    return backdrop;
}

QWidget* GXPopoverContentView::insertEllipticBackdrop(QWidget* content)
{
    QWidget* frame = frameViewOf(content);
    if (!frame)
        return nullptr;
    if (auto* existing = qobject_cast<GXVisualEffectView*>(backdropOf(frame)))
        return existing;
    auto* effect = new GXVisualEffectView(frame, GXVisualEffectView::Fill::Dark);
    effect->setObjectName(QLatin1String(backdropName));
    effect->setEllipticMask(true);
    effect->setFollowsParent();
    effect->show();
    return effect;
}

GXPopoverDarkContentView::GXPopoverDarkContentView(QWidget* parent)
    : GXPopoverContentView(parent)
{
}

void GXPopoverDarkContentView::viewDidMoveToWindow()
{
    // Inserts without asking isOpaqueView, unlike the base class.
    insertBackdrop(this);
}

GXDarkVibrantContentView::GXDarkVibrantContentView(QWidget* parent)
    : GXPopoverContentView(parent)
{
}

void GXDarkVibrantContentView::viewDidMoveToWindow()
{
    insertEllipticBackdrop(this);
}

GXFreeSharpWindow::GXFreeSharpWindow(quint64 styleMask, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_styleMask(styleMask | TitledStyle | FullSizeContentViewStyle)
{
}

void GXFreeSharpWindow::setBackgroundColor(const QColor& color)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color);
    setPalette(palette);
    setAutoFillBackground(true);
}

QColor GXFreeSharpWindow::backgroundColor() const
{
    // Reads the palette role that setBackgroundColor writes; before any call it gives the
    // palette's ordinary window colour.
    return palette().color(QPalette::Window);
}

GXFreePreviewPanel::GXFreePreviewPanel(quint64 styleMask, QWidget* parent)
    : QWidget(parent, Qt::Tool)
    , m_styleMask(styleMask)
{
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    // StrongFocus takes the keyboard focus by Tab as well as by click.
    setFocusPolicy(Qt::StrongFocus);
}
