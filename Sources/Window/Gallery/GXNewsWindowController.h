#pragma once

#include "Sources/Core3/Document/GX3DocumentServices.h"
#include "Sources/Foundation/HTMLLinkScan.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QUrl>

#include <functional>

class GXLinkView;
class GXNewsFormBackdrop;
class GXRequestSetForm;
class GXUpgradeAnnouncement;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextBrowser;

// The news window: the makers' design-set announcement page ("What's new")
// for a catalogue data version, and the request-a-design-set form, which now
// and then takes the page's place as the newsletter sign-up. One per process
// (sharedNewsWindowController()), over the window that asked: the gallery's
// version check announces new sets with it, documents ask for the form after
// saves, and Help > Request a Design Set… opens the form. The form is modal;
// the announcement, which comes by itself, leaves the windows usable and the
// keyboard focus where it was.
//
// The page is fetched over https (GXUpgradeAnnouncement::loadPage: bounded,
// timed out) and shown as HTML in a page viewer that runs and fetches
// nothing. A link's meaning comes from its parent element, read from the
// page by a tolerant scan (HTMLLinkScan): a parent with an "id" ends the
// window with kResponseSetClicked and leaves the id, lower-cased, in
// actionExternalRefId(); a parent whose "destination" is "external" opens
// the link in the desktop's browser (http and https only); any other link
// is followed in the window (https only). The form is posted by
// GXRequestSetForm.
class GXNewsWindowController : public QDialog, public GXDesignGalleryInterface
{
    Q_OBJECT

public:
    static inline const QString GXNewsDialogRequestUserEmail = QStringLiteral("GXNewsDialogRequestUserEmail");
    static inline const QString GXNewsDialogShowCount = QStringLiteral("GXNewsDialogShowCount");
    static inline const QString SubscribeFormNoDisturb = QStringLiteral("SubscribeFormNoDisturb");
    // The window's answers: closed, closed with "Don't show this message"
    // ticked, and a design set clicked in the page.
    static constexpr int kResponseStop = 0;
    static constexpr int kResponseClose = 1;
    static constexpr int kResponseSetClicked = -1002;
    // Content tags of toogleContentViewWithTag().
    enum ContentTag { FormOverPage = 0, Page = 1, FormOnPlainBackground = 2, ThankYou = 3 };

    using Callback = std::function<void(int response)>;

    // Made on first call; made again should its window have been destroyed.
    static GXNewsWindowController* sharedNewsWindowController();
    // Whether the news window may be shown modally over `window`: document
    // windows and windows that carry the property
    // "windowAllowsNewsModalPanel" (the design gallery).
    static bool windowAllowsNewsModalPanel(const QWidget* window);

    explicit GXNewsWindowController(QWidget* parent = nullptr);
    ~GXNewsWindowController() override;

    // Loads the announcement of `version`; the window shows over `window`
    // once the page has loaded, and `callback` hears its end. Nothing
    // happens for a window that does not allow the news window; a page that
    // fails to load shows nothing and drops the callback.
    void requestShowNewsDialogModalForWindow(QWidget* window, bool showDisturbCheckbox, bool allowShowSubscribeForm,
                                             const QString& version, Callback callback);
    // The request form over `window`; false without a window.
    bool showRequestSetSheetModalForWindow(QWidget* window, bool showDisturbCheckbox);

    bool isSubscribeFormActivated() const;
    bool isNoDisturbState() const;
    QString actionExternalRefId() const { return m_actionExternalRefId; }
    bool allowShowSubscribeForm() const { return m_allowShowSubscribeForm; }
    bool stateRequestInProgress() const;
    bool hasCallback() const { return bool(m_callback); }
    QWidget* modalWindow() const { return m_modalWindow; }

    void toogleContentViewWithTag(int tag);
    void requestButton();
    void closeButton();
    void requestSubmitButton();
    void agreeButton() { validateSubmitButton(); }
    void validateSubmitButton();
    // The page viewer's darkened, blurred picture: the form's background
    // over the page.
    QImage backgroundImage() const;
    // A click on a link of the page shown (its "gxlink:" address).
    void linkClicked(const QUrl& url);

    // The window the document's request prompt shows over: the
    // application's main window.
    void setMainWindowProvider(std::function<QWidget*()> provider) { m_mainWindowProvider = std::move(provider); }
    // GXDesignGalleryInterface: the request form after saves, with the
    // "Don't show this message" box.
    void showRequestSetSheet() override;

    // Replaces the desktop's opening of outside links (tests).
    void setURLOpener(std::function<bool(const QUrl&)> opener) { m_urlOpener = std::move(opener); }
    GXUpgradeAnnouncement& announcement() const { return *m_announcement; }
    GXRequestSetForm& requestForm() const { return *m_requestForm; }
    QTextBrowser* newsWebView() const { return m_newsWebView; }
    QStackedWidget* containerView() const { return m_containerView; }
    QWidget* requestInfoView() const { return m_requestInfoView; }
    QWidget* requestDoneView() const { return m_requestDoneView; }
    QLineEdit* emailTextField() const { return m_emailTextField; }
    QLineEdit* commentTextField() const { return m_commentTextField; }
    QCheckBox* agreeCheckBox() const { return m_agreeCheckBox; }
    QCheckBox* subscribeCheckBox() const { return m_subscribeCheckBox; }
    QCheckBox* disturbCheckBox() const { return m_disturbCheckBox; }
    QPushButton* submitButton() const { return m_submitButton; }
    QPushButton* requestSetButton() const { return m_requestSetButton; }
    QPushButton* closeButtonControl() const { return m_closeButton; }
    QLabel* errorContentView() const { return m_errorContentView; }
    QLabel* successTextField() const { return m_successTextField; }
    QPushButton* successOKButton() const { return m_successOKButton; }
    GXLinkView* privacyPolicyURLView() const { return m_privacyPolicyURLView; }
    const QList<HTMLPageLink>& pageLinks() const { return m_pageLinks; }
    QUrl pageAddress() const { return m_pageAddress; }

signals:
    // The page shown in the window changed (loaded or failed).
    void pageShown();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void prepareWindow(QWidget* window, bool showDisturbCheckbox);
    // The request form the user asked for, or an announcement that came
    // by itself.
    enum class Presentation { Requested, Unasked };
    void beginModal(Presentation presentation);
    void endModal(int response);
    void pageLoaded(const QByteArray& html);
    void pageFailed();
    void requestSetFinalizeWindow();
    void showPageContainer();
    void formFinished(bool received);
    int windowWillCloseResponse() const;

    QPointer<QWidget> m_modalWindow;
    Callback m_callback;
    bool m_allowShowSubscribeForm = false;
    bool m_announcing = false;
    QString m_actionExternalRefId;
    QUrl m_pageAddress;
    QList<HTMLPageLink> m_pageLinks;
    std::function<QWidget*()> m_mainWindowProvider;
    std::function<bool(const QUrl&)> m_urlOpener;

    GXUpgradeAnnouncement* m_announcement = nullptr;
    GXRequestSetForm* m_requestForm = nullptr;
    QStackedWidget* m_containerView = nullptr;
    QWidget* m_webViewContainerView = nullptr;
    QTextBrowser* m_newsWebView = nullptr;
    GXNewsFormBackdrop* m_requestSetBackgroundView = nullptr;
    QWidget* m_requestInfoView = nullptr;
    QWidget* m_requestDoneView = nullptr;
    QLabel* m_promptTextField = nullptr;
    QLineEdit* m_emailTextField = nullptr;
    QLabel* m_commentPromptTextField = nullptr;
    QLineEdit* m_commentTextField = nullptr;
    QCheckBox* m_agreeCheckBox = nullptr;
    GXLinkView* m_privacyPolicyURLView = nullptr;
    QCheckBox* m_subscribeCheckBox = nullptr;
    QPushButton* m_submitButton = nullptr;
    QProgressBar* m_submitProgressIndicator = nullptr;
    QLabel* m_errorContentView = nullptr;
    QLabel* m_successMarkImageView = nullptr;
    QLabel* m_successTextField = nullptr;
    QPushButton* m_successOKButton = nullptr;
    QPushButton* m_requestSetButton = nullptr;
    QCheckBox* m_disturbCheckBox = nullptr;
    QPushButton* m_closeButton = nullptr;
};
