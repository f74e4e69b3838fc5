#pragma once

#include "Platform/Foundation/KeyValue.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class GXCheckBox;
class GXCircularSlider;
class GXColorWell;
class GXGroupControlView;
class GXPopUpButton;
class GXSharpImageView;
class GXStereoSlider;
class GXStyleController;
class QAbstractButton;
class QTableWidget;

// A pane of a pop-over: the view it shows and the window controller it
// works for. The effect panes are made by identifier (paneWithIdentifier);
// the controls a pane has are reachable by their outlet names, null when
// the pane has no such control.
class GXInspectorViewController : public QObject
{
    Q_OBJECT

public:
    // Takes the view over.
    explicit GXInspectorViewController(QWidget* contentView, QObject* parent = nullptr);
    ~GXInspectorViewController() override;

    // The identifiers paneWithIdentifier knows, in the table's order.
    static QStringList paneIdentifiers();
    // A new pane of that identifier, its controls bound to the selected
    // layers of the window controller; null (logged) for an identifier
    // without a pane or without a window controller.
    static GXInspectorViewController* paneWithIdentifier(const QString& identifier, QObject* windowController);

    QWidget* view() const { return m_view; }
    QString identifier() const { return m_identifier; }
    QObject* windowController() const { return m_windowController; }
    void setWindowController(QObject* controller) { m_windowController = controller; }

    // Enables the delete button exactly when the stroke table has a selected row.
    void updateControls();
    // Fills a stroke table with the rows of the style inspector's current
    // stroke list (its rows edit through the inspector).
    static void reloadStrokeTable(GXStyleController* style, QTableWidget* table);

    // Outlets (null when the pane has none).
    GXPopUpButton* glowBlendModePopUpButton = nullptr;
    GXPopUpButton* innerShadowBlendModePopUpButton = nullptr;
    GXPopUpButton* environmentBlendModePopUpButton = nullptr;
    GXStereoSlider* shadowSlider = nullptr;
    GXStereoSlider* innerShadowSlider = nullptr;
    GXCircularSlider* envAngleCircularSlider = nullptr;
    QTableWidget* strokeTableView = nullptr;
    QAbstractButton* addStrokeButton = nullptr;
    QAbstractButton* deleteStrokeButton = nullptr;
    GXSharpImageView* environmentTextureImageView = nullptr;
    GXSharpImageView* bumpMapImageView = nullptr;
    GXCheckBox* glowTintColorCheckBox = nullptr;
    GXGroupControlView* shadowBlurGroupControlView = nullptr;
    GXColorWell* shadowColorWell = nullptr;
    GXColorWell* glowColorWell = nullptr;
    GXColorWell* glowTintColorWell = nullptr;
    GXColorWell* innerShadowColorWell = nullptr;

    // The blend-mode menu titles of the glow and inner-shadow lists: the
    // first entry is the pane's own ("Use Layer's Blend Mode", "Normal"),
    // "Separator" an empty title (a separator row), every other name the
    // style inspector's display name without "Blend Mode".
    static QStringList effectBlendModeTitles(const QStringList& filterNames, const QString& defaultTitle);
    // The glow-tint check box's width under a language, or -1 to keep the laid-out one.
    static int glowTintCheckBoxWidthForLanguage(const QString& languageCode);

private:
    void setUpStrokeTable(GXStyleController* style);

    QPointer<QWidget> m_view;
    QPointer<QObject> m_windowController;
    QString m_identifier;
};

// The process-wide effects pop-over: one Qt::Popup window that hosts a
// pane next to the control that asked for it (an effect row's settings
// button, the effect buttons of the shadow, glow, inner-shadow and stroke
// sections). A second request from a control with the tag of the shown
// pop-over closes it. Main thread only.
class GXEffectsInspectorController : public QObject
{
    Q_OBJECT

public:
    // The pop-overs of the effect sections and of the 3D material's maps.
    static inline const QString shadowIdentifier = QStringLiteral("SHADOW_ID");
    static inline const QString glowIdentifier = QStringLiteral("GLOW_ID");
    static inline const QString innerShadowIdentifier = QStringLiteral("INNER_SHADOW_ID");
    static inline const QString strokeIdentifier = QStringLiteral("STROKE_ID");
    static inline const QString environmentIdentifier = QStringLiteral("ENVIRONMENT_ID");
    static inline const QString bumpMapIdentifier = QStringLiteral("BUMPMAP_ID");

    explicit GXEffectsInspectorController(QObject* parent = nullptr);
    ~GXEffectsInspectorController() override;

    // The application's controller, made on first use.
    static GXEffectsInspectorController* shared();

    // The pop-over window (made on first use).
    QWidget* popover();
    bool isShown() const;
    // The tag of the control the shown pop-over belongs to; -1 when none
    // is shown.
    int visibleTag() const { return isShown() ? m_visibleTag : -1; }
    // The pane shown (or last shown).
    GXInspectorViewController* contentViewController() const { return m_content; }

    // False while the pop-over is shown for a control of the sender's tag.
    bool shouldShowPopoverForSender(const QObject* sender) const;
    // Closes the pop-over when shouldShowPopoverForSender answers false;
    // otherwise hands the pane the window controller, makes it the
    // pop-over's content (the pop-over takes it over), sizes the pop-over to
    // its view and shows it next to the sender.
    void togglePopoverWithViewController(GXInspectorViewController* controller, QWidget* sender,
                                         QObject* windowController = nullptr);
    // Makes a fresh pane of that identifier for the window controller and
    // toggles it with the sender; an unknown identifier logs and shows
    // nothing (a second click of the sender's tag still closes).
    void showPopoverWithIdentifier(const QString& identifier, QWidget* sender, QObject* windowController = nullptr);
    // The number of layers whose stroke list the shown stroke pane observes.
    qsizetype strokeObservationCount() const { return qsizetype(m_strokeObservations.size()); }
    // Closes the shown pop-over once an edit in it has ended (the focus
    // leaves the pane); a field that refuses its text keeps it open.
    void close();
    // Ends the edit in the pop-over, if any: true when the focus has left it.
    bool endEditing();
    // A window controller that goes takes its pane along (its bindings
    // start from the controller).
    void windowControllerWillClose(QObject* windowController);

    // The size of the pop-over's content.
    QSize contentSize() const;
    void setContentSize(const QSize& size);

signals:
    void popoverDidClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showNextTo(QWidget* sender);
    // While a stroke pane is shown: every layer of its window's document is
    // observed, layers added or removed since included; ends with the pane.
    void startStrokeObservation();
    void stopStrokeObservation();
    void strokeListChanged(const QVariant& oldList, const QVariant& newList);

    std::vector<std::pair<QVariant, KeyValue::Observation>> m_strokeObservations;
    std::vector<std::shared_ptr<QVariant>> m_strokeEntries;
    QPointer<QObject> m_observedDocument;

    QPointer<QWidget> m_popover;
    QPointer<GXInspectorViewController> m_content;
    int m_visibleTag = -1;
};
