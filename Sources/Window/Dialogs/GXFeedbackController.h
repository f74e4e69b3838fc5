#pragma once

#include <QDialog>

#include <functional>

class GXFeedbackForm;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The feedback window: the user's name, e-mail address and comment for the
// makers, sent through GXFeedbackForm. Application-modal without a loop of
// its own: showFeedbackDialog() returns at once and finished(int) reports
// the end (1 sent, 0 cancelled or closed, 2 "Don't Show Again").
//
// OK checks the address first (a bad one shows the warning and keeps the
// window open), then sends and waits for the form's answer with the fields
// locked; a failure is shown in the window and everything typed stays, so
// OK can be pressed again. Only a sent form stores "GXFeedbackDialogDontShow".
class GXFeedbackController : public QDialog
{
    Q_OBJECT

public:
    enum Result { Cancelled = 0, Sent = 1, DontShow = 2 };

    explicit GXFeedbackController(QWidget* parent = nullptr);
    ~GXFeedbackController() override;

    // Called when the window shows: the application stores its launch date.
    void setShownHook(std::function<void()> hook) { m_shownHook = std::move(hook); }

    // Shows the window centred, the focus in the name field; stores the
    // showing (the hook) and removes "GXFeedbackDialogScheduleShow".
    void showFeedbackDialog();

    void okButton();
    void cancelButton();
    void dontShowButton();

    GXFeedbackForm& form() const { return *m_form; }
    QLineEdit* nameTextField() const { return m_nameTextField; }
    QLineEdit* emailTextField() const { return m_emailTextField; }
    QPlainTextEdit* feedbackTextField() const { return m_feedbackTextField; }
    QLabel* emailWarningTextField() const { return m_emailWarningTextField; }
    QLabel* errorTextField() const { return m_errorTextField; }
    QPushButton* okButtonControl() const { return m_okButton; }

signals:
    void feedbackFinished(int result);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void end(int result);
    void setSending(bool sending);
    void formFinished(bool sent, const QString& error);

    GXFeedbackForm* m_form = nullptr;
    QLineEdit* m_nameTextField = nullptr;
    QLineEdit* m_emailTextField = nullptr;
    QPlainTextEdit* m_feedbackTextField = nullptr;
    QLabel* m_emailWarningTextField = nullptr;
    QLabel* m_emailWarningImageView = nullptr;
    QLabel* m_errorTextField = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_dontShowButton = nullptr;
    std::function<void()> m_shownHook;
    bool m_ended = false;
};
