#include "Sources/Window/Animation/GXRecorderAnnotationPanel.h"

#include "Platform/Foundation/ApplicationFolders.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXSolidButton.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

Q_LOGGING_CATEGORY(lcRecorderPanel, "glyphex.window.recorder")

constexpr int kPanelWidth = 300;
constexpr int kHelpButtonHeight = 30;
constexpr double kHelpButtonTitleSize = 12;

} // namespace

GXRecorderAnnotationPanel::GXRecorderAnnotationPanel(UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_urlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    // Only the rounded panel shows, over the canvas area it floats in. It
    // is no window of its own: a window's clear corners are clear only
    // where a compositing manager runs, and show black elsewhere.
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(tr("Create Animation"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_contentView = new GXBackgroundView(this);
    m_contentView->setBackgroundColor(QColor::fromRgbF(0.94, 0.94, 0.94, 1.0));
    m_contentView->setCornerRadius(contentCornerRadius);
    outer->addWidget(m_contentView);

    auto* layout = new QVBoxLayout(m_contentView);
    layout->setContentsMargins(18, 12, 18, 16);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(tr("Create Animation"), m_contentView);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setStyleSheet(QStringLiteral("color: #525252"));
    top->addWidget(title, 1);
    auto* close = new QToolButton(m_contentView);
    close->setObjectName(QStringLiteral("recorderAnnotationCloseButton"));
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    close->setToolTip(tr("Close"));
    connect(close, &QToolButton::clicked, this, [this, close] { recorderAnnotationPerformCloseButton(close); });
    top->addWidget(close);
    layout->addLayout(top);

    // The steps as the recorder takes them: + makes a key frame and
    // highlights it, and what is changed then goes into the highlighted
    // one. So the change comes after the +, never before it.
    auto* text = new QLabel(tr("1. Press + to start: the layers as they are become key frame 1.\n"
                               "2. Press + again to add the next key frame, then move, resize or restyle the "
                               "layers: the changes go into the highlighted key frame.\n"
                               "3. Repeat step 2 for each further step. Close the loop to end where you started, "
                               "then export the animation."),
                            m_contentView);
    text->setObjectName(QStringLiteral("recorderAnnotationText"));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: #525252"));
    layout->addWidget(text);

    m_dontShowButton = new GXCheckBox(m_contentView);
    m_dontShowButton->setColorName(QStringLiteral("0x525252"));
    m_dontShowButton->setTitle(tr("Don't show this again"));
    m_dontShowButton->setChecked(false);
    layout->addWidget(m_dontShowButton);

    m_helpButton = new GXSolidButton(tr("How to Make an Animation"), m_contentView);
    m_helpButton->setBackgroundColor(QColor::fromRgbF(0.66, 0.66, 0.66, 1.0));
    m_helpButton->setTextColor(Qt::white);
    m_helpButton->setCornerRadius(helpButtonCornerRadius);
    m_helpButton->setFixedHeight(kHelpButtonHeight);
    QFont buttonFont = m_helpButton->font();
    buttonFont.setPointSizeF(kHelpButtonTitleSize);
    m_helpButton->setFont(buttonFont);
    connect(m_helpButton, &GXSolidButton::clicked, this, [this] { recorderAnnotationHelpButton(m_helpButton); });
    layout->addWidget(m_helpButton);

    // The wrapped text decides the height at the panel's width.
    setFixedWidth(kPanelWidth);
    const int height = outer->totalHeightForWidth(kPanelWidth);
    setFixedHeight(height > 0 ? height : outer->totalSizeHint().height());

    // The note goes away while another application is in front.
    connect(qApp, &QApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            hide();
    });
}

QUrl GXRecorderAnnotationPanel::helpPageUrl()
{
    const QString path = ApplicationFolders::resourcePath(helpPage);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

void GXRecorderAnnotationPanel::recorderAnnotationHelpButton(QObject*)
{
    const QUrl url = helpPageUrl();
    if (url.isEmpty()) {
        qCWarning(lcRecorderPanel) << "The help page is missing from the resources:" << helpPage;
        return;
    }
    if (!m_urlOpener(url))
        qCWarning(lcRecorderPanel) << "Could not open the help page" << url.toString();
}

void GXRecorderAnnotationPanel::recorderAnnotationPerformCloseButton(QObject*)
{
    m_defaults.setBool(m_dontShowButton->isChecked(), HideAnimationAnnotationPanelObject);
    close();
}

void GXRecorderAnnotationPanel::closeEvent(QCloseEvent* event)
{
    // Shown, though its window may be going or gone already.
    if (!isHidden())
        m_defaults.setBool(m_dontShowButton->isChecked(), HideAnimationAnnotationPanelObject);
    QWidget::closeEvent(event);
}
