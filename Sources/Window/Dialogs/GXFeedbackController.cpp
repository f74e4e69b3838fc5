/*
 * Builds the feedback window and steers a submission from the typed fields to a reported result.
 * okButton() checks the address, hands the fields to GXFeedbackForm and locks the window; the
 * form's finished signal comes back through formFinished(), which either ends the window or leaves
 * it open with the error shown. Cancel, Escape, closing the window and "Don't Show Again" call the
 * form's cancel() first. These ways out and a successful send meet in end(), which lets just the
 * first result through.
 */
#include "Sources/Window/Dialogs/GXFeedbackController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/GXFeedbackForm.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

GXFeedbackController::GXFeedbackController(QWidget* parent)
    : QDialog(parent)
    , m_form(new GXFeedbackForm(this))
{
    setObjectName(QStringLiteral("GXFeedbackWindow"));
    setWindowTitle(tr("Feedback"));
    setWindowModality(Qt::ApplicationModal);

    auto* intro = new QLabel(tr("Tell us what you like, what you miss and what went wrong. "
                                "We read every message."));
    intro->setWordWrap(true);
    m_nameTextField = new QLineEdit;
    m_nameTextField->setPlaceholderText(tr("Optional"));
    m_emailTextField = new QLineEdit;
    m_feedbackTextField = new QPlainTextEdit;
    // Tab moves on to the next control instead of typing a tab character, so the keyboard can
    // leave the comment field.
    m_feedbackTextField->setTabChangesFocus(true);
    m_feedbackTextField->setMinimumHeight(120);

    m_emailWarningImageView = new QLabel;
    m_emailWarningImageView->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    m_emailWarningTextField = new QLabel(tr("Your e-mail was entered incorrectly."));
    auto* warningRow = new QHBoxLayout;
    warningRow->addWidget(m_emailWarningImageView);
    warningRow->addWidget(m_emailWarningTextField, 1);
    m_emailWarningImageView->hide();
    m_emailWarningTextField->hide();

    m_errorTextField = new QLabel;
    m_errorTextField->setWordWrap(true);
    m_errorTextField->hide();

    auto* form = new QFormLayout;
    form->addRow(tr("Name:"), m_nameTextField);
    form->addRow(tr("E-mail:"), m_emailTextField);
    form->addRow(QString(), warningRow);
    form->addRow(tr("Comment:"), m_feedbackTextField);

    m_dontShowButton = new QPushButton(tr("Don't Show Again"));
    // Push buttons in a QDialog are auto-default, so Enter would press this one while it has the
    // focus. Turned off here and for Cancel, Enter there goes to Send.
    m_dontShowButton->setAutoDefault(false);
    m_cancelButton = new QPushButton(tr("Cancel"));
    m_cancelButton->setAutoDefault(false);
    m_okButton = new QPushButton(tr("Send"));
    m_okButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_dontShowButton);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);

    // The widgets above were made without a parent; this layout gives them the dialog as parent,
    // which then deletes them.
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(intro);
    outer->addLayout(form);
    outer->addWidget(m_errorTextField);
    outer->addLayout(buttons);

    connect(m_okButton, &QPushButton::clicked, this, &GXFeedbackController::okButton);
    connect(m_cancelButton, &QPushButton::clicked, this, &GXFeedbackController::cancelButton);
    connect(m_dontShowButton, &QPushButton::clicked, this, &GXFeedbackController::dontShowButton);
    connect(m_form, &GXFeedbackForm::finished, this, &GXFeedbackController::formFinished);
    resize(440, sizeHint().height());
}

GXFeedbackController::~GXFeedbackController() = default;

void GXFeedbackController::showFeedbackDialog()
{
    // rect().center() is the window's middle in its own coordinates, so the difference is the top
    // left corner: 440 wide on an area 1920 wide starting at 0 gives x = 959 - 219 = 740.
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    if (m_shownHook)
        m_shownHook();
    GXWorkspace::userDefaults().removeObjectForKey(GXFeedbackForm::scheduleShowKey);
    show();
    raise();
    activateWindow();
    m_nameTextField->setFocus();
}

void GXFeedbackController::okButton()
{
    if (m_form->isSending())
        return;
    const bool valid = GXFeedbackForm::isValidEmail(m_emailTextField->text());
    m_emailWarningImageView->setVisible(!valid);
    m_emailWarningTextField->setVisible(!valid);
    if (!valid)
        return;
    // An error from an earlier attempt goes away only once the address has passed the check.
    m_errorTextField->hide();
    const Status started =
        m_form->submit(m_nameTextField->text(), m_emailTextField->text(), m_feedbackTextField->toPlainText());
    // A submission that did not start is answered here, before setSending(true), so nothing has to
    // be unlocked.
    if (!started) {
        m_errorTextField->setText(started.error());
        m_errorTextField->show();
        return;
    }
    setSending(true);
}

void GXFeedbackController::formFinished(bool sent, const QString& error)
{
    setSending(false);
    if (sent) {
        GXWorkspace::userDefaults().setBool(true, GXFeedbackForm::dontShowKey);
        end(Sent);
        return;
    }
    m_errorTextField->setText(error);
    m_errorTextField->show();
}

// Cancel stays enabled, so a submission under way can be given up. The fields become read-only
// rather than disabled, which still lets their text be selected and copied.
void GXFeedbackController::setSending(bool sending)
{
    m_okButton->setEnabled(!sending);
    m_dontShowButton->setEnabled(!sending);
    m_nameTextField->setReadOnly(sending);
    m_emailTextField->setReadOnly(sending);
    m_feedbackTextField->setReadOnly(sending);
    m_okButton->setText(sending ? tr("Sending…") : tr("Send"));
}

void GXFeedbackController::cancelButton()
{
    m_form->cancel();
    setSending(false);
    end(Cancelled);
}

void GXFeedbackController::dontShowButton()
{
    m_form->cancel();
    end(DontShow);
}

void GXFeedbackController::end(int result)
{
    if (m_ended)
        return;
    // Set before hiding and emitting, so a slot that closes the window again cannot report a
    // second result.
    m_ended = true;
    hide();
    emit feedbackFinished(result);
}

void GXFeedbackController::closeEvent(QCloseEvent* event)
{
    // Closing the window is Cancel.
    m_form->cancel();
    end(Cancelled);
    event->accept();
}

// QDialog answers Escape with reject(). Taking the key first sends it through cancelButton(), so
// the form is cancelled and the result reported just as for the button.
void GXFeedbackController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancelButton();
        return;
    }
    QDialog::keyPressEvent(event);
}
