#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class GXColorWell;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

// The preferences window, one per process: the pasteboard's margin,
// resolution and format, processor-only rendering, the canvas background (a
// plain colour or a chequerboard), the glass overlay, automatic update checks
// and the appearance. Every change is stored at once (GXPreferencesController
// and the settings keys below) and announced:
//   "GXValidateViewFromPrefs" (no sender) for the background, its colour,
//     processor-only rendering and the glass overlay: document windows redraw;
//   "GXChangeAppearanceFromPrefNotification" (the window as sender) for the
//     appearance: the application changes its appearance at once, while
//     runningAppearanceTag() keeps the value read at launch until the next one.
class GXPreferencesWindowController : public QDialog
{
    Q_OBJECT

public:
    static inline const QString validateViewNotification = QStringLiteral("GXValidateViewFromPrefs");
    static inline const QString changeAppearanceNotification =
        QStringLiteral("GXChangeAppearanceFromPrefNotification");
    static inline const QString appearanceKey = QStringLiteral("GXAppearance");
    static inline const QString glassOverlayKey = QStringLiteral("GXSharpViewGlassOverlay");
    static inline const QString backgroundColorKey = QStringLiteral("GXBackgroundColor");
    static inline const QString helpPage = QStringLiteral("Help/ui_preferences.html");
    static constexpr int kMaxMargin = 100;

    // The automatic-update switch reaches the application's update checks
    // through these; without them the box reads as on and changing it does
    // nothing.
    struct UpdateChecks
    {
        std::function<bool()> automaticallyChecks;
        std::function<void(bool)> setAutomaticallyChecks;
    };

    // The one window, made on the first request and deleted when the
    // application quits.
    static GXPreferencesWindowController* sharedPreferences();

    void setUpdateChecks(UpdateChecks checks);
    // Replaces the desktop's opening of the help page (tests).
    void setURLOpener(std::function<bool(const QUrl&)> opener) { m_urlOpener = std::move(opener); }

    // Shows the window in front with the stored values.
    void showDialog();
    // Puts the stored values into the controls.
    void updateControls();
    // What every control does when the user changes it.
    void changePref(QObject* sender);
    // The appearance chosen in the pop-up now: 0 system, 1 dark, 2 light.
    int appearanceTag() const;
    // The appearance in force for this run, read once at launch.
    qint64 runningAppearanceTag() const { return m_runningAppearanceTag; }
    // Opens the window's local help page; false when it is missing.
    bool help();
    static QUrl helpPageUrl();

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool checks);

    // The controls, for tests and the running application's tools.
    QSlider* marginSlider() const { return m_marginSlider; }
    QLineEdit* marginTextField() const { return m_marginTextField; }
    QLineEdit* resolutionTextField() const { return m_resolutionTextField; }
    QComboBox* formatPBoard() const { return m_formatPBoard; }
    QCheckBox* onlyCPUButton() const { return m_onlyCPUButton; }
    QRadioButton* plainColorButton() const { return m_plainColorButton; }
    QRadioButton* chequerboardButton() const { return m_chequerboardButton; }
    QCheckBox* glassOverlayButton() const { return m_blurGlassOverlayButton; }
    GXColorWell* backgroundColorWell() const { return m_backgroundColorWell; }
    QCheckBox* autoCheckUpdatesButton() const { return m_autoCheckUpdatesButton; }
    QComboBox* appearancePopUpButton() const { return m_appearancePopUpButton; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit GXPreferencesWindowController(QWidget* parent = nullptr);
    void buildControls();
    void selectBackground(const QString& background);
    QString selectedBackground() const;

    QSlider* m_marginSlider = nullptr;
    QLineEdit* m_marginTextField = nullptr;
    QLineEdit* m_resolutionTextField = nullptr;
    QComboBox* m_formatPBoard = nullptr;
    QCheckBox* m_onlyCPUButton = nullptr;
    QButtonGroup* m_backgroundMatrix = nullptr;
    QRadioButton* m_plainColorButton = nullptr;
    QRadioButton* m_chequerboardButton = nullptr;
    QCheckBox* m_blurGlassOverlayButton = nullptr;
    GXColorWell* m_backgroundColorWell = nullptr;
    QCheckBox* m_autoCheckUpdatesButton = nullptr;
    QLabel* m_appearanceTextField = nullptr;
    QComboBox* m_appearancePopUpButton = nullptr;
    qint64 m_runningAppearanceTag = 0;
    UpdateChecks m_updateChecks;
    std::function<bool(const QUrl&)> m_urlOpener;
    // Values put into the controls are no changes of the user's.
    bool m_updating = false;
};
