/*
 * Compares the online collection's version with what the user defaults remember, then updates the
 * set list and asks for the news dialog as needed. checkVersionsUpdate() sends the question,
 * versionAnswered() handles the reply, and a due prompt follows after a delay; newsDialogEnded()
 * later takes up what the user did in the window. Two flags steer this: m_versionUpdateChecking
 * spans one request, while m_isVersionUpdateChecked is set by the first prompt and from then on
 * stops further checks and prompts of this object. Callbacks hold a QPointer, since they may run
 * after the object is gone.
 */
#include "Sources/Core3/Gallery/GXGalleryVersionCheck.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Core3/Gallery/GXGalleryLinkPolicy.h"
#include "Sources/Core3/Gallery/GXTemplateIdentifiers.h"
#include "Sources/Core3/Gallery/GXTemplatesManager.h"
#include "Sources/Core3/Gallery/GalleryLogging.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <limits>

void GXTemplatesManagerVersionCatalog::checkDesignCollectionVersionNumber(
    std::function<void(const std::optional<QString>&)> completion)
{
    m_manager.checkDesignCollectionVersionNumber(std::move(completion));
}

void GXTemplatesManagerVersionCatalog::updateDesignCollection(std::function<void()> completion)
{
    // The manager's completion brings a list that this interface does not pass on. An empty
    // completion is allowed.
    m_manager.updateDesignCollection([completion = std::move(completion)](const QStringList&) {
        if (completion)
            completion();
    });
}

bool GXTemplatesManagerVersionCatalog::firstLaunch() const
{
    return m_manager.firstLaunch();
}

bool GXTemplatesManagerVersionCatalog::hasSet(const QString& setId) const
{
    return m_manager.hasSet(setId);
}

GXGalleryVersionCheck::GXGalleryVersionCheck(GXGalleryVersionCatalog& catalog, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_catalog(catalog)
    , m_hooks(std::move(hooks))
{
}

// "12.5 beta" gives 12.5 and "1e3" gives 1000, while "v3" and an overflowing "1e999" give 0.
// versionAnswered() also takes 0 for a version not yet stored, so an unreadable text then counts
// as no change.
double GXGalleryVersionCheck::collectionVersion(const QString& versionText)
{
    // The leading decimal number, white space before it skipped.
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*([+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch match = leadingNumber.match(versionText);
    if (!match.hasMatch())
        return 0.0;
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// No number is kept apart from the number 0: a text such as "v3", or digits beyond 64 bits, gives
// nothing and so leads to no prompt. The exponent is not read here, so "1e3" is data version 1.
std::optional<qint64> GXGalleryVersionCheck::dataVersion(const QString& versionText)
{
    static const QRegularExpression leadingInteger(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = leadingInteger.match(versionText);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = match.captured(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

void GXGalleryVersionCheck::later(int milliseconds, std::function<void()> work)
{
    // The hook replaces the timer altogether. The timer is bound to this object and dies with it;
    // the hook knows nothing of the object, so the work itself must check that the object still
    // exists.
    if (m_hooks.performAfterDelay) {
        m_hooks.performAfterDelay(milliseconds, std::move(work));
        return;
    }
    QTimer::singleShot(milliseconds, this, std::move(work));
}

void GXGalleryVersionCheck::checkVersionsUpdate()
{
    if (m_isVersionUpdateChecked || m_versionUpdateChecking)
        return;
    // Set before the catalogue is asked, because its completion may run inside the call. Set
    // afterwards, the flag would overwrite the reset in versionAnswered() and block later checks.
    m_versionUpdateChecking = true;
    QPointer<GXGalleryVersionCheck> self(this);
    m_catalog.checkDesignCollectionVersionNumber([self](const std::optional<QString>& versionText) {
        if (self)
            self->versionAnswered(versionText);
    });
}

void GXGalleryVersionCheck::versionAnswered(const std::optional<QString>& versionText)
{
    // Only the running flag is cleared, so a later call may ask again.
    if (!versionText) {
        m_versionUpdateChecking = false;
        return;
    }
    UserDefaults& defaults = GXWorkspace::userDefaults();
    const double collection = collectionVersion(*versionText);
    const QVariant stored = defaults.objectForKey(CurrentGalleryVersion);
    // On a first launch with no stored version there is neither an update nor a prompt. The
    // version is not stored either, so a later launch without one goes on to the update rules
    // below.
    if (!stored.isValid() && m_catalog.firstLaunch()) {
        m_versionUpdateChecking = false;
        return;
    }
    const double storedCollection = stored.isValid() ? defaults.doubleForKey(CurrentGalleryVersion) : 0.0;
    // A missing AIServerChanged mark forces an update even when the numbers agree. With the mark
    // present and 12.5 stored, "12.5" updates nothing, while "13" does, and so does a lower "12".
    if (!defaults.objectForKey(AIServerChanged).isValid() || storedCollection != collection) {
        QPointer<GXGalleryVersionCheck> self(this);
        m_catalog.updateDesignCollection([self, collection] {
            // The number is stored in the completion, not when the update is asked for, so an
            // update that never completes leaves the old number to compare with. Storing does not
            // need this object; refreshing does, hence the check of self.
            GXWorkspace::userDefaults().setDouble(collection, CurrentGalleryVersion);
            if (self && self->m_hooks.refreshCollectionData)
                self->m_hooks.refreshCollectionData();
        });
        defaults.setBool(true, AIServerChanged);
    }
    const qint64 silenced = defaults.integerForKey(LatestNoDisturbDataVersionUpdate);
    const std::optional<qint64> data = dataVersion(*versionText);
    // With 12 silenced, "12.5" stays quiet because its data version is 12, and "13.0" prompts.
    if (data && *data > silenced) {
        QPointer<GXGalleryVersionCheck> self(this);
        // The text is copied because the reference may no longer be valid when the delay ends.
        const QString text = *versionText;
        later(kPromptDelayMilliseconds, [self, text] {
            if (self)
                self->promptNewsDialogWithDataVersionNumber(text);
        });
    }
    // The prompt may still be waiting at this point, so another check can start and schedule a
    // second one. Whichever runs first sets m_isVersionUpdateChecked, and the other returns
    // without effect.
    m_versionUpdateChecking = false;
}

void GXGalleryVersionCheck::promptNewsDialogWithDataVersionNumber(const QString& versionText)
{
    if (m_isVersionUpdateChecked)
        return;
    // Set before the hook runs, so a prompt asked for while the dialog is open is turned away. It
    // is set even when no hook is given.
    m_isVersionUpdateChecked = true;
    if (m_hooks.showNewsDialog)
        m_hooks.showNewsDialog(versionText, false);
}

// Shares its flag with the other two prompts: the first of the three to run uses up the one
// prompt.
void GXGalleryVersionCheck::promptNewsDialogOrSubscribeFormWithDataVersionNumber(const QString& versionText)
{
    if (m_isVersionUpdateChecked)
        return;
    m_isVersionUpdateChecked = true;
    if (m_hooks.showNewsDialog)
        m_hooks.showNewsDialog(versionText, true);
}

void GXGalleryVersionCheck::promptSubscribeFormWithDataVersionNumber(const QString& versionText)
{
    (void)versionText;
    if (m_isVersionUpdateChecked)
        return;
    m_isVersionUpdateChecked = true;
    if (m_hooks.showRequestSetDialog)
        m_hooks.showRequestSetDialog();
}

QString GXGalleryVersionCheck::newsDialogVersion(const QString& versionText)
{
    UserDefaults& defaults = GXWorkspace::userDefaults();
    if (defaults.objectForKey(LatestNoDisturbDataVersionUpdate).isValid())
        return QString::number(defaults.integerForKey(LatestNoDisturbDataVersionUpdate));
    // "12.5" gives "11", and a text without a number gives "0". The smallest 64-bit number is
    // passed on as it is, since taking one off would overflow.
    const qint64 data = dataVersion(versionText).value_or(1);
    return QString::number(data == std::numeric_limits<qint64>::min() ? data : data - 1);
}

std::optional<QString> GXGalleryVersionCheck::newsDialogEnded(const QString& versionText, const NewsAnswer& answer)
{
    UserDefaults& defaults = GXWorkspace::userDefaults();
    // What the box silences depends on the page that was showing. For the sign-up form it sets a
    // mark of its own; for the news it stores this data version, which versionAnswered() then
    // requires a new one to exceed. A text without a data version stores 0.
    if (answer.noDisturb) {
        if (answer.subscribeFormActive)
            defaults.setBool(true, SubscribeFormNoDisturb);
        else
            defaults.setInteger(dataVersion(versionText).value_or(0), LatestNoDisturbDataVersionUpdate);
    }
    if (m_hooks.refreshCollectionData)
        m_hooks.refreshCollectionData();
    if (answer.response != kNewsResponseSetClicked || answer.externalRefId.isEmpty())
        return std::nullopt;
    // The reference comes from the page, so it is first reduced to a plain folder name and then
    // looked up in the catalogue. Failing either test opens nothing, but the do-not-disturb choice
    // above is already stored.
    const std::optional<QString> folder = GXGalleryLinkPolicy::setFolderForReference(answer.externalRefId);
    if (!folder) {
        qCInfo(lcGallery) << "The news page named no plain set folder; nothing is opened.";
        return std::nullopt;
    }
    const QString setId = GXTemplateIdentifiers::folder2setID(*folder);
    if (!m_catalog.hasSet(setId)) {
        qCInfo(lcGallery) << "The news page named a set the catalogue does not list:" << *folder;
        return std::nullopt;
    }
    return setId;
}
