#include "Platform/Foundation/NotificationCenter.h"

#include "Platform/Foundation/FoundationLogging.h"

#include <QLoggingCategory>

void NotificationCenter::Observer::remove()
{
    QObject::disconnect(m_connection);
    m_connection = {};
}

bool NotificationCenter::Observer::isConnected() const
{
    return bool(m_connection);
}

NotificationCenter::NotificationCenter(QObject* parent) : QObject(parent)
{
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString& name, QObject* sender, const QVariantMap& userInfo)
{
    post(Notification{name, sender, userInfo});
}

void NotificationCenter::post(const Notification& notification)
{
    if (notification.name.isEmpty()) {
        qCWarning(lcFoundation) << "a notification without a name is not posted";
        return;
    }
    emit notificationPosted(notification);
}

NotificationCenter::Observer NotificationCenter::addObserver(const QString& name, const QObject* sender,
                                                             const QObject* context, Callback callback)
{
    Observer observer;
    if (!callback) {
        qCWarning(lcFoundation) << "an observer without a callback is not added";
        return observer;
    }
    // The sender is matched by identity while it lives; once it is gone the
    // guard reads null and, the filter still being set, nothing matches.
    const bool filtersSender = sender != nullptr;
    const QPointer<const QObject> expectedSender(sender);
    auto deliver = [name, filtersSender, expectedSender, callback = std::move(callback)](const Notification& notification) {
        if (!name.isEmpty() && notification.name != name)
            return;
        if (filtersSender && (!expectedSender || notification.sender.data() != expectedSender.data()))
            return;
        callback(notification);
    };
    // Direct: delivery happens on the posting thread before post() returns,
    // whatever thread the context lives in.
    observer.m_connection =
        connect(this, &NotificationCenter::notificationPosted, context ? context : this, std::move(deliver),
                Qt::DirectConnection);
    return observer;
}

void NotificationCenter::removeObservers(const QObject* context)
{
    // Without this guard a null context would disconnect every observer.
    if (!context)
        return;
    disconnect(this, &NotificationCenter::notificationPosted, context, nullptr);
}
