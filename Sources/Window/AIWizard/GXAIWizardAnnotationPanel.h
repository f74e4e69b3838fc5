#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class GXBackgroundView;
class GXCheckBox;
class GXSolidButton;
class QTextEdit;
class QToolButton;

// The AI wizard's small panel for its notes, errors and questions: a
// frameless tool window beside the result area with a rounded content view,
// the message (title, an empty line, message), a help button and a proceed
// button whose tags tell the wizard what to do, and a do-not-show-again box
// that carries the user-defaults key the wizard stores its state under.
// The panel only shows what it is given; the wizard places it and carries
// out its buttons.
class GXAIWizardAnnotationPanel : public QWidget
{
    Q_OBJECT
public:
    // The keys a panel may carry; errors carry none.
    static inline const QString DontShowAiAnnotationPanel = QStringLiteral("GXDontShowAiAnnotationPanel");
    static inline const QString RecentDontShowCancelGenerateState =
        QStringLiteral("GXRecentDontShowCancelGenerateState");
    static inline const QString DontShowEmptyPromptError = QStringLiteral("GXDontShowEmptyPromptError");

    static constexpr double contentCornerRadius = 16.0;
    static constexpr double buttonCornerRadius = 26.0;
    // The message is laid out in the system font of this size; the field is
    // as tall as the text plus messageExtraHeight.
    static constexpr double messageFontSize = 14.0;
    static constexpr double messageExtraHeight = 14.0;
    static constexpr int messageWidth = 300;
    // Beyond this the message scrolls inside its field.
    static constexpr int messageMaxHeight = 420;

    explicit GXAIWizardAnnotationPanel(QWidget* parent);

    // A note with a message (the title, when given, above it after an
    // empty line) for a key, or none for an error.
    void setMessage(const QString& title, const QString& message, const QString& recentStateKey);
    // The about note; its box shows the stored state.
    void setAboutNote(bool dontShowStored);

    // The key the box carries; empty for an error.
    QString recentStateKey() const { return m_recentStateKey; }
    QString text() const;
    int helpButtonTag() const { return m_helpTag; }
    int proceedButtonTag() const { return m_proceedTag; }

    GXBackgroundView* contentView() const { return m_contentView; }
    QTextEdit* messageField() const { return m_messageField; }
    GXSolidButton* helpButton() const { return m_helpButton; }
    GXSolidButton* proceedButton() const { return m_proceedButton; }
    GXCheckBox* dontShowButton() const { return m_dontShowButton; }
    QToolButton* closeButton() const { return m_closeButton; }

    // The content view's colours for the light or dark look.
    void reflectAppearance(bool dark);

signals:
    // The help or proceed button with its tag.
    void taggedButtonPressed(int tag);
    // The panel's own close control.
    void performCloseRequested();

private:
    void fitMessageField(const QString& text);

    GXBackgroundView* m_contentView = nullptr;
    QTextEdit* m_messageField = nullptr;
    GXSolidButton* m_helpButton = nullptr;
    GXSolidButton* m_proceedButton = nullptr;
    GXCheckBox* m_dontShowButton = nullptr;
    QToolButton* m_closeButton = nullptr;
    QString m_recentStateKey;
    int m_helpTag = 1;
    int m_proceedTag = 1;
    bool m_hiddenWhileInactive = false;
};
