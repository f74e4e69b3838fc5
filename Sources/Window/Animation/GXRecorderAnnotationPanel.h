#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class GXBackgroundView;
class GXCheckBox;
class GXSolidButton;
class UserDefaults;

// The small note that explains the recorder strip when it opens: a rounded
// light panel floating over the canvas area of the document window, like
// the strip, with a "don't show again" check box, a help button that opens
// the page we ship on making an animation, and a close button. However it
// is closed while shown, it remembers the check box under
// "HideAnimationAnnotationPanelObject".
class GXRecorderAnnotationPanel : public QWidget
{
    Q_OBJECT
public:
    static inline const QString HideAnimationAnnotationPanelObject =
        QStringLiteral("HideAnimationAnnotationPanelObject");
    static constexpr double contentCornerRadius = 16.0;
    static constexpr double helpButtonCornerRadius = 26.0;
    // The help page, inside the application's resources.
    static inline const QString helpPage = QStringLiteral("Help/animation_create.html");

    GXRecorderAnnotationPanel(UserDefaults& defaults, QWidget* parent);

    GXBackgroundView* contentView() const { return m_contentView; }
    GXCheckBox* recorderAnnotationDontShowButton() const { return m_dontShowButton; }
    GXSolidButton* recorderAnnotationHelpButton() const { return m_helpButton; }

    // The help page's file address; empty when the resources lack it.
    static QUrl helpPageUrl();
    // How an address is opened (the desktop's handler unless replaced).
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_urlOpener = std::move(opener); }

    // Opens the help page.
    void recorderAnnotationHelpButton(QObject* sender);
    // Remembers the check box and closes the panel.
    void recorderAnnotationPerformCloseButton(QObject* sender);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    UserDefaults& m_defaults;
    GXBackgroundView* m_contentView = nullptr;
    GXCheckBox* m_dontShowButton = nullptr;
    GXSolidButton* m_helpButton = nullptr;
    std::function<bool(const QUrl&)> m_urlOpener;
};
