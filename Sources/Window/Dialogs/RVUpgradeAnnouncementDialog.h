#pragma once

#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <functional>

class GXUpgradeAnnouncement;
class QCheckBox;
class QPushButton;
class QTextBrowser;

// The announcement of a new version: the page the makers' flag page names,
// shown at most once per launch in a simple page viewer (links open in the
// desktop's browser, http and https only), with "Don't show again", whose
// state is stored when the window closes (GXEnvironment::
// setShowUpgradeAnnouncementDialog: ticked stores NO).
//
// showDialogIfNeed() asks the flag page (GXUpgradeAnnouncement) and, when a
// page is announced, opens the window 1.5 seconds later, application-modal
// without a loop of its own.
class RVUpgradeAnnouncementDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kShowDelayMilliseconds = 1500;

    // The check of this launch: asks unless `*startupPromptFlag` is set, the
    // preference is off, no flag page is set or a check ran already in this
    // process. The dialog, when one opens, is a child of `parent`'s
    // lifetime and returned through `opened`.
    static bool showDialogIfNeedWithOtherAnnoyingDialogWasShown(
        qint64* startupPromptFlag, QObject* parent,
        std::function<void(GXUpgradeAnnouncement&)> configure = {},
        std::function<void(RVUpgradeAnnouncementDialog*)> opened = {});
    // Forgets that this process checked (tests).
    static void resetLaunchCheckForTesting();

    explicit RVUpgradeAnnouncementDialog(QWidget* parent = nullptr);
    ~RVUpgradeAnnouncementDialog() override;

    void setUrlAd(const QUrl& page);
    QUrl urlAd() const { return m_urlAd; }
    // Shows the window centred; the page loads into it.
    void runWindow();
    void closeDialog();
    // Replaces the desktop's opening of outside links (tests).
    void setURLOpener(std::function<bool(const QUrl&)> opener) { m_urlOpener = std::move(opener); }
    void setAnnouncement(GXUpgradeAnnouncement* announcement);

    QTextBrowser* webView() const { return m_webView; }
    QCheckBox* dontShowAgainButton() const { return m_dontShowAgainButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    // Opens an outside link as a click in the page does.
    void linkClicked(const QUrl& url);

signals:
    void dialogClosed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QUrl m_urlAd;
    QTextBrowser* m_webView = nullptr;
    QCheckBox* m_dontShowAgainButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPointer<GXUpgradeAnnouncement> m_announcement;
    std::function<bool(const QUrl&)> m_urlOpener;
    bool m_closed = false;
};
