/*
 * Builds menus whose items carry only a command name, and swaps one child widget of a container
 * for another. Both menu builders make their items through one helper that stores the name as a
 * property; actionOf() reads it back for whoever shows the menu. The list of sharing services is
 * the one piece of state kept between calls, and it is read afresh for each share menu. The two
 * switches share small helpers for stacking, opacity effects and removal, and tell the delegate
 * last. The fading switch returns at once and does its clean-up when the animation finishes, so
 * callers must not expect the old view to be gone on return.
 */
#include "Sources/Window/Document/GXWorkspaceWidgets.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <cmath>

namespace {

// The list lives inside the function so that it is constructed on first use, whatever the order in
// which other static objects are set up. The getter hands out a copy, the setter replaces the
// whole list.
QList<GXWorkspaceWidgets::SharingService>& registeredServices()
{
    static QList<GXWorkspaceWidgets::SharingService> services;
    return services;
}

// The name is stored as a QByteArray, the type actionOf() converts back to; `parent` owns the
// item.
QAction* commandItem(const QString& title, const char* command, QObject* parent)
{
    auto* item = new QAction(title, parent);
    item->setProperty(GXWorkspaceWidgets::actionPropertyName, QByteArray(command));
    return item;
}

// A null image or an empty rendering gives an empty icon, so the item shows its title alone.
QIcon iconOf(const Image& image)
{
    if (image.isNull())
        return QIcon();
    const QImage pixels = image.toQImage(Image::screenScale());
    return pixels.isNull() ? QIcon() : QIcon(QPixmap::fromImage(pixels));
}

// The widgets of a container, bottom-most first.
QList<QWidget*> childWidgets(const QWidget* container)
{
    // QWidget keeps its children in stacking order, and raise() and stackUnder() reorder them.
    // Windows parented to the container, such as dialogs, are left out because they take no part
    // in that stacking.
    QList<QWidget*> widgets;
    for (QObject* child : container->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            widgets.append(widget);
    }
    return widgets;
}

// The opacity effect the switches fade with, made when missing.
QGraphicsOpacityEffect* opacityEffect(QWidget* view)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        // A widget holds one graphics effect: setting this one deletes an effect of another kind
        // that was there.
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    return effect;
}

// Fully opaque again: no effect at all, so nothing is drawn off screen.
void makeOpaque(QWidget* view)
{
    if (qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()))
        view->setGraphicsEffect(nullptr);
}

// Out of its container: hidden, without a parent. Taking the parent away
// hides a widget without making it a window on screen.
void removeFromSuperview(QWidget* view)
{
    view->hide();
    if (view->parentWidget())
        view->setParent(nullptr);
}

// Directly above `below` among the container's widgets.
void stackAbove(QWidget* view, QWidget* below, QWidget* container)
{
    // With children A, B, C, D, placing D above A finds B as the next widget up and puts D under
    // it: A, D, B, C. When `below` is already the top-most besides `view`, or is not in the
    // container at all (index -1), the view is simply raised.
    const QList<QWidget*> widgets = childWidgets(container);
    const qsizetype index = widgets.indexOf(below);
    for (qsizetype i = index + 1; index >= 0 && i < widgets.size(); ++i) {
        if (widgets[i] != view) {
            view->stackUnder(widgets[i]);
            return;
        }
    }
    view->raise();
}

void tellDelegate(QObject* delegate, const QVariant& userInfo)
{
    if (!delegate)
        return;
    const QMetaObject* meta = delegate->metaObject();
    // invokeMethod() logs a warning for a method that does not exist, so a delegate without this
    // one is passed over first. The call is direct: the delegate has run before this function
    // returns.
    if (meta->indexOfMethod("animationDidFinishLaunching(QVariant)") < 0)
        return;
    QMetaObject::invokeMethod(delegate, "animationDidFinishLaunching", Qt::DirectConnection, Q_ARG(QVariant, userInfo));
}

} // namespace

QByteArray GXWorkspaceWidgets::actionOf(const QAction* item)
{
    return item ? item->property(actionPropertyName).toByteArray() : QByteArray();
}

// ---- Share menu ---------------------------------------------------------------------

QList<GXWorkspaceWidgets::SharingService> GXWorkspaceWidgets::sharingServices()
{
    return registeredServices();
}

// Menus built earlier keep the items they were built with.
void GXWorkspaceWidgets::setSharingServices(const QList<SharingService>& services)
{
    registeredServices() = services;
}

QMenu* GXWorkspaceWidgets::shareServiceMenuWithCustomItems(const QList<QAction*>& customItems)
{
    auto* menu = new QMenu(QStringLiteral("Export To Menu"));

    // The services are asked whether they can share a picture; the receiver
    // of the command shares what it has.
    const QVariantList probe{QVariant::fromValue(QImage(1, 1, QImage::Format_ARGB32_Premultiplied))};
    QMenu* shareMenu = nullptr;
    if (GXWorkspace::isMountainLionOrBetter()) {
        for (const SharingService& service : registeredServices()) {
            // A service without a predicate is accepted; one with a predicate must agree to the
            // one-pixel probe picture.
            if (service.canPerformWithItems && !service.canPerformWithItems(probe))
                continue;
            // Made only for the first accepted service, so that no empty submenu appears. As a
            // child of `menu` it goes when the caller deletes the menu, and its items with it.
            if (!shareMenu)
                shareMenu = new QMenu(menu);
            QAction* item = commandItem(service.title, "shareUsingService", shareMenu);
            item->setIcon(service.image);
            shareMenu->addAction(item);
        }
    }

    for (QAction* item : customItems) {
        if (!item)
            continue;
        // An item that already has a parent keeps it, and with it its lifetime; only items without
        // one become the menu's own.
        if (!item->parent())
            item->setParent(menu);
        menu->addAction(item);
    }

    if (shareMenu) {
        shareMenu->setTitle(StringAdditions::localizedString(QStringLiteral("Share")));
        menu->addMenu(shareMenu);
    }
    return menu;
}

QMenu* GXWorkspaceWidgets::addLayerMenu()
{
    struct Row
    {
        const char* title;
        const char* command;
        const char* image;
    };
    static constexpr std::array<Row, 4> rows{{
        {"2D Text", "add2DLayer", "create_2d_text"},
        {"3D Text", "add3DLayer", "create_3d_text"},
        {"Shape", "addCustomShapeLayer", "create_custom_shape"},
        {"Background", "addBackgroundLayer", "create_background"},
    }};
    const QColor accent = GXWorkspace::isMojaveOrBetter() ? ColorAdditions::sharpAlternateTextColor()
                                                          : ColorAdditions::comboPanelBackgroundColor();
    auto* menu = new QMenu;
    for (const Row& row : rows) {
        // The untranslated title is the translation key, while the command is never translated, so
        // receivers can compare it in any language.
        QAction* item =
            commandItem(StringAdditions::localizedString(QString::fromLatin1(row.title)), row.command, menu);
        item->setIcon(iconOf(GXWorkspace::templateImageNamed(QString::fromLatin1(row.image), accent)));
        menu->addAction(item);
    }
    return menu;
}

// ---- Switching views ----------------------------------------------------------------

void GXWorkspaceWidgets::animateViews(QWidget* container, QWidget* srcView, QWidget* dstView, QObject* delegate,
                                      const QVariant& userInfo)
{
    if (!srcView && container) {
        const QList<QWidget*> widgets = childWidgets(container);
        srcView = widgets.isEmpty() ? nullptr : widgets.first();
    }
    if (!container || !srcView || !dstView || srcView == dstView)
        return;

    // The opacity is set to 0 before show(), otherwise the new view would appear fully opaque
    // until the first step of the fade.
    QPointer<QGraphicsOpacityEffect> dstEffect = opacityEffect(dstView);
    dstEffect->setOpacity(0.0);
    // A view that already has a parent keeps its place, size and stacking; only a loose one is
    // fitted in.
    if (!dstView->parentWidget()) {
        dstView->setParent(container);
        dstView->setGeometry(container->rect());
        stackAbove(dstView, srcView, container);
    }
    dstView->show();
    QPointer<QGraphicsOpacityEffect> srcEffect = opacityEffect(srcView);
    // The fade starts from the opacity the view has now. From 0.6, half way through gives 0.6 * (1
    // - 0.5) = 0.3, without a jump to 1 first.
    const double srcStart = srcEffect->opacity();

    // One animation drives both fades. It holds no view: either view may go
    // away before the end, and the fade simply leaves it out.
    auto* fade = new QVariantAnimation(container);
    fade->setObjectName(QString::fromLatin1(crossFadeAnimationName));
    // The default is in seconds, the animation wants whole milliseconds: 0.25 becomes 250.
    fade->setDuration(int(std::lround(GXEnvironment::defaultAnimationDuration() * 1000.0)));
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QObject::connect(fade, &QVariantAnimation::valueChanged, fade, [srcEffect, dstEffect, srcStart](const QVariant& value) {
        const double progress = value.toDouble();
        if (srcEffect)
            srcEffect->setOpacity(srcStart * (1.0 - progress));
        if (dstEffect)
            dstEffect->setOpacity(progress);
    });

    QPointer<QWidget> hidden(srcView);
    QPointer<QWidget> shown(dstView);
    QPointer<QObject> told(delegate);
    QObject::connect(fade, &QAbstractAnimation::finished, fade, [hidden, shown, told, userInfo] {
        // The old view is hidden before its effect is dropped; the other way round it could be
        // drawn at full opacity again. Dropping the effect leaves the view ready to be shown by a
        // later switch.
        if (hidden) {
            removeFromSuperview(hidden);
            makeOpaque(hidden);
        }
        if (shown)
            makeOpaque(shown);
        NotificationCenter::defaultCenter().post(GXWorkspace::animationDidFinishNotification,
                                                 GXWorkspace::notificationSender());
        tellDelegate(told, userInfo);
    });
    // Started only after both handlers are connected, so that neither the first value nor the end
    // can be missed.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void GXWorkspaceWidgets::toggleViews(QWidget* container, QWidget* srcView, QWidget* dstView, bool resizeSubviews,
                                     QObject* delegate, const QVariant& userInfo)
{
    if (!container || !dstView)
        return;
    if (!srcView) {
        const QList<QWidget*> widgets = childWidgets(container);
        srcView = widgets.isEmpty() ? nullptr : widgets.last();
    }
    if (srcView)
        removeFromSuperview(srcView);

    // This runs after the old view has left, so passing the same view twice takes it out and puts
    // it back on top.
    if (dstView->parentWidget() != container)
        dstView->setParent(container);
    dstView->raise();
    if (resizeSubviews)
        dstView->setGeometry(container->rect());
    // A view left partly transparent by a fade would otherwise stay so here.
    makeOpaque(dstView);
    dstView->show();
    tellDelegate(delegate, userInfo);
}

// Null counts as invisible, 0, and not as the opaque 1 of a view without an effect.
double GXWorkspaceWidgets::viewOpacity(const QWidget* view)
{
    if (!view)
        return 0.0;
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(view->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}
