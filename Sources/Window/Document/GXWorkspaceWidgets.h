#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

class QAction;
class QMenu;
class QObject;
class QWidget;

// The workspace's services that need widgets: the share menu of the
// document window and the AI wizard, the add-layer menu of the document
// window, and the switches between two subviews of a container (a
// cross-fade and an instant one) used by the document window and the design
// gallery. Main thread only.
//
// Menu commands have no target: each item names its command in the
// property actionPropertyName (a QByteArray such as "add2DLayer"), and the
// window that shows the menu runs the command of that name on whatever
// should receive it (the document, the AI wizard).
class GXWorkspaceWidgets
{
public:
    GXWorkspaceWidgets() = delete;

    static constexpr const char* actionPropertyName = "action";
    // The command name of an item, empty when it has none.
    static QByteArray actionOf(const QAction* item);

    // ---- Share menu -------------------------------------------------------------

    // A service that can share things with other programs. The desktop
    // offers no such services to this application: the list is empty unless
    // someone registers services.
    struct SharingService
    {
        QString title;
        QIcon image;
        // Whether the service can share these items; none: it can.
        std::function<bool(const QVariantList& items)> canPerformWithItems;
    };
    static QList<SharingService> sharingServices();
    static void setSharingServices(const QList<SharingService>& services);

    // A new menu titled "Export To Menu": the custom items in their order,
    // then, when any service can share a picture, an item titled with the
    // translation of "Share" that carries a submenu with one item per such
    // service (the service's title and image, command "shareUsingService";
    // the receiver finds the service again by the item's title). The caller
    // owns the menu; the menu takes the custom items over.
    static QMenu* shareServiceMenuWithCustomItems(const QList<QAction*>& customItems);

    // A new menu with the rows "2D Text", "3D Text", "Shape", "Background"
    // (translated), commands add2DLayer, add3DLayer, addCustomShapeLayer,
    // addBackgroundLayer, and their template icons tinted for the
    // appearance. The window rebuilds it when the appearance changes. The
    // caller owns the menu.
    static QMenu* addLayerMenu();

    // ---- Switching views ---------------------------------------------------------
    //
    // The delegate is any object; when it has an invokable method or slot
    // animationDidFinishLaunching(QVariant) it is called with the user info
    // once the switch is done. A view taken out of the container is hidden
    // and has no parent afterwards: it belongs to the caller, as before.

    // Cross-fade: `dstView` (added to the container above `srcView`, with the
    // container's rectangle, when it has no parent) fades in while `srcView`
    // (null: the container's bottom-most child widget) fades out over
    // GXEnvironment::defaultAnimationDuration(). At the end `srcView` leaves
    // the container and is hidden, GXWorkspace::animationDidFinishNotification
    // is posted, and the delegate is told. Nothing happens when either view
    // is missing or both are the same.
    //
    // The running animation is a child of the container named
    // crossFadeAnimationName; it deletes itself when it ends.
    static constexpr const char* crossFadeAnimationName = "GXWorkspaceCrossFade";
    static void animateViews(QWidget* container, QWidget* srcView, QWidget* dstView, QObject* delegate = nullptr,
                             const QVariant& userInfo = QVariant());

    // Instant switch: `srcView` (null: the container's top-most child widget)
    // leaves the container, `dstView` joins it on top, with the container's
    // rectangle when `resizeSubviews` is set, visible and opaque; then the
    // delegate is told. No notification. Nothing happens without a container
    // or a view to show.
    static void toggleViews(QWidget* container, QWidget* srcView, QWidget* dstView, bool resizeSubviews = true,
                            QObject* delegate = nullptr, const QVariant& userInfo = QVariant());

    // A widget's opacity as the switches set it: 1 unless an opacity effect
    // says otherwise.
    static double viewOpacity(const QWidget* view);
};
