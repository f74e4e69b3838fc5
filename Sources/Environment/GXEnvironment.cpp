/*
 * Answers process-wide questions from build macros, the settings store, Qt's locale, fonts and
 * palette, and a little state held in this unit. The two open actions take their address from a
 * function that reads the setting and hands it to a builder working on its arguments alone, so a
 * menu can ask the same question without opening anything. For dark or light, a name set by the
 * application wins over the palette, and the theme colours and highlighted titles follow that
 * answer. The running tag only reports the preference: it changes no drawing until a caller sets
 * the appearance name. One mutex guards both.
 */
#include "Sources/Environment/GXEnvironment.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/EnvironmentLogging.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QPalette>
#include <QRegularExpression>
#include <QThreadPool>

#include <atomic>
#include <climits>
#include <cmath>
#include <optional>
#include <thread>

#ifndef GLYPHEX_VERSION
// Used only when the build defines no version; shortVersionString() falls back to it while the
// application object has no version set.
#define GLYPHEX_VERSION "0.0.0"
#endif

namespace {

// ---- Settings: every key the environment reads, in one place ----------------------

const QString kAppearanceKey = QStringLiteral("GXAppearance");

const QString kStartupDesignGalleryKey = QStringLiteral("GXStartupDesignGallery");
const QString kShowUpgradeAnnouncementKey = QStringLiteral("GXShowUpgradeAnnouncementDialog");
const QString kTrevikEditionKey = QStringLiteral("GXTrevikEdition");

// Asks the workspace at each call instead of keeping a reference, so a store chosen later by a
// tool or test is the one read.
UserDefaults& settings()
{
    return GXWorkspace::userDefaults();
}

// ---- Process-wide state -------------------------------------------------------------

std::atomic<bool> versioningMode{false};

// The mutex guards both fields and is not recursive: code that holds it must not call
// currentAppearance() or runningAppearanceTag().
struct AppearanceState
{
    QMutex mutex;
    QString applicationAppearance;
    // Empty means not read yet; a stored 0 is a real answer and must not cause a second read.
    std::optional<qint64> runningTag;
};

// A function-local static is built on first use, so the state is ready even for a caller that runs
// during static initialisation of another unit.
AppearanceState& appearanceState()
{
    static AppearanceState state;
    return state;
}

QColor white(double level, double alpha = 1.0)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

// The language part of an interface language such as "ja-JP" or "pt_BR".
QString languagePart(const QString& language)
{
    // Cuts at whichever separator comes first: "zh-Hans-CN" gives "zh", and "fr" has none and
    // comes back whole.
    const qsizetype end = language.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    return end < 0 ? language : language.left(end);
}

// The theme colours of the foundation layer follow the appearance kept here.
[[maybe_unused]] const bool kThemeColoursFollowAppearance = [] {
    // The constant exists so that its initialiser registers the query; nothing reads its value.
    // The query captures nothing and works out both answers whenever it is called.
    ColorAdditions::setAppearanceQuery([] {
        return ColorAdditions::Appearance{GXWorkspace::isMojaveOrBetter(), GXEnvironment::isDarkAppearance()};
    });
    return true;
}();

} // namespace

// ---- Versions ------------------------------------------------------------------------------

QString GXEnvironment::shortVersionString()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(GLYPHEX_VERSION) : version;
}

QString GXEnvironment::bundleVersion()
{
#ifdef GLYPHEX_BUILD_NUMBER
    const QString build = QStringLiteral(GLYPHEX_BUILD_NUMBER);
    if (!build.isEmpty())
        return build;
#endif
    return shortVersionString();
}

double GXEnvironment::buildVersion()
{
    // Lies above GX3TransformUnit3D::kShearBuild (640), so a shear archived under this number is
    // read back as a shear. A number below 640 would turn it into no bend.
    return 1094.0;
}

// ---- Shared work queue ---------------------------------------------------------------------

QThreadPool* GXEnvironment::sharedQueue()
{
    // The first request may come from a loader's background thread; a local
    // static is made exactly once whichever thread asks first. It lives until
    // the process ends, when it waits for its operations.
    struct SharedQueue
    {
        QThreadPool pool;
        SharedQueue()
        {
            // 0 when the number of processors cannot be told.
            const auto processors = std::thread::hardware_concurrency();
            // The count is unsigned, so it is clamped before the cast; a value above INT_MAX could
            // otherwise turn negative and be taken for an unknown number of processors.
            pool.setMaxThreadCount(
                maxConcurrentOperationCount(processors > unsigned(INT_MAX) ? INT_MAX : int(processors)));
        }
    };
    static SharedQueue queue;
    return &queue.pool;
}

int GXEnvironment::maxConcurrentOperationCount(int logicalProcessors)
{
    if (logicalProcessors <= 0)
        return 4;
    // Dividing the limit instead of multiplying first avoids signed overflow. 8 processors give 32
    // operations; 536870911 still gives 2147483644, and one more processor gives INT_MAX.
    return logicalProcessors > INT_MAX / 4 ? INT_MAX : logicalProcessors * 4;
}

// ---- Support page and feedback mail --------------------------------------------------------

Result<QUrl> GXEnvironment::supportPageUrl(const QString& addressFormat, const QString& shortVersion)
{
    using R = Result<QUrl>;
    const QString format = addressFormat.trimmed();
    if (format.isEmpty())
        return R::failure(QStringLiteral("The support page's address is not set."));
    const QString placeholder = QStringLiteral("%@");
    // No placeholder at all is accepted: the replacement below then changes nothing and the
    // address is used as it stands.
    if (format.count(placeholder) > 1)
        return R::failure(QStringLiteral("The support page's address has more than one version placeholder."));
    QString address = format;
    // The version goes in before parsing because strict mode rejects a "%" that two hex digits do
    // not follow, as in the bare placeholder. Encoding keeps characters such as "/", "?" and "#"
    // in a version from changing the address's structure: "4.0 b1" becomes "4.0%20b1".
    address.replace(placeholder, QString::fromLatin1(QUrl::toPercentEncoding(shortVersion)));
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A relative address also parses as a valid QUrl, with an empty scheme and host, so isValid()
    // alone would let it through.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty())
        return R::failure(QStringLiteral("The support page's address is not an http or https address."));
    return url;
}

// The arguments are filled in by one call, so a "%2" inside a version is not taken for a
// placeholder. "4.0.0" and "1200" give "Glyphex feedback (4.0.0, build version 1200)".
QString GXEnvironment::feedbackSubject(const QString& shortVersion, const QString& buildVersion)
{
    // The third part of the subject is reserved and always empty.
    return QStringLiteral("Glyphex feedback (%1, build version %2%3)").arg(shortVersion, buildVersion, QString());
}

Result<QUrl> GXEnvironment::feedbackMailUrl(const QString& address, const QString& subject)
{
    using R = Result<QUrl>;
    const QString recipient = address.trimmed();
    // One plain address: a list, a second header or a query in the setting
    // would let it say more than "to whom".
    static const QRegularExpression plainAddress(QStringLiteral("^[^\\s@,;:?&=<>()\\[\\]\"\\\\%/]+@[^\\s@,;:?&=<>()\\[\\]\"\\\\%/]+$"));
    // Tested before the pattern, which an empty string would fail too, so that an unset address
    // gets its own message.
    if (recipient.isEmpty())
        return R::failure(QStringLiteral("The support e-mail address is not set."));
    if (!plainAddress.match(recipient).hasMatch())
        return R::failure(QStringLiteral("The support e-mail address is not a single plain address."));
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(recipient);
    // Encoding turns "&", "=" and spaces in the subject into escapes, so it stays one header
    // field: "4.0.0, build" becomes "4.0.0%2C%20build".
    url.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)));
    if (!url.isValid())
        return R::failure(QStringLiteral("The feedback mail could not be addressed."));
    return url;
}

Result<QUrl> GXEnvironment::homePageAddress()
{
    return supportPageUrl(settings().stringForKey(techSupportURLKey), shortVersionString());
}

Result<QUrl> GXEnvironment::feedbackMailAddress()
{
    return feedbackMailUrl(settings().stringForKey(techSupportEmailKey),
                           feedbackSubject(shortVersionString(), bundleVersion()));
}

Status GXEnvironment::gotoHomePage()
{
    Result<QUrl> url = homePageAddress();
    if (!url) {
        qCWarning(lcEnvironment) << "support page not opened:" << url.error();
        return Status::failure(url.error());
    }
    // True means only that the desktop took the request; the browser may still fail to load the
    // page.
    if (!QDesktopServices::openUrl(*url)) {
        qCWarning(lcEnvironment) << "the desktop could not open the support page";
        return Status::failure(QStringLiteral("The desktop could not open the support page."));
    }
    return success();
}

Status GXEnvironment::sendFeedBack()
{
    Result<QUrl> url = feedbackMailAddress();
    if (!url) {
        qCWarning(lcEnvironment) << "feedback mail not opened:" << url.error();
        return Status::failure(url.error());
    }
    if (!QDesktopServices::openUrl(*url)) {
        qCWarning(lcEnvironment) << "the desktop could not open a mail message";
        return Status::failure(QStringLiteral("The desktop could not open a new mail message."));
    }
    return success();
}

// ---- Flags ---------------------------------------------------------------------------------

void GXEnvironment::setVersioningMode(bool versioning)
{
    // Held in memory only: the mode starts off in each run and is not saved with the settings.
    versioningMode.store(versioning);
}

bool GXEnvironment::isVersioningMode()
{
    return versioningMode.load();
}

bool GXEnvironment::isNeedShowWelcomeWindow()
{
    return settings().boolForKey(kStartupDesignGalleryKey);
}

void GXEnvironment::setNeedShowWelcomeWindow(bool show)
{
    settings().setBool(show, kStartupDesignGalleryKey);
}

bool GXEnvironment::showUpgradeAnnouncementDialog()
{
    UserDefaults& store = settings();
    // boolForKey() alone cannot tell a missing value from a stored NO, and a missing one must read
    // as YES here.
    if (!store.objectForKey(kShowUpgradeAnnouncementKey).isValid())
        return true;
    return store.boolForKey(kShowUpgradeAnnouncementKey);
}

void GXEnvironment::setShowUpgradeAnnouncementDialog(bool show)
{
    settings().setBool(show, kShowUpgradeAnnouncementKey);
}

bool GXEnvironment::useTrevikEdition()
{
    // The stored value's truth counts, not its presence.
    return settings().boolForKey(kTrevikEditionKey);
}

double GXEnvironment::defaultAnimationDuration()
{
    return 0.2;
}

// ---- Language ------------------------------------------------------------------------------

QString GXEnvironment::languageCode()
{
    static const QString code = [] {
        const QLocale locale;
        // The C locale names no language; it reads as the default.
        return languageCodeForLocaleName(locale.language() == QLocale::C ? QString() : locale.name());
    }();
    return code;
}

QString GXEnvironment::languageCodeForLocaleName(const QString& localeName)
{
    // Only "_" separates here: "pt_BR" gives "pt", "_BR" gives "en", and "pt-BR" would come back
    // whole.
    const QString first = localeName.section(QLatin1Char('_'), 0, 0);
    return first.isEmpty() ? QStringLiteral("en") : first;
}

QString GXEnvironment::preferredLocalization()
{
    QStringList localizations;
    for (const QString& language : QLocale().uiLanguages()) {
        // The user's order is kept and regions collapse: "pt-BR", "pt", "en-US" become "pt", "en".
        const QString part = languagePart(language);
        if (part.isEmpty() || part == QLatin1String("C") || localizations.contains(part))
            continue;
        localizations.append(part);
    }
    return preferredLocalizationFrom(localizations);
}

QString GXEnvironment::preferredLocalizationFrom(const QStringList& localizations)
{
    // Only the first entry counts; when it is empty the answer is "en", even if later entries are
    // not. "ja-JP" would pass unchanged, so callers must cut the region off first, as
    // preferredLocalization() does.
    QString first = localizations.isEmpty() ? QString() : localizations.first();
    if (first.isEmpty())
        first = QStringLiteral("en");
    // The services that take this code name Japanese "jp".
    if (first == QLatin1String("ja"))
        return QStringLiteral("jp");
    return first;
}

// ---- Fonts and text attributes ---------------------------------------------------------------

QFont GXEnvironment::defaultFont()
{
    // Later changes of the system font do not reach this copy, while defaultFontWithSize() asks
    // for the font at each call.
    static const QFont font = defaultFontWithSize(11);
    return font;
}

QFont GXEnvironment::defaultFontWithSize(double pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (std::isfinite(pointSize) && pointSize > 0)
        font.setPointSizeF(pointSize);
    return font;
}

QFont GXEnvironment::defaultBoldFontWithSize(double pointSize)
{
    QFont font = defaultFontWithSize(pointSize);
    font.setBold(true);
    return font;
}

QVariantMap GXEnvironment::defaultTitleAttributes()
{
    return defaultTitleAttributesWithFontSize(11);
}

QVariantMap GXEnvironment::defaultTitleAttributesWithFontSize(double size)
{
    return {
        {fontAttributeName, QVariant::fromValue(defaultFontWithSize(size))},
        {foregroundColorAttributeName, QVariant::fromValue(white(0.76))},
    };
}

QVariantMap GXEnvironment::defaultHighlightedTitleAttributes()
{
    return {
        {fontAttributeName, QVariant::fromValue(defaultFont())},
        {foregroundColorAttributeName, QVariant::fromValue(white(1.0))},
    };
}

// The colour is chosen while the dictionary is built, so one kept across a change of appearance
// holds the old colour and must be built again.
QVariantMap GXEnvironment::defaultHighlightedTitleAttributesWithSize(double size)
{
    return {
        {fontAttributeName, QVariant::fromValue(defaultFontWithSize(size))},
        {foregroundColorAttributeName, QVariant::fromValue(white(isDarkAppearance() ? 1.0 : 0.0))},
    };
}

QVariantMap GXEnvironment::defaultCaptionAttributes()
{
    return defaultCaptionAttributesWithSize(13);
}

// Each shorter overload fills in one default and passes on to the next; the one that takes a
// colour builds the dictionary.
QVariantMap GXEnvironment::defaultCaptionAttributesWithSize(double size)
{
    return defaultCaptionAttributesWithSize(size, Qt::AlignHCenter);
}

QVariantMap GXEnvironment::defaultCaptionAttributesWithSize(double size, Qt::Alignment alignment)
{
    return defaultCaptionAttributesWithSize(size, alignment, ColorAdditions::sharpTextColor());
}

QVariantMap GXEnvironment::defaultCaptionAttributesWithSize(double size, Qt::Alignment alignment,
                                                             const QColor& textColor)
{
    return {
        {fontAttributeName, QVariant::fromValue(defaultFontWithSize(size))},
        {foregroundColorAttributeName, QVariant::fromValue(textColor)},
        {paragraphStyleAttributeName, QVariant::fromValue(alignment)},
    };
}

// Alignment is wrapped in Qt::Alignment so that the variant holds the same type as in the other
// captions; a bare Qt::AlignLeft would be stored as a different type.
QVariantMap GXEnvironment::defaultCaptionAttributesWithFont(const QFont& font)
{
    return {
        {fontAttributeName, QVariant::fromValue(font)},
        {foregroundColorAttributeName, QVariant::fromValue(ColorAdditions::sharpAlternateTextColor())},
        {paragraphStyleAttributeName, QVariant::fromValue(Qt::Alignment(Qt::AlignLeft))},
    };
}

// ---- Bundle and appearance -----------------------------------------------------------------

QString GXEnvironment::appBundle()
{
    return ApplicationFolders::bundleResourcesPath();
}

// Only stores the name, which the next currentAppearance() call picks up; nothing is redrawn or
// announced from here. An empty name hands the choice back to the palette.
void GXEnvironment::setApplicationAppearance(const QString& appearanceName)
{
    AppearanceState& state = appearanceState();
    QMutexLocker lock(&state.mutex);
    state.applicationAppearance = appearanceName;
}

QString GXEnvironment::currentAppearance()
{
    {
        // This block ends before the palette is read, so the lock covers only the copy of the
        // stored name.
        AppearanceState& state = appearanceState();
        QMutexLocker lock(&state.mutex);
        if (!state.applicationAppearance.isEmpty())
            return state.applicationAppearance;
    }
    // Before the application object exists there is no palette to judge by, and the answer is
    // light.
    if (!qGuiApp)
        return aquaAppearanceName;
    // No colour-scheme query here: the palette that the desktop (or the
    // application) set tells. A dark window background means dark.
    const QColor window = QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
    // A window grey of 0.2 reads as dark; exactly 0.5 counts as light.
    return window.lightnessF() < 0.5 ? darkAquaAppearanceName : aquaAppearanceName;
}

bool GXEnvironment::isDarkAppearance()
{
    // Systems without an appearance switch always draw the dark variant.
    if (!GXWorkspace::isMojaveOrBetter())
        return true;
    // A name other than these two, even an unknown one, counts as light.
    const QString name = currentAppearance();
    return name == darkAquaAppearanceName || name == vibrantDarkAppearanceName;
}

qint64 GXEnvironment::runningAppearanceTag()
{
    AppearanceState& state = appearanceState();
    // The lock is held across the read of the settings, so threads that ask together get one value
    // and only the first reads it.
    QMutexLocker lock(&state.mutex);
    // What the preferences chose at launch holds for the whole run: the
    // application's appearance is applied once.
    if (!state.runningTag)
        state.runningTag = settings().integerForKey(kAppearanceKey);
    return *state.runningTag;
}

bool GXEnvironment::isAppearanceOverride()
{
    // Not limited to 1 and 2: another non-zero number in the settings counts as an override too.
    return runningAppearanceTag() != 0;
}

void GXEnvironment::resetRunningAppearanceTagForTesting()
{
    AppearanceState& state = appearanceState();
    QMutexLocker lock(&state.mutex);
    // Clears only the tag; a name given to setApplicationAppearance() stays in force.
    state.runningTag.reset();
}
