/*
 * Builds a small message window once and then refills it for one note after another. The
 * constructor creates the widgets, connects the buttons and applies the light colours.
 * setMessage() and setAboutNote() choose which buttons show, what they say and which tag they
 * send, then hand the text to fitMessageField(), which sizes the field and the window around it.
 * Neither of them shows the panel. A flag, shared with the handler for application state changes,
 * remembers that the panel was hidden because the application lost the front, and new content
 * clears it.
 */
#include "Sources/Window/AIWizard/GXAIWizardAnnotationPanel.h"

#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Foundation/ValueAdditions.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAnnotationButtonHeight = 30;
constexpr int kAnnotationButtonMinWidth = 84;

// Used both to draw the message and to measure it in fitMessageField(). If the two fonts differed,
// the field's height would no longer match its text.
QFont annotationMessageFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(GXAIWizardAnnotationPanel::messageFontSize);
    return font;
}

void annotationLookOfButton(GXSolidButton* button)
{
    button->setBackgroundColor(QColor::fromRgbF(0.66f, 0.66f, 0.66f, 1.0f));
    button->setTextColor(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f));
    button->setCornerRadius(GXAIWizardAnnotationPanel::buttonCornerRadius);
    QFont font = button->font();
    font.setPointSizeF(12);
    button->setFont(font);
    button->setFixedHeight(kAnnotationButtonHeight);
}

// The title is set before sizeHint() is read, so the width follows the new text. A hint of 60
// gives the minimum of 84, a hint of 120 gives 120.
void annotationFitButton(GXSolidButton* button, const QString& title)
{
    button->setText(title);
    button->setFixedWidth(std::max(kAnnotationButtonMinWidth, button->sizeHint().width()));
}

} // namespace

GXAIWizardAnnotationPanel::GXAIWizardAnnotationPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("aiAnnotationPanel"));
    // A clear window: only the rounded content shows.
    setAttribute(Qt::WA_TranslucentBackground);
    // The panel appears without becoming the active window, so typing stays where it was.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(1.0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_contentView = new GXBackgroundView(this);
    m_contentView->setCornerRadius(contentCornerRadius);
    outer->addWidget(m_contentView);

    auto* layout = new QVBoxLayout(m_contentView);
    layout->setContentsMargins(18, 14, 14, 14);
    layout->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    m_messageField = new QTextEdit(m_contentView);
    m_messageField->setObjectName(QStringLiteral("aiAnnotationMessageTextField"));
    m_messageField->setReadOnly(true);
    m_messageField->setFrameShape(QFrame::NoFrame);
    m_messageField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_messageField->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_messageField->setFont(annotationMessageFont());
    m_messageField->document()->setDocumentMargin(0);
    // The field and its viewport paint no background of their own, so the rounded content view
    // shows through behind the text.
    m_messageField->viewport()->setAutoFillBackground(false);
    m_messageField->setAutoFillBackground(false);
    m_messageField->setFixedWidth(messageWidth);
    top->addWidget(m_messageField, 0, Qt::AlignTop);
    m_closeButton = new QToolButton(m_contentView);
    m_closeButton->setObjectName(QStringLiteral("aiAnnotationCloseButton"));
    m_closeButton->setText(QStringLiteral("\u00d7"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setToolTip(tr("Close"));
    connect(m_closeButton, &QToolButton::clicked, this, [this] { emit performCloseRequested(); });
    top->addWidget(m_closeButton, 0, Qt::AlignTop);
    layout->addLayout(top);

    auto* bottom = new QHBoxLayout;
    m_dontShowButton = new GXCheckBox(m_contentView);
    m_dontShowButton->setObjectName(QStringLiteral("aiAnnotationDontShowButton"));
    m_dontShowButton->setColorName(QStringLiteral("0x525252"));
    m_dontShowButton->setTitle(tr("Don't show this again"));
    bottom->addWidget(m_dontShowButton);
    bottom->addStretch(1);
    m_proceedButton = new GXSolidButton(tr("Cancel"), m_contentView);
    m_proceedButton->setObjectName(QStringLiteral("aiAnnotationProceedButton"));
    annotationLookOfButton(m_proceedButton);
    bottom->addWidget(m_proceedButton);
    m_helpButton = new GXSolidButton(tr("Close"), m_contentView);
    m_helpButton->setObjectName(QStringLiteral("aiAnnotationHelpButton"));
    annotationLookOfButton(m_helpButton);
    bottom->addWidget(m_helpButton);
    layout->addLayout(bottom);
    // The tags are read when the button is clicked, not when it is connected, so setMessage() and
    // setAboutNote() can change a button's meaning without connecting it again.
    connect(m_helpButton, &GXSolidButton::clicked, this, [this] { emit taggedButtonPressed(m_helpTag); });
    connect(m_proceedButton, &GXSolidButton::clicked, this, [this] { emit taggedButtonPressed(m_proceedTag); });

    reflectAppearance(false);

    // The panel steps aside while another application is in front.
    connect(qApp, &QApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // The flag is set only if the panel was visible. One that was already hidden stays hidden
        // when the application comes back.
        if (state != Qt::ApplicationActive && isVisible()) {
            m_hiddenWhileInactive = true;
            hide();
        } else if (state == Qt::ApplicationActive && m_hiddenWhileInactive) {
            m_hiddenWhileInactive = false;
            show();
        }
    });
}

void GXAIWizardAnnotationPanel::setMessage(const QString& title, const QString& message, const QString& recentStateKey)
{
    // New content drops a pending return: if the panel was hidden with the application, it now
    // stays hidden until show() is called.
    m_hiddenWhileInactive = false;
    m_dontShowButton->hide();
    // Title "A" and message "B" give "A", an empty line, "B". Both are filled in by one arg()
    // call, so a "%1" or "%2" inside the title is not taken for a placeholder.
    const QString text = title.isEmpty() ? message : QStringLiteral("%1\n\n%2").arg(title, message);
    // This key makes the panel a question with two answers: "Cancel" sends 1 and "Close" sends 2.
    // For other keys only the help button remains and it sends 1, so the receiver needs the key as
    // well as the tag to tell the answers apart.
    if (recentStateKey == RecentDontShowCancelGenerateState) {
        m_proceedButton->show();
        annotationFitButton(m_proceedButton, tr("Cancel"));
        m_proceedTag = 1;
        annotationFitButton(m_helpButton, tr("Close"));
        m_helpTag = 2;
    } else {
        m_proceedButton->hide();
        annotationFitButton(m_helpButton, recentStateKey.isEmpty() ? tr("Close") : tr("OK"));
        m_helpTag = 1;
    }
    m_recentStateKey = recentStateKey;
    m_messageField->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    fitMessageField(text);
}

void GXAIWizardAnnotationPanel::setAboutNote(bool dontShowStored)
{
    m_hiddenWhileInactive = false;
    m_dontShowButton->setChecked(dontShowStored);
    m_dontShowButton->show();
    m_messageField->setTextInteractionFlags(Qt::NoTextInteraction);
    annotationFitButton(m_helpButton, tr("Learn More"));
    // Tag 0 sets "Learn More" apart from the 1 and 2 that setMessage() gives out.
    m_helpTag = 0;
    m_proceedButton->hide();
    m_recentStateKey = DontShowAiAnnotationPanel;
    fitMessageField(tr("The AI result depends on your Glyphex design and text prompt"));
}

QString GXAIWizardAnnotationPanel::text() const
{
    return m_messageField->toPlainText();
}

void GXAIWizardAnnotationPanel::fitMessageField(const QString& text)
{
    // The field keeps its width and takes the text's height at that width,
    // plus a little room; a very long text scrolls inside it.
    const float height = ValueAdditions::heightForWidth(text, float(messageWidth), std::optional<QFont>(annotationMessageFont()));
    // Rounded up so that the last line is not cut off. A text 40.25 high gives 54.25 and so 55,
    // while one 500 high gives 514 and is held to 420 on the next line.
    const int fitted = int(std::ceil(double(height) + messageExtraHeight));
    m_messageField->setFixedHeight(std::min(fitted, messageMaxHeight));
    m_messageField->setPlainText(text);
    m_messageField->verticalScrollBar()->setValue(0);
    m_messageField->moveCursor(QTextCursor::Start);
    // Both layouts are worked out now, so the field's new height counts in the size hints read
    // below.
    layout()->activate();
    m_contentView->layout()->activate();
    adjustSize();
    // adjustSize() keeps a window within two thirds of the screen. This sets the full size hint
    // after it.
    resize(sizeHint());
}

void GXAIWizardAnnotationPanel::reflectAppearance(bool dark)
{
    m_contentView->setBackgroundColor(dark ? QColor::fromRgbF(0.24f, 0.24f, 0.24f, 1.0f)
                                           : QColor::fromRgbF(0.94f, 0.94f, 0.94f, 1.0f));
    // Starts from the field's present palette, so the roles not set here keep their colours.
    QPalette palette = m_messageField->palette();
    palette.setColor(QPalette::Text, dark ? QColor(0xe6, 0xe6, 0xe6) : QColor(0x52, 0x52, 0x52));
    palette.setColor(QPalette::Base, Qt::transparent);
    m_messageField->setPalette(palette);
    m_dontShowButton->setColorName(dark ? QStringLiteral("0xe6e6e6") : QStringLiteral("0x525252"));
    m_dontShowButton->setTitle(tr("Don't show this again"));
    m_contentView->update();
}
