/*
 * Tests the engine lock, the OpenGL context lock and the helpers for formatting, parsing and
 * logging. The locks are watched from outside: a recorder installed as the context hook notes
 * claims and releases with their thread, and a fake context access lists the calls it receives.
 * The hook, the context access, the locale and the message handler are process-wide, so the tests
 * put them back when they are done.
 */
#include "Sources/Ogre/Core/ZNOgreLock.h"
#include "Sources/Ogre/Core/ZNOpenGLLock.h"
#include "Sources/Ogre/Core/ZNUtilities.h"

#include <QLocale>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records every claim and release of the engine's context with the thread
// that made it.
struct HookRecorder
{
    struct Event
    {
        bool claim;
        Qt::HANDLE thread;
    };
    std::mutex mutex;
    std::vector<Event> events;

    void install()
    {
        ZNOgreLock::setContextHook({[this] { record(true); }, [this] { record(false); }});
    }
    void record(bool claim)
    {
        // Two threads report here in the contention test; the recorder's own mutex keeps the list
        // intact even if the lock under test failed to serialise them.
        std::lock_guard guard(mutex);
        events.push_back({claim, QThread::currentThreadId()});
    }
    int count(bool claim)
    {
        std::lock_guard guard(mutex);
        int n = 0;
        for (const Event& event : events)
            n += event.claim == claim;
        return n;
    }
};

// As a destructor this also runs when a fatal assertion leaves the test early, so the next test
// starts without a hook.
struct HookRemover
{
    ~HookRemover() { ZNOgreLock::setContextHook({}); }
};

} // namespace

TEST(ZNOgreLockTest, ClaimsTheContextOnTheOutermostLevelOnly)
{
    // Operations: L lock, U unlock, R restoreContext.
    const struct
    {
        const char* name;
        bool hook; // without one the engine does not exist yet
        std::string operations;
        std::vector<int> levels; // after each operation
        int claims;
        int releases;
    } cases[] = {
        {"nested locks claim and release once", true, "LLLUUU", {1, 2, 3, 2, 1, 0}, 1, 1},
        {"before the engine exists only serialises", false, "LLUU", {1, 2, 1, 0}, 0, 0},
        {"restore claims again without a level", true, "LRU", {1, 1, 0}, 2, 1},
        {"two outermost pairs", true, "LULU", {1, 0, 1, 0}, 2, 2},
#ifdef QT_NO_DEBUG
        // Unlocking what the thread does not hold is ignored (it asserts in
        // debug builds).
        {"unlock with nothing held is ignored", true, "ULU", {0, 1, 0}, 1, 1},
#endif
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        HookRemover remover;
        HookRecorder recorder;
        if (cs.hook)
            recorder.install();
        for (std::size_t i = 0; i < cs.operations.size(); ++i) {
            switch (cs.operations[i]) {
            case 'L': ZNOgreLock::lock(); break;
            case 'U': ZNOgreLock::unlock(); break;
            case 'R': ZNOgreLock::restoreContext(); break;
            }
            // The level is asked for only while the thread should hold the lock; the zeros in the
            // table are not checked.
            if (cs.levels[i] > 0) {
                EXPECT_EQ(ZNOgreLock::recursionLevel(), cs.levels[i]) << "after operation " << i;
            }
        }
        // For "LRU", the lock and the restore each claim and the unlock releases, giving 2 and 1.
        // Without a hook nothing is recorded, so both stay 0.
        EXPECT_EQ(recorder.count(true), cs.claims);
        EXPECT_EQ(recorder.count(false), cs.releases);
        for (const HookRecorder::Event& event : recorder.events)
            EXPECT_EQ(event.thread, QThread::currentThreadId());
        // Free again: another thread takes it at once.
        std::thread other([] {
            // A level left over on the main thread would block this one and `join()` would not
            // return. The counts were read before, so this claim does not disturb them.
            ZNOgreLock::Locker locker;
            EXPECT_EQ(ZNOgreLock::recursionLevel(), 1);
        });
        other.join();
    }
}

TEST(ZNOgreLockTest, TheClaimFollowsTheHolder)
{
    HookRemover remover;
    HookRecorder recorder;
    recorder.install();
    std::atomic<int> holders{0};
    std::atomic<bool> overlap{false};
    auto work = [&] {
        // Two threads of 200 rounds, each with one claim and one release, make the 800 events
        // expected below; the inner locker must add none.
        for (int i = 0; i < 200; ++i) {
            ZNOgreLock::Locker outer;
            ZNOgreLock::Locker inner;
            // `fetch_add` returns the count before the addition, so anything but 0 means the other
            // thread is inside as well.
            if (holders.fetch_add(1) != 0)
                overlap = true;
            std::this_thread::yield();
            // Counted down before the lockers are destroyed; otherwise the next holder could still
            // see this thread and report a false overlap.
            holders.fetch_sub(1);
        }
    };
    std::thread first(work), second(work);
    first.join();
    second.join();
    EXPECT_FALSE(overlap.load());
    // Claims and releases alternate, each release on the thread that claimed.
    ASSERT_EQ(recorder.events.size(), 800u);
    // Even entries must be claims and odd ones releases. The size assertion above keeps `i + 1` in
    // range, and both threads have ended, so no guard is needed.
    for (std::size_t i = 0; i < recorder.events.size(); i += 2) {
        EXPECT_TRUE(recorder.events[i].claim);
        EXPECT_FALSE(recorder.events[i + 1].claim);
        EXPECT_EQ(recorder.events[i].thread, recorder.events[i + 1].thread);
    }
}

namespace {

struct FakeContexts : ZNOpenGLContextAccess
{
    ZNOpenGLContext current = nullptr;
    std::vector<std::string> calls;
    ZNOpenGLContext currentContext() const override { return current; }
    void makeCurrent(ZNOpenGLContext context) override
    {
        current = context;
        calls.push_back("current");
    }
    void lockContext(ZNOpenGLContext) override { calls.push_back("lock"); }
    void unlockContext(ZNOpenGLContext) override { calls.push_back("unlock"); }
};

} // namespace

TEST(ZNOpenGLLockTest, SwitchesContextsOnRequest)
{
    // The addresses of three locals serve as distinct, non-null context handles; the fake only
    // stores them.
    int mainStorage = 0, otherStorage = 0, foreignStorage = 0;
    const ZNOpenGLContext main = &mainStorage, other = &otherStorage, foreign = &foreignStorage;
    FakeContexts fake;
    ZNOpenGLLock::setContextAccess(&fake);
    // Neither the null nor the second registration of `main` may change which context is the main
    // one.
    ZNOpenGLLock::registerContext(nullptr);
    ZNOpenGLLock::registerContext(main);
    ZNOpenGLLock::registerContext(other);
    ZNOpenGLLock::registerContext(main);
    EXPECT_EQ(ZNOpenGLLock::mainContext(), main);

    // Without the flag: serialises, level stays 0; a nested lock with the
    // flag claims the main context and its unlock gives it up.
    fake.current = foreign;
    ZNOpenGLLock::lock(false);
    EXPECT_EQ(ZNOpenGLLock::recursionLevel(), 0);
    EXPECT_TRUE(fake.calls.empty());
    ZNOpenGLLock::lock(true);
    EXPECT_EQ(ZNOpenGLLock::recursionLevel(), 1);
    EXPECT_EQ(fake.current, main);
    // The first unlock ends the flagged level and gives the context up, the second ends the plain
    // one. The list holds a single "current", so `foreign` is not made current again.
    ZNOpenGLLock::unlock();
    ZNOpenGLLock::unlock();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"current", "lock", "unlock"}));

    // A registered context that is current stays current.
    fake.calls.clear();
    fake.current = other;
    ZNOpenGLLock::lock(true);
    // The second level adds no call: the context is locked on the way from 0 to 1 and unlocked on
    // the way back.
    ZNOpenGLLock::lock(true);
    EXPECT_EQ(ZNOpenGLLock::recursionLevel(), 2);
    ZNOpenGLLock::unlock();
    ZNOpenGLLock::unlock();
    EXPECT_EQ(fake.current, other);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"lock", "unlock"}));

    // Without a main context nothing is switched.
    fake.calls.clear();
    // One call is enough although `main` was registered twice, and `other`, still registered, does
    // not take its place.
    ZNOpenGLLock::unregisterContext(main);
    EXPECT_EQ(ZNOpenGLLock::mainContext(), nullptr);
    ZNOpenGLLock::lock(true);
    EXPECT_EQ(ZNOpenGLLock::recursionLevel(), 0);
    ZNOpenGLLock::unlock();
    EXPECT_TRUE(fake.calls.empty());

    ZNOpenGLLock::unregisterContext(other);
    ZNOpenGLLock::setContextAccess(nullptr);
}

namespace {

// Switches the process and Qt to German number formats for a scope.
struct GermanLocale
{
    // Copied into a string because a later `setlocale` call may overwrite the returned text. Both
    // members are initialised before the constructor body switches the locale.
    std::string previous = std::setlocale(LC_ALL, nullptr);
    QLocale previousQt;
    GermanLocale()
    {
        // If the system lacks this locale the call returns null and changes nothing; Qt's default
        // is still switched.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, previous.c_str());
        QLocale::setDefault(previousQt);
    }
};

QStringList s_messages;

void collectMessages(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    s_messages << QString::fromUtf8(context.category) + QLatin1Char(' ') + message;
}

} // namespace

TEST(ZNUtilitiesTest, FormattingAndParsingFollowTheCLocale)
{
    GermanLocale german;

    char small[1] = {'x'};
    // The result is the length of the whole text, "12 apples", not of what fitted; one byte leaves
    // room for the terminator alone.
    EXPECT_EQ(ZN_snprintf(small, sizeof small, "%d apples", 12), 9);
    EXPECT_EQ(small[0], '\0');

    char buffer[64];
    // The count is in UTF-8 bytes: "Grüße" takes 7, so 4 + 1 + 7 + 1 + 1 gives 14.
    EXPECT_EQ(ZN_snprintf(buffer, sizeof buffer, "%.2f %U %s", 1.5, QStringLiteral("Grüße"), "x"), 14);
    EXPECT_STREQ(buffer, "1.50 Grüße x");
    EXPECT_EQ(ZN_snprintf(buffer, 5, "%U", QStringLiteral("abcdefgh")), 8);
    EXPECT_STREQ(buffer, "abcd");

    const struct
    {
        const char* text;
        double value;
        // Bytes up to the end pointer, leading blanks included: two blanks and "-2.25e2" make 9.
        // "1,5" stops at the comma after 1, and text without a number consumes nothing.
        std::ptrdiff_t consumed;
    } numbers[] = {
        {"1.5", 1.5, 3},
        {"1,5", 1.0, 1},
        {"  -2.25e2 rest", -225.0, 9},
        {"+7", 7.0, 2},
        {"no number", 0.0, 0},
        {"", 0.0, 0},
    };
    for (const auto& number : numbers) {
        SCOPED_TRACE(number.text);
        char* end = nullptr;
        EXPECT_DOUBLE_EQ(ZN_strtod(number.text, &end), number.value);
        EXPECT_EQ(end - number.text, number.consumed);
        EXPECT_DOUBLE_EQ(ZN_strtod(number.text, nullptr), number.value);
    }
    EXPECT_EQ(ZN_unicode("Grüße"), QStringLiteral("Grüße"));
}

TEST(ZNUtilitiesTest, LogsOnlyTheDefaultType)
{
    // The list is shared by the whole file and the handler only appends to it.
    s_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
    ZNLogMessage(ZNLogTypeVerbose, "%s:%u: hidden", "file.cpp", 3u);
    EXPECT_TRUE(s_messages.isEmpty());
    ZNLogMessage(ZNLogTypeDefault, "%s:%u: Ogre exception was caught: %s", "file.cpp", 12u, "bad");
    // A failed soft assertion returns false and lets the test go on; its message must arrive as
    // the second entry.
    EXPECT_FALSE(ZN_soft_assert("x > 0", "unit.cpp", 7));
    qInstallMessageHandler(previous);
    EXPECT_EQ(s_messages, (QStringList{QStringLiteral("glyphex.ogre file.cpp:12: Ogre exception was caught: bad"),
                                       QStringLiteral("glyphex.ogre unit.cpp:7: failed soft assertion `x > 0'")}));
}
