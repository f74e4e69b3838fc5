/*
 * Checks the static helpers of GXEnvironment: version strings, the shared thread pool, support and
 * mail links, flags kept in the settings, language choice, fonts and text attributes, and the dark
 * or light appearance. The fixture puts a settings file in a temporary folder behind GXWorkspace,
 * so a value written through defaults() is what the helpers read back. Most tests run a table of
 * inputs and expected answers through one helper. Application version, palette, chosen appearance
 * and running appearance tag are shared by the whole process, so a test that changes one must have
 * it restored before the next test runs.
 */
#include "Sources/Environment/GXEnvironment.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Settings of their own, and the appearance and system version the test
// chooses; everything is put back afterwards.
class GXEnvironmentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings file below is placed in this folder, so without a usable folder the test
        // stops here.
        ASSERT_TRUE(m_folder.isValid());
        m_defaults = std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("defaults.conf")));
        // Besides leaving the version to the platform, this call is what hands the new settings to
        // GXWorkspace.
        useSystemVersion(0.0);
    }

    void TearDown() override
    {
        // The locations hold a bare pointer to m_defaults, so they are replaced before m_defaults
        // is destroyed at the end. The other order would leave GXWorkspace pointing at a deleted
        // object.
        GXWorkspace::setLocations({});
        GXEnvironment::setApplicationAppearance(QString());
        // The tag is remembered once it has been read, so a value read in one test would otherwise
        // still answer in the next.
        GXEnvironment::resetRunningAppearanceTagForTesting();
        m_defaults.reset();
    }

    // 0 for the platform's own answer.
    void useSystemVersion(double appKitVersion)
    {
        // The record is filled afresh on each call, so the settings pointer has to go in again
        // with every change of version. DarkAppearance relies on this when it calls the method
        // once per case.
        GXWorkspace::Locations locations;
        locations.defaults = m_defaults.get();
        locations.appKitVersionNumber = appKitVersion;
        GXWorkspace::setLocations(locations);
    }

    UserDefaults& defaults() { return *m_defaults; }

    QTemporaryDir m_folder;
    // Declared after m_folder and therefore destroyed before it, so the settings never outlive the
    // folder that holds their file.
    std::unique_ptr<UserDefaults> m_defaults;
};

// Sets the application palette's window colour for one scope.
class WindowColorScope
{
public:
    // The palette is saved in the initialiser, before the body changes anything. Only the window
    // colour is replaced in the copy, so the other roles stay as they were.
    explicit WindowColorScope(const QColor& window) : m_saved(QGuiApplication::palette())
    {
        QPalette palette = m_saved;
        palette.setColor(QPalette::Window, window);
        QGuiApplication::setPalette(palette);
    }
    ~WindowColorScope() { QGuiApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

TEST_F(GXEnvironmentTest, Versions)
{
    // The application version belongs to the whole process, so it is kept here and put back once
    // the version checks are done.
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    // With no application version set, the version compiled in as GLYPHEX_VERSION is the fallback.
    // The check after the next call shows that a version set at run time takes precedence.
    EXPECT_EQ(GXEnvironment::shortVersionString(), QStringLiteral(GLYPHEX_VERSION));
    QCoreApplication::setApplicationVersion(QStringLiteral("7.1.2"));
    EXPECT_EQ(GXEnvironment::shortVersionString(), QStringLiteral("7.1.2"));
    EXPECT_FALSE(GXEnvironment::bundleVersion().isEmpty());
    QCoreApplication::setApplicationVersion(saved);

    EXPECT_EQ(GXEnvironment::buildVersion(), 1094.0);
    EXPECT_EQ(GXEnvironment::defaultAnimationDuration(), 0.2);

    struct Case
    {
        QString shortVersion;
        QString build;
        QString subject;
    };
    const Case cases[] = {
        {QStringLiteral("4.0.0"), QStringLiteral("1094"), QStringLiteral("Glyphex feedback (4.0.0, build version 1094)")},
        // A missing version leaves its place empty; the words remain.
        {QString(), QStringLiteral("1094"), QStringLiteral("Glyphex feedback (, build version 1094)")},
        {QString(), QString(), QStringLiteral("Glyphex feedback (, build version )")},
        // Placeholders in a version are text, not placeholders.
        {QStringLiteral("%1"), QStringLiteral("%2"), QStringLiteral("Glyphex feedback (%1, build version %2)")},
    };
    // The last case guards against filling the text in two passes. With chained QString::arg()
    // calls, "%1" put in first would itself be taken as the lowest placeholder, and the second
    // call would give "(%2, build version %2)".
    for (const Case& test : cases)
        EXPECT_EQ(GXEnvironment::feedbackSubject(test.shortVersion, test.build), test.subject);
}

TEST_F(GXEnvironmentTest, SharedQueueIsOneAndBounded)
{
    struct Case
    {
        int processors;
        int limit;
    };
    // The limit is four threads per processor, and a count of zero or less is treated as one
    // processor. So 8 gives 32, and INT_MAX / 4 = 536870911 gives 2147483644, which still fits an
    // int. INT_MAX times four would overflow, so the limit stays at INT_MAX.
    const Case cases[] = {{0, 4}, {-1, 4}, {1, 4}, {8, 32}, {INT_MAX / 4, INT_MAX / 4 * 4}, {INT_MAX, INT_MAX}};
    for (const Case& test : cases)
        EXPECT_EQ(GXEnvironment::maxConcurrentOperationCount(test.processors), test.limit) << test.processors;

    // Asked first from many threads at once, it is still one queue.
    std::vector<QThreadPool*> seen(8, nullptr);
    // Each thread writes only its own element of a vector that already has its full size, so the
    // writes need no lock.
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = GXEnvironment::sharedQueue(); });
    // All threads must have ended before seen is read, since joining is what makes their writes
    // visible here.
    for (std::thread& thread : threads)
        thread.join();
    QThreadPool* queue = GXEnvironment::sharedQueue();
    ASSERT_NE(queue, nullptr);
    for (QThreadPool* each : seen)
        EXPECT_EQ(each, queue);
    // A pool apart from Qt's global one keeps this limit from affecting other users of the global
    // pool, and their work from taking up these threads.
    EXPECT_NE(queue, QThreadPool::globalInstance());
    // hardware_concurrency() may return 0 when the count is unknown. The limit is then 4, as in
    // the first case of the table above.
    EXPECT_EQ(queue->maxThreadCount(),
              GXEnvironment::maxConcurrentOperationCount(int(std::thread::hardware_concurrency())));
}

TEST_F(GXEnvironmentTest, SupportPageAddress)
{
    struct Case
    {
        QString format;
        QString version;
        QString expected; // empty: refused
    };
    const Case cases[] = {
        {QStringLiteral("https://example.com/support?v=%@"), QStringLiteral("4.0.0"),
         QStringLiteral("https://example.com/support?v=4.0.0")},
        {QStringLiteral("http://example.com/help/%@/index.html"), QStringLiteral("4.0"),
         QStringLiteral("http://example.com/help/4.0/index.html")},
        {QStringLiteral("https://example.com/support"), QStringLiteral("4.0.0"),
         QStringLiteral("https://example.com/support")},
        // The version cannot add parts to the address.
        {QStringLiteral("https://example.com/s?v=%@"), QStringLiteral("4 beta&x=1#y"),
         QStringLiteral("https://example.com/s?v=4%20beta%26x%3D1%23y")},
        {QString(), QStringLiteral("4.0.0"), QString()},
        {QStringLiteral("   "), QStringLiteral("4.0.0"), QString()},
        {QStringLiteral("javascript:alert(%@)"), QStringLiteral("1"), QString()},
        {QStringLiteral("file:///etc/passwd"), QStringLiteral("1"), QString()},
        {QStringLiteral("mailto:someone@example.com"), QStringLiteral("1"), QString()},
        {QStringLiteral("https://"), QStringLiteral("1"), QString()},
        {QStringLiteral("example.com/%@"), QStringLiteral("1"), QString()},
        {QStringLiteral("https://example.com/%@/%@"), QStringLiteral("1"), QString()},
    };
    for (const Case& test : cases) {
        const Result<QUrl> url = GXEnvironment::supportPageUrl(test.format, test.version);
        if (test.expected.isEmpty()) {
            EXPECT_FALSE(url) << test.format.toStdString();
            // A refusal has to carry a message as well, so a caller has something to report.
            EXPECT_FALSE(url.error().isEmpty());
        } else {
            // The result is dereferenced on the next line, so a failure must end the test here
            // instead of merely being recorded.
            ASSERT_TRUE(url) << test.format.toStdString() << ": " << url.error().toStdString();
            // The fully encoded form keeps escapes such as %26 visible. A more readable form could
            // decode some of them and hide a missing escape.
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), test.expected);
        }
    }

    // Without an address in the settings nothing is opened.
    defaults().removeObjectForKey(QStringLiteral("DWTechSupportURL"));
    EXPECT_FALSE(GXEnvironment::gotoHomePage());
    // The address from the settings goes through the same kind of check as the table: a file
    // address is present but still refused, and the call returns false.
    defaults().setObject(QStringLiteral("file:///etc/passwd"), QStringLiteral("DWTechSupportURL"));
    EXPECT_FALSE(GXEnvironment::gotoHomePage());
}

TEST_F(GXEnvironmentTest, FeedbackMailLink)
{
    const QString subject = GXEnvironment::feedbackSubject(QStringLiteral("4.0.0"), QStringLiteral("1094"));
    // The blanks around the address are deliberate. They are trimmed away, as the path check below
    // shows, while a blank inside an address is refused further down.
    const Result<QUrl> url = GXEnvironment::feedbackMailUrl(QStringLiteral(" support@example.com "), subject);
    ASSERT_TRUE(url) << url.error().toStdString();
    EXPECT_EQ(url->scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url->path(), QStringLiteral("support@example.com"));
    const QUrlQuery query(*url);
    EXPECT_EQ(query.queryItems().size(), 1);
    // The subject contains spaces, a comma and parentheses, so it is compared after decoding,
    // which is how a mail program would show it.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), subject);

    // A subject with the query's own characters stays one subject.
    const Result<QUrl> tricky =
        GXEnvironment::feedbackMailUrl(QStringLiteral("a@example.com"), QStringLiteral("x&cc=b@example.com"));
    ASSERT_TRUE(tricky);
    // Unescaped, the "&" would end the subject at "x" and start a second item, cc. A count of one
    // shows that it was escaped.
    EXPECT_EQ(QUrlQuery(*tricky).queryItems().size(), 1);

    // Exactly one bare address is accepted. Lists joined by a comma or semicolon, an added query,
    // a line break, a display name in front, a doubled at sign, an empty domain and an inner blank
    // each make the whole address fail; nothing is cut off to rescue it.
    const QString refused[] = {
        QString(),
        QStringLiteral("   "),
        QStringLiteral("no-at-sign"),
        QStringLiteral("a@example.com,b@example.com"),
        QStringLiteral("a@example.com;b@example.com"),
        QStringLiteral("a@example.com?cc=b@example.com"),
        QStringLiteral("a@example.com\r\nBcc: b@example.com"),
        QStringLiteral("A <a@example.com>"),
        QStringLiteral("a@@example.com"),
        QStringLiteral("a@"),
        QStringLiteral("a b@example.com"),
    };
    for (const QString& address : refused)
        EXPECT_FALSE(GXEnvironment::feedbackMailUrl(address, subject)) << address.toStdString();

    defaults().removeObjectForKey(QStringLiteral("DWTechSupportEmail"));
    EXPECT_FALSE(GXEnvironment::sendFeedBack());
}

TEST_F(GXEnvironmentTest, FlagsInTheSettings)
{
    // The settings file is new, so nothing is stored yet and the answer is still true. A missing
    // value must therefore be told apart from a stored false.
    EXPECT_TRUE(GXEnvironment::showUpgradeAnnouncementDialog());
    GXEnvironment::setShowUpgradeAnnouncementDialog(false);
    EXPECT_FALSE(GXEnvironment::showUpgradeAnnouncementDialog());
    // Reading the key directly shows where the setter wrote, which a round trip through setter and
    // getter alone would not reveal.
    EXPECT_FALSE(defaults().boolForKey(QStringLiteral("GXShowUpgradeAnnouncementDialog")));
    GXEnvironment::setShowUpgradeAnnouncementDialog(true);
    EXPECT_TRUE(GXEnvironment::showUpgradeAnnouncementDialog());

    // This flag, unlike the previous one, is off while nothing is stored.
    EXPECT_FALSE(GXEnvironment::isNeedShowWelcomeWindow());
    GXEnvironment::setNeedShowWelcomeWindow(true);
    EXPECT_TRUE(GXEnvironment::isNeedShowWelcomeWindow());
    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("GXStartupDesignGallery")));
    GXEnvironment::setNeedShowWelcomeWindow(false);
    EXPECT_FALSE(GXEnvironment::isNeedShowWelcomeWindow());

    // The stored value's truth counts, not its presence.
    const QString trevik = QStringLiteral("GXTrevikEdition");
    struct Case
    {
        QVariant stored;
        bool on;
    };
    // An unset value, false and 0 are off, while true and 1 are on. The text "no" is a stored
    // value too, yet it reads as off, so testing for mere presence would fail on three of these
    // cases.
    const Case cases[] = {{QVariant(), false},    {QVariant(false), false}, {QVariant(0), false},
                          {QVariant(true), true}, {QVariant(1), true},      {QVariant(QStringLiteral("no")), false}};
    for (const Case& test : cases) {
        defaults().setObject(test.stored, trevik);
        EXPECT_EQ(GXEnvironment::useTrevikEdition(), test.on) << test.stored.toString().toStdString();
    }

    EXPECT_FALSE(GXEnvironment::isVersioningMode());
    GXEnvironment::setVersioningMode(true);
    EXPECT_TRUE(GXEnvironment::isVersioningMode());
    GXEnvironment::setVersioningMode(false);
    EXPECT_FALSE(GXEnvironment::isVersioningMode());
}

TEST_F(GXEnvironmentTest, Language)
{
    struct LocaleCase
    {
        QString name;
        QString code;
    };
    // The code is the part before the first underscore, so "pt_BR_x" gives "pt". When that part is
    // empty, as in "_US" or an empty name, the answer is "en".
    const LocaleCase locales[] = {
        {QStringLiteral("fr"), QStringLiteral("fr")},    {QStringLiteral("de_CH"), QStringLiteral("de")},
        {QStringLiteral("pt_BR_x"), QStringLiteral("pt")}, {QString(), QStringLiteral("en")},
        {QStringLiteral("_US"), QStringLiteral("en")},
    };
    for (const LocaleCase& test : locales)
        EXPECT_EQ(GXEnvironment::languageCodeForLocaleName(test.name), test.code) << test.name.toStdString();
    // The real locale differs between machines, so only the form of the code is checked: not
    // empty, no region part, and the same when asked again.
    const QString code = GXEnvironment::languageCode();
    EXPECT_FALSE(code.isEmpty());
    EXPECT_FALSE(code.contains(QLatin1Char('_')));
    EXPECT_EQ(GXEnvironment::languageCode(), code);

    struct LocalizationCase
    {
        QStringList localizations;
        QString preferred;
    };
    // The first entry alone decides, so "de" before "ja" gives "de". Only the exact name "ja"
    // becomes "jp"; "ja-JP" passes unchanged. An empty list or an empty first name gives "en".
    const LocalizationCase localizations[] = {
        {{QStringLiteral("ja")}, QStringLiteral("jp")},
        {{QStringLiteral("ja"), QStringLiteral("en")}, QStringLiteral("jp")},
        {{QStringLiteral("ja-JP")}, QStringLiteral("ja-JP")},
        {{QStringLiteral("de"), QStringLiteral("ja")}, QStringLiteral("de")},
        {{QStringLiteral("jp")}, QStringLiteral("jp")},
        {{}, QStringLiteral("en")},
        {{QString()}, QStringLiteral("en")},
    };
    for (const LocalizationCase& test : localizations)
        EXPECT_EQ(GXEnvironment::preferredLocalizationFrom(test.localizations), test.preferred)
            << test.localizations.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(GXEnvironment::preferredLocalization().isEmpty());
}

TEST_F(GXEnvironmentTest, FontsAndTextAttributes)
{
    EXPECT_EQ(GXEnvironment::defaultFont().pointSizeF(), 11.0);
    EXPECT_EQ(GXEnvironment::defaultFontWithSize(17).pointSizeF(), 17.0);
    const QFont bold = GXEnvironment::defaultBoldFontWithSize(14);
    EXPECT_TRUE(bold.bold());
    EXPECT_EQ(bold.pointSizeF(), 14.0);
    // QFont accepts only point sizes above zero, so zero and negative requests must still end in a
    // font with a usable size.
    EXPECT_GT(GXEnvironment::defaultFontWithSize(0).pointSizeF(), 0.0);
    EXPECT_GT(GXEnvironment::defaultFontWithSize(-3).pointSizeF(), 0.0);

    const QString font = GXEnvironment::fontAttributeName;
    const QString color = GXEnvironment::foregroundColorAttributeName;
    const QString paragraph = GXEnvironment::paragraphStyleAttributeName;
    auto sizeOf = [&](const QVariantMap& a) { return a.value(font).value<QFont>().pointSizeF(); };
    // An absent entry yields an invalid QColor, which equals none of the expected colours, so a
    // missing attribute shows up as a failed comparison.
    auto colorOf = [&](const QVariantMap& a) { return a.value(color).value<QColor>(); };
    auto alignmentOf = [&](const QVariantMap& a) { return a.value(paragraph).value<Qt::Alignment>(); };

    for (const bool dark : {true, false}) {
        GXEnvironment::setApplicationAppearance(dark ? GXEnvironment::darkAquaAppearanceName
                                                     : GXEnvironment::aquaAppearanceName);
        struct Case
        {
            const char* what;
            QVariantMap attributes;
            double size;
            QColor color;
            // Without a value the attributes must hold no paragraph style at all, which the entry
            // count below checks.
            std::optional<Qt::Alignment> alignment;
        };
        const QFont custom(QStringLiteral("Sans"), 9);
        // The table is built inside the loop because both the attributes and the theme colours are
        // worked out at the time of the call, after the appearance was set. The plain highlighted
        // title is white in both appearances, whereas the one with a size turns black in the light
        // one.
        const Case cases[] = {
            {"title", GXEnvironment::defaultTitleAttributes(), 11, QColor::fromRgbF(0.76f, 0.76f, 0.76f), {}},
            {"title 15", GXEnvironment::defaultTitleAttributesWithFontSize(15), 15,
             QColor::fromRgbF(0.76f, 0.76f, 0.76f), {}},
            {"highlighted", GXEnvironment::defaultHighlightedTitleAttributes(), 11, Qt::white, {}},
            {"highlighted 12", GXEnvironment::defaultHighlightedTitleAttributesWithSize(12), 12,
             dark ? QColor(Qt::white) : QColor(Qt::black), {}},
            {"caption", GXEnvironment::defaultCaptionAttributes(), 13, ColorAdditions::sharpTextColor(),
             Qt::AlignHCenter},
            {"caption 10", GXEnvironment::defaultCaptionAttributesWithSize(10), 10, ColorAdditions::sharpTextColor(),
             Qt::AlignHCenter},
            {"caption right", GXEnvironment::defaultCaptionAttributesWithSize(10, Qt::AlignRight), 10,
             ColorAdditions::sharpTextColor(), Qt::AlignRight},
            {"caption red", GXEnvironment::defaultCaptionAttributesWithSize(10, Qt::AlignLeft, Qt::red), 10, Qt::red,
             Qt::AlignLeft},
            {"caption font", GXEnvironment::defaultCaptionAttributesWithFont(custom), 9,
             ColorAdditions::sharpAlternateTextColor(), Qt::AlignLeft},
        };
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.what) + (dark ? " dark" : " light"));
            // Font and colour make two entries, and an alignment makes three. The count also
            // catches an entry that nobody asked for.
            EXPECT_EQ(test.attributes.size(), test.alignment ? 3 : 2);
            EXPECT_EQ(sizeOf(test.attributes), test.size);
            // QColor's comparison includes the colour model, so the expected colour is brought to
            // RGB first.
            EXPECT_EQ(colorOf(test.attributes), test.color.toRgb());
            if (test.alignment) {
                EXPECT_EQ(alignmentOf(test.attributes), *test.alignment);
            }
        }
    }
    // The theme colours differ between the appearances, so the captions do.
    GXEnvironment::setApplicationAppearance(GXEnvironment::aquaAppearanceName);
    const QColor lightCaption = colorOf(GXEnvironment::defaultCaptionAttributes());
    GXEnvironment::setApplicationAppearance(GXEnvironment::darkAquaAppearanceName);
    EXPECT_NE(colorOf(GXEnvironment::defaultCaptionAttributes()), lightCaption);
}

TEST_F(GXEnvironmentTest, DarkAppearance)
{
    struct Case
    {
        QString chosen; // empty: the desktop's
        QColor window;
        // Zero leaves the version to the platform, as in useSystemVersion().
        double appKitVersion;
        bool dark;
    };
    const QColor darkWindow = QColor::fromRgbF(0.2f, 0.2f, 0.22f);
    const QColor lightWindow = QColor::fromRgbF(0.94f, 0.94f, 0.94f);
    // A chosen appearance outranks the window colour, so aqua on a dark window is light. With no
    // choice the window's brightness decides, and a grey of 0.51 already counts as light. Below
    // version 1671 neither matters: 1670.9 with a light window is dark, and 1671.0 with the same
    // window is light.
    const Case cases[] = {
        {GXEnvironment::darkAquaAppearanceName, lightWindow, 0, true},
        {GXEnvironment::vibrantDarkAppearanceName, lightWindow, 0, true},
        {GXEnvironment::aquaAppearanceName, darkWindow, 0, false},
        {QStringLiteral("NSAppearanceNameVibrantLight"), darkWindow, 0, false},
        {QString(), darkWindow, 0, true},
        {QString(), lightWindow, 0, false},
        {QString(), QColor::fromRgbF(0.51f, 0.51f, 0.51f), 0, false},
        // Before appearances could be switched the interface is always dark.
        {GXEnvironment::aquaAppearanceName, lightWindow, 1561.0, true},
        {QString(), lightWindow, 1670.9, true},
        {QString(), lightWindow, 1671.0, false},
    };
    for (const Case& test : cases) {
        // The scope lasts for one pass of the loop, so the palette is back to normal before the
        // next case sets its own window colour.
        WindowColorScope scope(test.window);
        useSystemVersion(test.appKitVersion);
        GXEnvironment::setApplicationAppearance(test.chosen);
        EXPECT_EQ(GXEnvironment::isDarkAppearance(), test.dark)
            << test.chosen.toStdString() << " " << test.window.name().toStdString() << " " << test.appKitVersion;
    }
    // The choice left by the last case is cleared explicitly, so the next check depends on the
    // palette alone.
    GXEnvironment::setApplicationAppearance(QString());
    {
        WindowColorScope scope(darkWindow);
        EXPECT_EQ(GXEnvironment::currentAppearance(), GXEnvironment::darkAquaAppearanceName);
    }
    EXPECT_FALSE(GXEnvironment::appBundle().isEmpty());
}

TEST_F(GXEnvironmentTest, RunningAppearanceTagIsFixedForTheRun)
{
    const QString key = QStringLiteral("GXAppearance");
    GXEnvironment::resetRunningAppearanceTagForTesting();
    defaults().removeObjectForKey(key);
    // A missing key reads as 0, and 0 means no override. This first read also fixes the tag, hence
    // the reset before the next value is stored.
    EXPECT_EQ(GXEnvironment::runningAppearanceTag(), 0);
    EXPECT_FALSE(GXEnvironment::isAppearanceOverride());

    GXEnvironment::resetRunningAppearanceTagForTesting();
    defaults().setInteger(1, key);
    EXPECT_EQ(GXEnvironment::runningAppearanceTag(), 1);
    EXPECT_TRUE(GXEnvironment::isAppearanceOverride());
    // The preferences change during the run; the run keeps its appearance.
    defaults().setInteger(0, key);
    // The stored value is 0 by now, yet both calls still answer from the 1 read earlier, so the
    // override check goes by the remembered tag and not by the settings.
    EXPECT_EQ(GXEnvironment::runningAppearanceTag(), 1);
    EXPECT_TRUE(GXEnvironment::isAppearanceOverride());

    GXEnvironment::resetRunningAppearanceTagForTesting();
    EXPECT_FALSE(GXEnvironment::isAppearanceOverride());
    defaults().setInteger(2, key);
    // The override check above may already have fixed the tag at 0, so another reset is needed for
    // the stored 2 to be read.
    GXEnvironment::resetRunningAppearanceTagForTesting();
    EXPECT_EQ(GXEnvironment::runningAppearanceTag(), 2);
}

} // namespace
