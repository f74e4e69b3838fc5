#pragma once

#include <QMetaObject>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

// One posted notification: its name ("GXValidateView"), the object that
// posted it (may be null, or already gone by the time an observer looks),
// and extra information by key.
struct Notification
{
    QString name;
    QPointer<QObject> sender;
    QVariantMap userInfo;
};
Q_DECLARE_METATYPE(Notification)

// A process-wide board for refresh requests between parts of the application
// that do not know each other. Posting is synchronous: every matching
// observer runs, on the posting thread, before post() returns.
//
// Delivery rides on a Qt signal, which gives the safety rules observers rely
// on: an observer removed while a notification is being delivered (by itself
// or by another observer) is not called afterwards, and one added during a
// delivery first hears the next notification.
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const Notification&)>;

    // The handle of one registered observer; copies refer to the same
    // observer. It does not end the observation when it goes away: call
    // remove() or let the context object die.
    class Observer
    {
    public:
        Observer() = default;
        void remove();
        bool isConnected() const;

    private:
        friend class NotificationCenter;
        QMetaObject::Connection m_connection;
    };

    explicit NotificationCenter(QObject* parent = nullptr);
    ~NotificationCenter() override;

    static NotificationCenter& defaultCenter();

    void post(const QString& name, QObject* sender = nullptr, const QVariantMap& userInfo = {});
    void post(const Notification& notification);

    // Calls `callback` for every notification named `name` (an empty name
    // matches all) posted by `sender` (null matches any sender; an observer
    // of a sender that has been destroyed hears nothing more). The observer is
    // removed when `context` is destroyed; without a context it lives until
    // removed or until the centre goes.
    Observer addObserver(const QString& name, const QObject* sender, const QObject* context, Callback callback);
    Observer addObserver(const QString& name, const QObject* context, Callback callback)
    {
        return addObserver(name, nullptr, context, std::move(callback));
    }

    // Removes every observer registered with `context`.
    void removeObservers(const QObject* context);

signals:
    // Emitted for every post; addObserver() connects to it with its filter.
    void notificationPosted(const Notification& notification);
};
