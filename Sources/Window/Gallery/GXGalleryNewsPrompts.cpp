/*
 * Connects the gallery's version check to the news window and acts on the answer. The check calls
 * back through hooks to refresh the gallery or open a dialog; when the news dialog ends, its
 * answer goes back to the check, which may return a set to bring forward. That last step is spread
 * over two timers, so it finishes after the call has returned.
 */
#include "Sources/Window/Gallery/GXGalleryNewsPrompts.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Application/GXApplicationServices.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Window/Gallery/GXNewsWindowController.h"

#include <QTimer>

namespace {

const QString kNewsPromptsRecentCatalogKindKey = QStringLiteral("GXRecentCatalogKind");
constexpr int kNewsPromptsOnlineStoreKind = 0;

} // namespace

GXGalleryNewsPrompts::GXGalleryNewsPrompts(GXDesignGalleryController& gallery, QWidget* galleryWindow,
                                           GXGalleryVersionCatalog& catalog, std::function<void()> refreshCollectionData,
                                           std::function<QWidget*()> mainWindow, QObject* parent)
    : QObject(parent)
    , m_gallery(gallery)
    , m_galleryWindow(galleryWindow)
    , m_mainWindow(std::move(mainWindow))
{
    // The hooks capture this, and the check that receives them is owned by this object.
    GXGalleryVersionCheck::Hooks hooks;
    hooks.refreshCollectionData = std::move(refreshCollectionData);
    hooks.showNewsDialog = [this](const QString& versionText, bool allowSubscribeForm) {
        showNewsDialog(versionText, allowSubscribeForm);
    };
    hooks.showRequestSetDialog = [this] { showRequestSetDialog(); };
    m_check = std::make_unique<GXGalleryVersionCheck>(catalog, std::move(hooks));
}

GXGalleryNewsPrompts::~GXGalleryNewsPrompts() = default;

GXNewsWindowController* GXGalleryNewsPrompts::newsWindow() const
{
    // m_news is a QPointer, so once a window given to setNewsWindow() is deleted, the shared one
    // is used again.
    return m_news ? m_news.data() : GXNewsWindowController::sharedNewsWindowController();
}

QWidget* GXGalleryNewsPrompts::hostWindow() const
{
    if (m_galleryWindow && m_galleryWindow->isVisible())
        return m_galleryWindow;
    QWidget* main = m_mainWindow ? m_mainWindow() : nullptr;
    return main && main->isVisible() ? main : nullptr;
}

void GXGalleryNewsPrompts::showNewsDialog(const QString& versionText, bool allowSubscribeForm)
{
    QWidget* host = hostWindow();
    if (!host)
        return;
    GXNewsWindowController* news = newsWindow();
    // The answer may come after either object has gone, so the callback holds guarded pointers and
    // does nothing unless both still exist. The remaining fields of the answer are read from the
    // news window only when the dialog ends, since they depend on what the user did in it.
    QPointer<GXGalleryNewsPrompts> self(this);
    QPointer<GXNewsWindowController> guardedNews(news);
    news->requestShowNewsDialogModalForWindow(
        host, true, allowSubscribeForm, GXGalleryVersionCheck::newsDialogVersion(versionText),
        [self, guardedNews, versionText](int response) {
            if (!self || !guardedNews)
                return;
            GXGalleryVersionCheck::NewsAnswer answer;
            answer.response = response;
            answer.noDisturb = guardedNews->isNoDisturbState();
            answer.subscribeFormActive = guardedNews->isSubscribeFormActivated();
            answer.externalRefId = guardedNews->actionExternalRefId();
            if (const std::optional<QString> set = self->m_check->newsDialogEnded(versionText, answer))
                self->bringForwardSet(*set);
        });
}

void GXGalleryNewsPrompts::showRequestSetDialog()
{
    // Unlike hostWindow(), this takes the main window whether or not it is visible, and still
    // makes the request when there is no window at all.
    QWidget* host = m_galleryWindow && m_galleryWindow->isVisible() ? m_galleryWindow.data()
                                                                     : (m_mainWindow ? m_mainWindow() : nullptr);
    newsWindow()->showRequestSetSheetModalForWindow(host, true);
}

void GXGalleryNewsPrompts::bringForwardSet(const QString& setId)
{
    if (!m_gallery.isWindowVisible())
        m_gallery.showDialog();
    // The stored kind is compared first, so a gallery already on the store is not switched again.
    if (GXWorkspace::userDefaults().integerForKey(kNewsPromptsRecentCatalogKindKey) != kNewsPromptsOnlineStoreKind)
        m_gallery.changeCatalogKindWithTag(kNewsPromptsOnlineStoreKind);
    // Both delays count from this moment, so the navigation selection is set at 500 ms and the
    // scroll follows at 1000 ms. Swapping them would scroll before the selection is made.
    QPointer<GXGalleryNewsPrompts> self(this);
    QTimer::singleShot(kNavigationDelayMilliseconds, this, [self] {
        if (self)
            self->m_gallery.setNavigationSelection({{1, 0}, {2, 0}});
    });
    QTimer::singleShot(kScrollDelayMilliseconds, this, [self, setId] {
        if (self)
            self->m_gallery.scrollToSetID(setId);
    });
}
