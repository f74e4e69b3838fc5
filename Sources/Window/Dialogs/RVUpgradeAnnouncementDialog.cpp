/*
 * Starts the check for an upgrade announcement, at most one under way or done per launch, and
 * shows the announced page in a dialog. The static entry point lets a GXUpgradeAnnouncement
 * decide; when that emits announce, a dialog receives the object and the page address, and
 * runWindow() loads and shows the page after a delay. Once handed over by setAnnouncement(), the
 * announcement is disposed of by the dialog's destructor. The Close button and closeEvent() both
 * end in closeDialog(), which stores the "Don't show again" choice.
 */
#include "Sources/Window/Dialogs/RVUpgradeAnnouncementDialog.h"

#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXUpgradeAnnouncement.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcAnnouncement, "glyphex.window.announcement")

namespace {

bool s_announcementCheckedThisLaunch = false;

} // namespace

bool RVUpgradeAnnouncementDialog::showDialogIfNeedWithOtherAnnoyingDialogWasShown(
    qint64* startupPromptFlag, QObject* parent, std::function<void(GXUpgradeAnnouncement&)> configure,
    std::function<void(RVUpgradeAnnouncementDialog*)> opened)
{
    if (s_announcementCheckedThisLaunch)
        return false;
    auto* announcement = new GXUpgradeAnnouncement(parent);
    if (configure)
        configure(*announcement);
    // A refusal leaves the launch flag unset, so a later call may ask again. The result signals
    // are connected only after this returns, so they have to be emitted later than that.
    if (!announcement->showDialogIfNeed(startupPromptFlag)) {
        delete announcement;
        return false;
    }
    s_announcementCheckedThisLaunch = true;
    QObject::connect(announcement, &GXUpgradeAnnouncement::nothingToAnnounce, announcement,
                     &QObject::deleteLater);
    QObject::connect(announcement, &GXUpgradeAnnouncement::announce, announcement,
                     [announcement, opened = std::move(opened)](const QUrl& page) {
                         auto* dialog = new RVUpgradeAnnouncementDialog;
                         // The dialog has no parent to delete it, so it has to delete itself once
                         // closed.
                         dialog->setAttribute(Qt::WA_DeleteOnClose);
                         dialog->setAnnouncement(announcement);
                         dialog->setUrlAd(page);
                         QPointer<RVUpgradeAnnouncementDialog> guarded(dialog);
                         // With the dialog as context, the timer call is dropped if the dialog is
                         // deleted during the delay.
                         QTimer::singleShot(kShowDelayMilliseconds, dialog, [guarded] {
                             if (guarded)
                                 guarded->runWindow();
                         });
                         // The caller gets the dialog while it is still hidden, because
                         // runWindow() waits for the timer, and can still set it up.
                         if (opened)
                             opened(dialog);
                     });
    return true;
}

void RVUpgradeAnnouncementDialog::resetLaunchCheckForTesting()
{
    s_announcementCheckedThisLaunch = false;
}

RVUpgradeAnnouncementDialog::RVUpgradeAnnouncementDialog(QWidget* parent)
    : QDialog(parent)
    , m_urlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("RVUpgradeAnnouncementDialog"));
    setWindowTitle(QStringLiteral("Glyphex 4"));
    setWindowModality(Qt::ApplicationModal);
    m_webView = new QTextBrowser;
    // Nothing is fetched by the viewer itself; links go to the desktop.
    m_webView->setOpenLinks(false);
    m_webView->setOpenExternalLinks(false);
    // With link opening turned off, QTextBrowser just emits anchorClicked, so linkClicked()
    // decides what happens to a link.
    connect(m_webView, &QTextBrowser::anchorClicked, this, &RVUpgradeAnnouncementDialog::linkClicked);
    m_dontShowAgainButton = new QCheckBox(tr("Don't show again"));
    m_dontShowAgainButton->setChecked(false);
    m_closeButton = new QPushButton(tr("Close"));
    m_closeButton->setDefault(true);
    connect(m_closeButton, &QPushButton::clicked, this, &RVUpgradeAnnouncementDialog::closeDialog);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_dontShowAgainButton);
    bottom->addStretch(1);
    bottom->addWidget(m_closeButton);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_webView, 1);
    outer->addLayout(bottom);
    resize(640, 480);
}

RVUpgradeAnnouncementDialog::~RVUpgradeAnnouncementDialog()
{
    // Deferred deletion lets the announcement finish a signal it may be emitting when the dialog
    // goes away.
    if (m_announcement)
        m_announcement->deleteLater();
}

void RVUpgradeAnnouncementDialog::setAnnouncement(GXUpgradeAnnouncement* announcement)
{
    m_announcement = announcement;
    if (!announcement)
        return;
    connect(announcement, &GXUpgradeAnnouncement::pageLoaded, this,
            [this](const QByteArray& html) { m_webView->setHtml(QString::fromUtf8(html)); });
    // Shown as plain text, so characters such as < in an error message are not read as HTML.
    connect(announcement, &GXUpgradeAnnouncement::pageFailed, this,
            [this](const QString& error) { m_webView->setPlainText(error); });
}

void RVUpgradeAnnouncementDialog::setUrlAd(const QUrl& page)
{
    m_urlAd = page;
}

void RVUpgradeAnnouncementDialog::runWindow()
{
    // setAnnouncement() has to come first, as it makes the connections that bring the page in.
    // Without an announcement or a valid address the window still opens, but with nothing loaded.
    if (m_announcement && m_urlAd.isValid())
        m_announcement->loadPage(m_urlAd);
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

// A relative link is completed from the page's address before its scheme is checked: on a page
// /news/a.html, the link b.html becomes /news/b.html and takes over the page's scheme.
void RVUpgradeAnnouncementDialog::linkClicked(const QUrl& url)
{
    // The announcement stays; only web addresses leave for the browser.
    const QUrl target = m_urlAd.resolved(url);
    if (target.scheme() != QLatin1String("https") && target.scheme() != QLatin1String("http")) {
        qCInfo(lcAnnouncement) << "A link that is no web address was not opened:" << target.scheme();
        return;
    }
    m_urlOpener(target);
}

void RVUpgradeAnnouncementDialog::closeDialog()
{
    if (m_closed)
        return;
    // Set first, so a close that follows the button, or a slot of dialogClosed() that closes
    // again, does not store the choice and emit the signal twice.
    m_closed = true;
    // The setting has the opposite sense of the box: a ticked box stores false.
    GXEnvironment::setShowUpgradeAnnouncementDialog(!m_dontShowAgainButton->isChecked());
    hide();
    emit dialogClosed();
    // hide() does not trigger WA_DeleteOnClose, which acts on close(), so the button's path has to
    // ask for the deletion itself.
    if (testAttribute(Qt::WA_DeleteOnClose))
        deleteLater();
}

void RVUpgradeAnnouncementDialog::closeEvent(QCloseEvent* event)
{
    closeDialog();
    event->accept();
}
