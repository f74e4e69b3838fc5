/*
 * Checks that a posted notification reaches the observers whose name and sender filters match, at
 * once and in the order they were added. Each test builds its own center, registers lambdas that
 * record what they hear, posts, and compares the records. The later tests cover lifetime: an
 * observer ends with its context object or its handle, a filter outlives its sender, and the set
 * of observers changes while a delivery is running.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

TEST(NotificationCenterTest, DeliversByNameAndSender)
{
    NotificationCenter center;
    QObject document;
    QObject otherDocument;

    struct Observer
    {
        // An empty name hears all names, and a null sender below hears all senders.
        const char* name;
        QObject* sender;
        QStringList heard;
    };
    std::vector<Observer> observers = {
        {"GXValidateView", nullptr, {}},
        {"GXValidateView", &document, {}},
        {"", nullptr, {}},
        {"", &otherDocument, {}},
        {"GXSelectionDidChange", nullptr, {}},
    };
    for (Observer& observer : observers) {
        // Each lambda refers to an element of the vector, so the vector must not grow or be
        // reordered once registration has begun.
        center.addObserver(QString::fromLatin1(observer.name), observer.sender, nullptr,
                           [&observer](const Notification& n) {
                               observer.heard.append(n.name + QLatin1Char('@') +
                                                    (n.sender ? n.sender->objectName() : QStringLiteral("-")));
                           });
    }
    // The names are given after registration, which is enough because the lambdas read
    // objectName() during delivery.
    document.setObjectName(QStringLiteral("doc"));
    otherDocument.setObjectName(QStringLiteral("other"));

    center.post(QStringLiteral("GXValidateView"), &document);
    center.post(QStringLiteral("GXValidateView"), &otherDocument);
    // Without a sender this reaches only observers that have no sender filter, and is recorded
    // with "@-".
    center.post(QStringLiteral("GXSelectionDidChange"));

    // Rows follow the order of observers. The fourth, any name from otherDocument, hears just one
    // of the three posts.
    const std::vector<QStringList> expected = {
        {"GXValidateView@doc", "GXValidateView@other"},
        {"GXValidateView@doc"},
        {"GXValidateView@doc", "GXValidateView@other", "GXSelectionDidChange@-"},
        {"GXValidateView@other"},
        {"GXSelectionDidChange@-"},
    };
    for (size_t i = 0; i < observers.size(); ++i)
        EXPECT_EQ(observers[i].heard, expected[i]) << "observer " << i;
}

TEST(NotificationCenterTest, DeliveryIsSynchronousWithUserInfo)
{
    NotificationCenter center;
    QVariantMap received;
    center.addObserver(QStringLiteral("GXValidateView"), nullptr,
                       [&](const Notification& n) { received = n.userInfo; });
    center.post(QStringLiteral("GXValidateView"), nullptr, {{QStringLiteral("layer"), 3}});
    // Read straight after post() with no event loop in between, so the callback must have run
    // inside the call.
    EXPECT_EQ(received.value(QStringLiteral("layer")), QVariant(3));
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

TEST(NotificationCenterTest, ObserverGoesWithItsContextOrItsHandle)
{
    NotificationCenter center;
    int contextCalls = 0;
    int handleCalls = 0;
    int keptCalls = 0;
    auto context = std::make_unique<QObject>();
    QObject kept;
    // All three observers take any name, so only their lifetimes decide which of A, B and C they
    // hear.
    center.addObserver(QString(), context.get(), [&](const Notification&) { ++contextCalls; });
    center.addObserver(QString(), &kept, [&](const Notification&) { ++keptCalls; });
    NotificationCenter::Observer handle = center.addObserver(QString(), nullptr, [&](const Notification&) { ++handleCalls; });
    EXPECT_TRUE(handle.isConnected());

    center.post(QStringLiteral("A"));
    // Destroying the context ends its observer with no call to the center; the handle on the next
    // line is the explicit way.
    context.reset();
    handle.remove();
    EXPECT_FALSE(handle.isConnected());
    center.post(QStringLiteral("B"));
    center.removeObservers(&kept);
    center.removeObservers(nullptr); // must not remove everything
    center.post(QStringLiteral("C"));

    // The first two heard only A. The third also heard B, and was removed before C.
    EXPECT_EQ(contextCalls, 1);
    EXPECT_EQ(handleCalls, 1);
    EXPECT_EQ(keptCalls, 2);
}

TEST(NotificationCenterTest, SenderFilterOutlivesTheSenderWithoutMatchingOthers)
{
    NotificationCenter center;
    int calls = 0;
    auto sender = std::make_unique<QObject>();
    center.addObserver(QString(), sender.get(), nullptr, [&](const Notification&) { ++calls; });
    center.post(QStringLiteral("A"), sender.get());
    sender.reset();
    // A null filter means any sender, so if the dead sender's filter turned into null, this post
    // and the next would be counted too.
    center.post(QStringLiteral("A"));
    QObject stranger;
    center.post(QStringLiteral("A"), &stranger);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenterTest, ChangesDuringDeliveryAreSafe)
{
    NotificationCenter center;
    QStringList calls;
    // Declared before the first observer so that its lambda can refer to it; the handle is filled
    // in further down, before any post.
    NotificationCenter::Observer second;
    auto dyingContext = std::make_unique<QObject>();

    // The first observer removes the second, deletes the third's context and
    // adds a fourth, all in the middle of one delivery.
    center.addObserver(QString(), nullptr, [&](const Notification& n) {
        calls.append(QStringLiteral("first ") + n.name);
        // Only on "one"; otherwise the second post would add yet another observer.
        if (n.name == QLatin1String("one")) {
            second.remove();
            dyingContext.reset();
            center.addObserver(QString(), nullptr,
                               [&](const Notification& m) { calls.append(QStringLiteral("fourth ") + m.name); });
        }
    });
    second = center.addObserver(QString(), nullptr,
                                [&](const Notification& n) { calls.append(QStringLiteral("second ") + n.name); });
    center.addObserver(QString(), dyingContext.get(),
                       [&](const Notification& n) { calls.append(QStringLiteral("third ") + n.name); });
    // An observer that removes itself.
    NotificationCenter::Observer self;
    // The handle is captured by reference because it is assigned only after addObserver returns.
    // The lambda first runs at post(), when the handle is set.
    self = center.addObserver(QString(), nullptr, [&](const Notification& n) {
        calls.append(QStringLiteral("self ") + n.name);
        // Removes the observer while its own callback is still running.
        self.remove();
    });

    center.post(QStringLiteral("one"));
    center.post(QStringLiteral("two"));
    // During "one" the second is removed and the third loses its context before their turns, and
    // the fourth, added midway, has to wait. By "two" the self-removing observer is gone, leaving
    // the first and the fourth.
    EXPECT_EQ(calls, (QStringList{"first one", "self one", "first two", "fourth two"}));
}
