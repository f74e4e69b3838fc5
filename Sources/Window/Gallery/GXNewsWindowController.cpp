/*
 * Runs the dialog that shows an announcement page and a form for requesting a design set, which
 * share one stacked container. An announcement is loaded first and the window appears once its
 * page has arrived, while a requested form opens at once. Links clicked in the page are looked up
 * in the list made by the latest page scan, and either end the dialog, go to the URL opener,
 * scroll, or load another page into the same viewer. Every way of ending goes through endModal,
 * whose finished signal runs the pending callback or, without one, stores the no-disturb choice.
 * The request button's "tag" property holds which side is up: 0 for the page, 1 for the form.
 */
#include "Sources/Window/Gallery/GXNewsWindowController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/Image.h"
#include "Sources/Controls/GXLinkView.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXRequestSetForm.h"
#include "Sources/Environment/GXUpgradeAnnouncement.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/ImageAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWindow>

Q_LOGGING_CATEGORY(lcNewsWindow, "glyphex.window.news")

// The form's background: the page's darkened picture or a plain dark fill,
// with the form or the thank-you view centred on it.
class GXNewsFormBackdrop : public QWidget
{
public:
    using QWidget::QWidget;

    void setPicture(const QImage& picture)
    {
        // A null image is allowed and brings back the plain fill.
        m_picture = picture;
        update();
    }
    bool hasPicture() const { return !m_picture.isNull(); }

    void setContent(QWidget* content)
    {
        // The outgoing view is hidden but stays a child with its event filter installed;
        // eventFilter compares against m_content, so its layout requests are ignored from then on.
        if (m_content && m_content != content)
            m_content->hide();
        m_content = content;
        if (content) {
            content->setParent(this);
            content->installEventFilter(this);
            content->show();
            placeContent();
        }
    }
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The picture is stretched to the current size, so resizing the window scales the old
        // snapshot instead of taking a new one.
        if (m_picture.isNull())
            painter.fillRect(rect(), QColor(38, 38, 40));
        else
            painter.drawImage(rect(), m_picture);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        placeContent();
    }
    // The content grows when its error line shows: centred again.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_content && event->type() == QEvent::LayoutRequest)
            placeContent();
        return QWidget::eventFilter(watched, event);
    }

private:
    void placeContent()
    {
        if (!m_content)
            return;
        // The content gets its size hint, cut to the backdrop when that is smaller, and the rest
        // is split evenly. A 500 × 300 hint in a 720 × 480 backdrop lands at (110, 90).
        const QSize size = m_content->sizeHint().boundedTo(this->size());
        m_content->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }

    QImage m_picture;
    // A QPointer, so content deleted elsewhere reads as null and placeContent returns early.
    QPointer<QWidget> m_content;
};

namespace {

// The page viewer: the fetched HTML only. Pictures, style sheets and other
// resources the page names are not loaded.
class GXNewsPageBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;

    // The page's own text goes in through setHtml and does not pass here, so an empty answer
    // affects just the resources it refers to.
    QVariant loadResource(int type, const QUrl& name) override
    {
        (void)type;
        (void)name;
        return QVariant();
    }
};

// Becomes null by itself when the window is deleted, and the next call of
// sharedNewsWindowController then makes a new one.
QPointer<GXNewsWindowController> s_sharedNewsWindowController;

bool isNewsWebAddress(const QUrl& url)
{
    // QUrl stores schemes in lower case, so the exact comparison also accepts "HTTPS".
    return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
}

} // namespace

GXNewsWindowController* GXNewsWindowController::sharedNewsWindowController()
{
    if (!s_sharedNewsWindowController)
        s_sharedNewsWindowController = new GXNewsWindowController;
    return s_sharedNewsWindowController;
}

// Document windows qualify by type; any other window has to opt in by setting the dynamic property
// to true. An unset property reads as false.
bool GXNewsWindowController::windowAllowsNewsModalPanel(const QWidget* window)
{
    if (!window)
        return false;
    if (qobject_cast<const GXWindowController*>(window))
        return true;
    return window->property("windowAllowsNewsModalPanel").toBool();
}

GXNewsWindowController::GXNewsWindowController(QWidget* parent)
    : QDialog(parent)
    , m_urlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("GXNewsWindow"));
    setWindowTitle(tr("What's new"));
    m_announcement = new GXUpgradeAnnouncement(this);
    m_requestForm = new GXRequestSetForm(this);

    // The page.
    m_containerView = new QStackedWidget;
    m_webViewContainerView = new QWidget;
    m_newsWebView = new GXNewsPageBrowser(m_webViewContainerView);
    m_newsWebView->setObjectName(QStringLiteral("newsWebView"));
    // With both settings off the browser does not navigate by itself but still emits
    // anchorClicked, which leaves every decision about a link to linkClicked.
    m_newsWebView->setOpenLinks(false);
    m_newsWebView->setOpenExternalLinks(false);
    auto* pageLayout = new QVBoxLayout(m_webViewContainerView);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(m_newsWebView);
    connect(m_newsWebView, &QTextBrowser::anchorClicked, this, &GXNewsWindowController::linkClicked);

    // The form, on a dark background.
    m_requestSetBackgroundView = new GXNewsFormBackdrop;
    QPalette dark = m_requestSetBackgroundView->palette();
    dark.setColor(QPalette::Window, QColor(38, 38, 40));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    dark.setColor(QPalette::Text, QColor(235, 235, 235));
    dark.setColor(QPalette::Base, QColor(58, 58, 62));
    dark.setColor(QPalette::Button, QColor(70, 70, 74));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    m_requestSetBackgroundView->setPalette(dark);
    // The form and the thank-you view are both children of the backdrop from the start. Each is
    // hidden after its layout is built and appears when setContent makes it the current content.
    m_requestInfoView = new QWidget(m_requestSetBackgroundView);
    m_requestInfoView->setObjectName(QStringLiteral("requestInfoView"));
    m_requestInfoView->setPalette(dark);
    m_promptTextField = new QLabel(tr("Can't find the design set you need? Tell us what you are looking for "
                                      "and we will consider it for our next sets."));
    m_promptTextField->setWordWrap(true);
    m_emailTextField = new QLineEdit;
    m_emailTextField->setObjectName(QStringLiteral("emailTextField"));
    m_emailTextField->setPlaceholderText(tr("Type your email"));
    m_emailTextField->setText(GXWorkspace::userDefaults().stringForKey(GXNewsDialogRequestUserEmail));
    m_commentPromptTextField = new QLabel(tr("Which design set would you like to see?"));
    m_commentTextField = new QLineEdit;
    m_commentTextField->setObjectName(QStringLiteral("commentTextField"));
    m_agreeCheckBox = new QCheckBox(tr("I agree with Morvane Labs privacy policy"));
    m_privacyPolicyURLView = new GXLinkView;
    m_privacyPolicyURLView->setURL(GXRequestSetForm::privacyPolicyAddress());
    m_privacyPolicyURLView->setTitle(tr("Read the policy"), ColorAdditions::warmHighlightColor());
    m_privacyPolicyURLView->setLeftAnchorView(m_agreeCheckBox);
    m_privacyPolicyURLView->setVisible(!GXRequestSetForm::privacyPolicyAddress().isEmpty());
    m_subscribeCheckBox = new QCheckBox(tr("Sign up to Glyphex newsletter to promptly receive updates on new design sets"));
    m_submitButton = new QPushButton(tr("Submit Request"));
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    m_submitButton->setDefault(true);
    m_submitProgressIndicator = new QProgressBar;
    // An empty range makes the bar a busy indicator, since the sending reports no progress.
    m_submitProgressIndicator->setRange(0, 0);
    m_submitProgressIndicator->setMaximumWidth(80);
    m_submitProgressIndicator->hide();
    m_errorContentView = new QLabel(tr("Your request could not be sent. Please try again later."));
    m_errorContentView->setObjectName(QStringLiteral("errorContentView"));
    m_errorContentView->setStyleSheet(QStringLiteral("color: #ff7a6b"));
    m_errorContentView->setWordWrap(true);
    m_errorContentView->hide();
    auto* agreeRow = new QHBoxLayout;
    agreeRow->addWidget(m_agreeCheckBox);
    agreeRow->addWidget(m_privacyPolicyURLView);
    agreeRow->addStretch(1);
    auto* submitRow = new QHBoxLayout;
    submitRow->addWidget(m_submitProgressIndicator);
    submitRow->addStretch(1);
    submitRow->addWidget(m_submitButton);
    auto* infoLayout = new QVBoxLayout(m_requestInfoView);
    infoLayout->addWidget(m_promptTextField);
    infoLayout->addWidget(m_emailTextField);
    infoLayout->addWidget(m_commentPromptTextField);
    infoLayout->addWidget(m_commentTextField);
    infoLayout->addLayout(agreeRow);
    infoLayout->addWidget(m_subscribeCheckBox);
    infoLayout->addWidget(m_errorContentView);
    infoLayout->addLayout(submitRow);
    m_requestInfoView->setMinimumWidth(460);
    m_requestInfoView->hide();

    m_requestDoneView = new QWidget(m_requestSetBackgroundView);
    m_requestDoneView->setObjectName(QStringLiteral("requestDoneView"));
    m_requestDoneView->setPalette(dark);
    m_successMarkImageView = new QLabel;
    m_successMarkImageView->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(48, 48));
    m_successMarkImageView->setAlignment(Qt::AlignCenter);
    m_successTextField = new QLabel;
    m_successTextField->setAlignment(Qt::AlignCenter);
    m_successTextField->setWordWrap(true);
    m_successOKButton = new QPushButton(tr("OK"));
    auto* doneLayout = new QVBoxLayout(m_requestDoneView);
    doneLayout->addWidget(m_successMarkImageView);
    doneLayout->addWidget(m_successTextField);
    doneLayout->addWidget(m_successOKButton, 0, Qt::AlignHCenter);
    m_requestDoneView->setMinimumWidth(400);
    m_requestDoneView->hide();

    // The page is added first, which makes it the stack's initial widget.
    m_containerView->addWidget(m_webViewContainerView);
    m_containerView->addWidget(m_requestSetBackgroundView);

    // The bottom bar.
    m_disturbCheckBox = new QCheckBox(tr("Don't show this message"));
    m_disturbCheckBox->setObjectName(QStringLiteral("disturbCheckBox"));
    m_requestSetButton = new QPushButton(tr("Request Set"));
    m_requestSetButton->setObjectName(QStringLiteral("requestSetButton"));
    // Push buttons in a dialog are auto-default and would take over the Enter key when focused.
    // Turning that off here and on Close leaves it with Submit.
    m_requestSetButton->setAutoDefault(false);
    m_requestSetButton->setProperty("tag", 0);
    m_closeButton = new QPushButton(tr("Close"));
    m_closeButton->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_disturbCheckBox);
    bottom->addStretch(1);
    bottom->addWidget(m_requestSetButton);
    bottom->addWidget(m_closeButton);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_containerView, 1);
    outer->addLayout(bottom);

    // Texts that do not fit some languages at the design's sizes.
    const QString language = GXEnvironment::languageCode();
    // Replaces just the point size and keeps the rest of the widget's font.
    auto sized = [](QWidget* widget, int points) {
        QFont font = widget->font();
        font.setPointSize(points);
        widget->setFont(font);
    };
    if (language == QLatin1String("de"))
        sized(m_agreeCheckBox, 12);
    if (language == QLatin1String("fr")) {
        sized(m_commentPromptTextField, 11);
        sized(m_subscribeCheckBox, 9);
    }
    if (language == QLatin1String("de") || language == QLatin1String("ja"))
        sized(m_subscribeCheckBox, 10);
    if (language == QLatin1String("es")) {
        sized(m_requestSetButton, 10);
        sized(m_commentPromptTextField, 11);
    }

    connect(m_requestSetButton, &QPushButton::clicked, this, &GXNewsWindowController::requestButton);
    connect(m_closeButton, &QPushButton::clicked, this, &GXNewsWindowController::closeButton);
    connect(m_successOKButton, &QPushButton::clicked, this, &GXNewsWindowController::closeButton);
    connect(m_submitButton, &QPushButton::clicked, this, &GXNewsWindowController::requestSubmitButton);
    connect(m_agreeCheckBox, &QCheckBox::toggled, this, &GXNewsWindowController::agreeButton);
    connect(m_emailTextField, &QLineEdit::textChanged, this, &GXNewsWindowController::validateSubmitButton);
    connect(m_commentTextField, &QLineEdit::textChanged, this, &GXNewsWindowController::validateSubmitButton);
    connect(m_announcement, &GXUpgradeAnnouncement::pageLoaded, this, &GXNewsWindowController::pageLoaded);
    connect(m_announcement, &GXUpgradeAnnouncement::pageFailed, this, [this](const QString&) { pageFailed(); });
    connect(m_requestForm, &GXRequestSetForm::finished, this, &GXNewsWindowController::formFinished);
    // The callback is moved out and the member cleared before the call, because the dialog is
    // already hidden by then and the callback may open it again with a new one. Clearing
    // afterwards would wipe that new callback. With a callback, the no-disturb choice is not
    // stored here.
    connect(this, &QDialog::finished, this, [this](int response) {
        if (m_callback) {
            Callback callback = std::move(m_callback);
            m_callback = nullptr;
            callback(response);
        } else {
            requestSetFinalizeWindow();
        }
    });
    resize(720, 540);
    // The fields were filled before their signals were connected, so the Submit button's first
    // state has to be computed explicitly.
    validateSubmitButton();
}

GXNewsWindowController::~GXNewsWindowController() = default;

// The window is reused between showings, so the checkbox is reset and the address read again from
// the defaults each time. Both entry points call this before anything is shown.
void GXNewsWindowController::prepareWindow(QWidget* window, bool showDisturbCheckbox)
{
    m_modalWindow = window;
    m_disturbCheckBox->setVisible(showDisturbCheckbox);
    m_disturbCheckBox->setChecked(false);
    m_emailTextField->setText(GXWorkspace::userDefaults().stringForKey(GXNewsDialogRequestUserEmail));
}

void GXNewsWindowController::requestShowNewsDialogModalForWindow(QWidget* window, bool showDisturbCheckbox,
                                                                 bool allowShowSubscribeForm, const QString& version,
                                                                 Callback callback)
{
    // A refused request returns without calling the callback, so the caller gets no answer in that
    // case.
    if (!windowAllowsNewsModalPanel(window) || isVisible())
        return;
    prepareWindow(window, showDisturbCheckbox);
    m_requestSetButton->show();
    m_requestSetButton->setProperty("tag", 0);
    m_requestSetButton->setText(tr("Request Set"));
    m_requestSetButton->setIcon(QIcon());
    // An id left from an earlier showing would make windowWillCloseResponse report a clicked set.
    m_actionExternalRefId.clear();
    m_allowShowSubscribeForm = allowShowSubscribeForm;
    showPageContainer();
    // The callback and the announcing flag must be set before loadPage, since pageLoaded opens the
    // window only if it finds both.
    m_callback = std::move(callback);
    m_announcing = true;
    // Kept as a member because relative links in the page are resolved against it.
    m_pageAddress = QUrl(GXWorkspace::urlStringToAdVersion(version));
    m_newsWebView->clear();
    m_pageLinks.clear();
    m_announcement->loadPage(m_pageAddress);
}

bool GXNewsWindowController::showRequestSetSheetModalForWindow(QWidget* window, bool showDisturbCheckbox)
{
    if (!window || isVisible())
        return false;
    prepareWindow(window, showDisturbCheckbox);
    // There is no page behind this form to go back to, so the button is hidden.
    m_requestSetButton->hide();
    // Without a callback, closing ends in requestSetFinalizeWindow. Clearing the flag keeps an
    // announcement page that is still loading from presenting itself later.
    m_callback = nullptr;
    m_announcing = false;
    toogleContentViewWithTag(FormOnPlainBackground);
    beginModal(Presentation::Requested);
    return true;
}

void GXNewsWindowController::showRequestSetSheet()
{
    // The provider, when set, decides alone: if it returns null, the active window is not tried
    // and nothing opens.
    QWidget* window = m_mainWindowProvider ? m_mainWindowProvider() : QApplication::activeWindow();
    showRequestSetSheetModalForWindow(window, true);
}

void GXNewsWindowController::beginModal(Presentation presentation)
{
    // Over the window that asked: placed over its centre and kept above it.
    // The form the user asked for is modal and takes the keyboard; an
    // announcement comes by itself, maybe while the user types in a
    // document, so it neither blocks the windows nor takes the focus.
    const bool requested = presentation == Presentation::Requested;
    // Modality and the no-activation attribute take effect when the window is shown, so both are
    // set before show(), and both are set on every call because the same window serves both
    // presentations.
    setWindowModality(requested ? Qt::ApplicationModal : Qt::NonModal);
    setAttribute(Qt::WA_ShowWithoutActivating, !requested);
    if (m_modalWindow) {
        const QRect host = m_modalWindow->frameGeometry();
        // A host centred at (800, 500) puts a 720 × 540 dialog at (441, 231), as its own centre is
        // (359, 269).
        move(host.center() - rect().center());
        // Forces the native window into being; before that, windowHandle() can be null and the
        // transient parent could not be set.
        winId();
        if (QWindow* handle = windowHandle(); handle && m_modalWindow->windowHandle())
            handle->setTransientParent(m_modalWindow->windowHandle());
    } else if (QScreen* screen = QApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    show();
    raise();
    if (requested)
        activateWindow();
}

void GXNewsWindowController::endModal(int response)
{
    // A hidden dialog is left alone, so a second call while closing does not emit finished again
    // and no response is delivered twice.
    if (isVisible())
        done(response);
}

void GXNewsWindowController::pageLoaded(const QByteArray& html)
{
    const HTMLLinkScanResult scanned = HTMLLinkScan::scan(QString::fromUtf8(html));
    // The list and the HTML must come from the same scan: linkClicked turns a clicked address into
    // an index into this list.
    m_pageLinks = scanned.links;
    m_newsWebView->setHtml(scanned.html);
    emit pageShown();
    // A page reached by following a link in the open window stops here; what follows is for an
    // announcement about to appear.
    if (!m_callback || !m_announcing || isVisible())
        return;
    m_announcing = false;
    UserDefaults& defaults = GXWorkspace::userDefaults();
    const qint64 count = defaults.integerForKey(GXNewsDialogShowCount);
    qint64 stored = count + 1;
    // The sign-up form replaces the page if it is allowed, not turned off, and no address was ever
    // stored. Counts 0 to 3 store 1 to 4 and show the page; at 4 the form comes up and the count
    // restarts at 0. The page is already in the viewer, so Back can reveal it.
    if (m_allowShowSubscribeForm && !defaults.boolForKey(SubscribeFormNoDisturb)
        && !defaults.objectForKey(GXNewsDialogRequestUserEmail).isValid() && count > 3) {
        toogleContentViewWithTag(FormOnPlainBackground);
        stored = 0;
    }
    defaults.setInteger(stored, GXNewsDialogShowCount);
    beginModal(Presentation::Unasked);
}

void GXNewsWindowController::pageFailed()
{
    emit pageShown();
    // A failed announcement stays silent: the callback is dropped without being called and the
    // window does not open. A failure after following a link falls through to the message in the
    // viewer.
    if (m_announcing) {
        m_announcing = false;
        m_callback = nullptr;
        qCInfo(lcNewsWindow) << "The announcement page did not load; nothing is shown.";
        return;
    }
    m_newsWebView->setPlainText(tr("The page could not be loaded."));
}

void GXNewsWindowController::linkClicked(const QUrl& url)
{
    const std::optional<qsizetype> index = HTMLLinkScan::linkIndex(url, m_pageLinks.size());
    if (!index) {
        qCInfo(lcNewsWindow) << "A link the page scan does not know was not followed.";
        return;
    }
    const HTMLPageLink& link = m_pageLinks.at(*index);
    // The cases are tried in order, and a set id wins over any destination or address the link
    // also has. The id is stored before endModal because the callback runs inside that call.
    if (link.parentId) {
        m_actionExternalRefId = link.parentId->toLower();
        endModal(kResponseSetClicked);
        return;
    }
    // A relative href is resolved against the current page: "b.html" on a page ending in
    // "news/a.html" leads to "news/b.html".
    const QUrl target = m_pageAddress.resolved(QUrl(link.href));
    if (link.parentDestination && link.parentDestination->toLower() == QLatin1String("external")) {
        // Outside links may be http or https but need a host, so other schemes do not reach the
        // opener.
        if (isNewsWebAddress(target) && !target.host().isEmpty())
            m_urlOpener(target);
        else
            qCInfo(lcNewsWindow) << "An outside link that is no web address was not opened:" << target.scheme();
        return;
    }
    // An href such as "#sets" is empty once its fragment is removed, so it scrolls within the page
    // instead of loading it again.
    if (QUrl(link.href).toString(QUrl::RemoveFragment).isEmpty()) {
        m_newsWebView->scrollToAnchor(QUrl(link.href).fragment());
        return;
    }
    // Stricter than for outside links: pages shown inside this window must be https, so plain http
    // is refused here.
    if (target.scheme() != QLatin1String("https")) {
        qCInfo(lcNewsWindow) << "A link that is no https address was not followed:" << target.scheme();
        return;
    }
    // Updated before loading, so that the new page's relative links resolve against its own
    // address.
    m_pageAddress = target;
    m_announcement->loadPage(target);
}

bool GXNewsWindowController::isSubscribeFormActivated() const
{
    // The tag stays 1 on the thank-you view as well, since that case does not touch the button.
    return m_requestSetButton->property("tag").toInt() == 1;
}

bool GXNewsWindowController::isNoDisturbState() const
{
    // Asks isHidden rather than isVisible, because this also runs from the finished signal, when
    // the dialog is already hidden. isVisible would be false then, whereas isHidden still tells
    // whether the checkbox itself was hidden.
    return !m_disturbCheckBox->isHidden() && m_disturbCheckBox->isChecked();
}

bool GXNewsWindowController::stateRequestInProgress() const
{
    return m_requestForm->isSending();
}

void GXNewsWindowController::showPageContainer()
{
    m_containerView->setCurrentWidget(m_webViewContainerView);
}

QImage GXNewsWindowController::backgroundImage() const
{
    // At least one pixel each way, as an image of zero size is null and cannot be painted on.
    const QSize size = m_newsWebView->size().expandedTo(QSize(1, 1));
    QImage snapshot(size, QImage::Format_ARGB32_Premultiplied);
    snapshot.fill(Qt::black);
    m_newsWebView->render(&snapshot);
    const Image blurred = ImageAdditions::imageByApplyingDarkBlurEffect(Image::imageWithQImage(snapshot), 15, QSizeF(size));
    return blurred.toQImage();
}

void GXNewsWindowController::toogleContentViewWithTag(int tag)
{
    switch (tag) {
    case FormOverPage:
    case FormOnPlainBackground:
        // The snapshot is taken before the stack turns to the form. The plain variant passes a
        // null image, which also removes a picture left from an earlier showing.
        m_requestSetBackgroundView->setPicture(tag == FormOverPage ? backgroundImage() : QImage());
        validateSubmitButton();
        m_requestSetBackgroundView->setContent(m_requestInfoView);
        m_containerView->setCurrentWidget(m_requestSetBackgroundView);
        m_requestSetButton->setProperty("tag", 1);
        m_requestSetButton->setText(tr("Back"));
        m_requestSetButton->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
        // With an address already stored, typing starts in the comment; otherwise in the address
        // field.
        if (!GXWorkspace::userDefaults().stringForKey(GXNewsDialogRequestUserEmail).isEmpty())
            m_commentTextField->setFocus();
        else
            m_emailTextField->setFocus();
        break;
    case Page:
        showPageContainer();
        m_requestSetButton->setProperty("tag", 0);
        m_requestSetButton->setText(tr("Request Set"));
        m_requestSetButton->setIcon(QIcon());
        break;
    case ThankYou: {
        // A request may consist of a comment alone, so the promise to write is added only if there
        // is a valid address to write to.
        const bool valid = GXRequestSetForm::isValidEmail(m_emailTextField->text());
        QString text = tr("Thank you! Your request has been sent.") + QStringLiteral("\n\n");
        if (valid)
            text += tr("We will write to you when new design sets arrive.");
        m_successTextField->setText(text);
        m_requestSetBackgroundView->setContent(m_requestDoneView);
        // Stored whether valid or not; any stored value stops pageLoaded from offering the form
        // unasked.
        GXWorkspace::userDefaults().setObject(m_emailTextField->text(), GXNewsDialogRequestUserEmail);
        break;
    }
    default:
        break;
    }
    // Runs for every tag, an unknown one included. Going back to the page therefore discards the
    // typed comment but keeps the address, and clears an old error line.
    m_commentTextField->clear();
    m_errorContentView->hide();
    m_submitProgressIndicator->hide();
}

void GXNewsWindowController::requestButton()
{
    const int tag = m_requestSetButton->property("tag").toInt();
    if (!m_callback && tag == 1) {
        closeButton();
        return;
    }
    // The button's tag is passed on as the view to switch to, so the values 0 and 1 set on the
    // button have to agree with the view tags.
    toogleContentViewWithTag(tag);
}

void GXNewsWindowController::closeButton()
{
    // The callback runs inside this call, before the address below is stored, so it still reads
    // the previous one from the defaults.
    endModal(kResponseClose);
    // What the field holds is stored, also nothing: the sign-up is then
    // never offered again.
    GXWorkspace::userDefaults().setObject(m_emailTextField->text(), GXNewsDialogRequestUserEmail);
}

void GXNewsWindowController::validateSubmitButton()
{
    // Agreement is required, plus either a valid address or some comment. Agreed with only "maps"
    // as comment enables Submit; a valid address without agreement does not.
    const bool enabled = m_agreeCheckBox->isChecked()
                      && (GXRequestSetForm::isValidEmail(m_emailTextField->text()) || !m_commentTextField->text().isEmpty());
    m_submitButton->setEnabled(enabled);
    m_submitButton->setToolTip(enabled ? QString() : tr("You must agree with our Privacy Policy first"));
}

void GXNewsWindowController::requestSubmitButton()
{
    if (m_requestForm->isSending() || !m_submitButton->isEnabled())
        return;
    const Status sent = m_requestForm->submit(m_emailTextField->text(), m_commentTextField->text(),
                                              m_subscribeCheckBox->isChecked());
    // A submit that fails at once shows the error here. Otherwise the outcome arrives through
    // formFinished, and the indicator runs until then.
    if (!sent) {
        qCInfo(lcNewsWindow) << "The design-set request was not sent:" << sent.error();
        m_errorContentView->show();
        return;
    }
    m_submitProgressIndicator->show();
}

void GXNewsWindowController::formFinished(bool received)
{
    m_submitProgressIndicator->hide();
    if (received) {
        m_errorContentView->hide();
        toogleContentViewWithTag(ThankYou);
        return;
    }
    // The form keeps its contents on failure, so the user can submit again without retyping.
    m_errorContentView->show();
}

void GXNewsWindowController::requestSetFinalizeWindow()
{
    m_callback = nullptr;
    // Only ever sets the flag: leaving the box unchecked does not undo an earlier choice.
    if (isNoDisturbState())
        GXWorkspace::userDefaults().setBool(true, SubscribeFormNoDisturb);
}

// The answer for closing without a button: a chosen set first, then Close if the no-disturb box is
// checked, otherwise Stop. The Close button does not ask this and reports Close in either case.
int GXNewsWindowController::windowWillCloseResponse() const
{
    if (!m_actionExternalRefId.isEmpty())
        return kResponseSetClicked;
    return isNoDisturbState() ? kResponseClose : kResponseStop;
}

// QDialog calls this for the Escape key; overriding it gives the callback one of this window's
// responses instead of the standard rejected code.
void GXNewsWindowController::reject()
{
    endModal(windowWillCloseResponse());
}

void GXNewsWindowController::closeEvent(QCloseEvent* event)
{
    // Cancels a request in progress before ending. The widget still counts as visible during its
    // close event, so endModal does deliver the response.
    m_requestForm->cancel();
    endModal(windowWillCloseResponse());
    event->accept();
}
