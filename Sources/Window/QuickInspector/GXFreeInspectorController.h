#pragma once

#include "Platform/Foundation/KeyPathController.h"
#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QVariantMap>

class Binding;
class GX3Document;
class GXBackgroundView;
class GXCheckBox;
class GXCircularSlider;
class GXColorWell;
class GXGeneralWindowController;
class GXGroupControlView;
class GXSlider;
class GXStereoSlider;
class GXTextField;
class GXTextInspectorController;
class GXUITextField;
class QAbstractButton;
class QButtonGroup;
class QScrollArea;
class QWidget;

// The colour panel's mode cells: adjustment (tag 0) and a solid colour
// (tag 1), one always chosen. "selectedTag" is the bound property; a click
// announces it.
class GXFreeInspectorColorMatrix : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int selectedTag READ selectedTag WRITE setSelectedTag NOTIFY selectedTagChanged)
public:
    explicit GXFreeInspectorColorMatrix(QWidget* parent = nullptr);
    QAbstractButton* cellWithTag(int tag) const;
    int selectedTag() const;
    // Any tag but 0 chooses the solid colour.
    void setSelectedTag(int tag);

signals:
    void selectedTagChanged(int tag);

private:
    QButtonGroup* m_cells = nullptr;
};

// The selected layers of the window the quick inspector serves, as its
// controls see them. Every control of the inspector is bound to this one
// object with a "selectedLayersController.selection…" path: reads and writes
// go through the window's selected-layers controller, as a binding to the
// window itself would, but the selection and its values are watched once
// for the whole inspector instead of once per control over every selected
// layer. The controls hear of a change in one go: after a write through any
// of them, when the selection or the document's layers change, and when
// the document asks its views to refresh (every undoable edit, undo and redo
// among them). While the pop-over is closed the news is only noted; showing
// it reads everything again.
class GXFreeInspectorSelection : public QObject, public KeyPathController, public KeyValueContainer
{
    Q_OBJECT
public:
    static inline const QString rootKey = QStringLiteral("selectedLayersController");

    explicit GXFreeInspectorSelection(QObject* parent = nullptr);
    ~GXFreeInspectorSelection() override;

    GXGeneralWindowController* windowController() const { return m_windowController; }
    void setWindowController(GXGeneralWindowController* window);

    // Whether changes reach the controls as they happen (while shown).
    // Made live, the controls read their values again when anything may
    // have changed since they last did.
    bool isLive() const { return m_live; }
    void setLive(bool live);
    // The controls read their values again.
    void refresh();
    // The controls have just read their values (bound anew).
    void controlsDidRead();

    // Paths below "selectedLayersController." ("self." in front is allowed);
    // anything else is not applicable and is not written.
    Answer answerForKeyPath(const QString& keyPath) const override;
    Status setAnswerValueForKeyPath(const QVariant& value, const QString& keyPath) override;

    // How the bindings' own watch reaches this object: the root key holds
    // no value of its own and changes whenever the selection's values may
    // have.
    QVariant valueForContainerKey(const QString& key) const override;
    void setValueForContainerKey(const QString& key, const QVariant& value) override;
    QMetaObject::Connection observeContainerKey(const QString& key, QObject* context,
                                                std::function<void()> changed) override;

signals:
    void selectionValuesChanged();

private:
    void valuesMayHaveChanged();
    // Follows the edits, undo and redo of the window's current document.
    void watchDocument();

    QPointer<GXGeneralWindowController> m_windowController;
    QPointer<GX3Document> m_document;
    QList<QMetaObject::Connection> m_connections;
    QList<QMetaObject::Connection> m_documentConnections;
    NotificationCenter::Observer m_validateObserver;
    bool m_live = false;
    bool m_stale = false;
};

// The quick inspector: one process-wide pop-over that shows, next to a
// rectangle in a view, a stack of small sub-panels chosen by identifier
// strings ("TEXT", "TRANSFORM", "EFFECTS_2D", "DISTORTION" …), for the
// document window that asked for it last. The sub-panels' controls are
// bound to that window's selected layers ("selectedLayersController.
// selection…"), so each edit changes every selected layer with undo. The
// document window shows its colourise panel through it.
class GXFreeInspectorController : public QObject
{
    Q_OBJECT
public:
    // Rectangle edges, as the callers name them: 2 the right side, 3 the
    // top side (the side of the larger y in document coordinates).
    static constexpr int kEdgeMaxX = 2;
    static constexpr int kEdgeMaxY = 3;
    static constexpr int kContentWidth = 227;
    // Reset button tags.
    static constexpr int kResetColorTag = 100;
    static constexpr int kResetColor3DTag = 200;
    // Factors closer to 0 than this are 0; colour values this close to the
    // middle of their slider snap to it.
    static constexpr double kTransformDeadZone = 0.025;
    static constexpr double kColorSnap = 0.035;
    static inline const QString vibrantLightAppearanceName = QStringLiteral("NSAppearanceNameVibrantLight");

    // The shared controller, re-targeted to the window.
    static GXFreeInspectorController* sharedInspectorControllerForWindowController(GXGeneralWindowController* window);
    static GXFreeInspectorController* sharedInspectorController();

    GXGeneralWindowController* windowController() const { return m_windowController; }
    // Re-targets the inspector: the controls are bound to the window's
    // selection. The same window again changes nothing; null unbinds.
    void setWindowController(GXGeneralWindowController* window);

    // Clears the stack, stacks the sub-panels of the identifiers (the first
    // on top; unknown identifiers are skipped) and shows the pop-over next
    // to `rect` (in `sender`'s coordinates) on the preferred edge. A list
    // without a known identifier shows nothing.
    void showRelativeToRect(const QRect& rect, const QStringList& identifiers, QWidget* sender,
                            int preferredEdge = kEdgeMaxX);
    // Shows the text sub-panel alone; the identifiers change nothing.
    void showTextInspectorWithIdentifiers(const QStringList& identifiers, const QRect& rect, QWidget* sender);
    // Shows one given view (its own size for an empty `size`).
    void showRelativeToRect(const QRect& rect, QWidget* contentView, const QSize& size, QWidget* sender);
    void close(QObject* sender = nullptr);
    bool isVisible() const;
    // Whether the pop-over shows an effect's settings view instead of
    // sub-panels; every show by identifiers clears it.
    bool isSettingsVisible() const { return m_settingsVisible; }
    void setSettingsVisible(bool visible) { m_settingsVisible = visible; }
    qint8 colorizeColorMode() const { return m_colorizeColorMode; }
    void setColorizeColorMode(qint8 mode) { m_colorizeColorMode = mode; }

    // The pop-over's look, vibrant dark or vibrant light: it follows the
    // application's appearance at every show, and while shown when the
    // appearance changes.
    QString popoverAppearance() const { return m_popoverAppearance; }

    QFrame* inspectorPopover() const { return m_popover; }
    QScrollArea* inspectorScrollView() const { return m_scrollView; }
    QWidget* inspectorContainerView() const { return m_container; }
    // The sub-panel of an identifier (null for an unknown one; the
    // distortion panel only while shown).
    QWidget* panelForIdentifier(const QString& identifier) const;
    QWidget* colorView() const { return panelForIdentifier(QStringLiteral("COLOR")); }
    QWidget* colorizeView() const { return panelForIdentifier(QStringLiteral("COLORIZE")); }
    QWidget* distortionView() const { return m_distortionView; }
    // The text sub-panel's own text inspector; its changes reach the served
    // window.
    GXTextInspectorController* textSourceController() const { return m_textSourceController; }
    // Reloads the text panel for the served window.
    void updateControls();
    // The panels of the last show, from the top down.
    QList<QWidget*> shownPanels() const;

    GXSlider* colorHueSlider() const { return m_colorHueSlider; }
    GXSlider* colorSaturationSlider() const { return m_colorSaturationSlider; }
    GXSlider* colorBrightnessSlider() const { return m_colorBrightnessSlider; }
    GXCheckBox* colorizeCheckBox() const { return m_colorizeCheckBox; }
    GXFreeInspectorColorMatrix* colorMatrix() const { return m_colorMatrix; }
    GXTextField* colorHueTextField() const { return m_colorHueTextField; }
    GXTextField* colorSaturationTextField() const { return m_colorSaturationTextField; }
    GXTextField* colorBrightnessTextField() const { return m_colorBrightnessTextField; }
    GXColorWell* solidColorWell() const { return m_solidColorWell; }
    GXSlider* color3DHueSlider() const { return m_color3DHueSlider; }
    GXSlider* color3DSaturationSlider() const { return m_color3DSaturationSlider; }
    GXSlider* color3DBrightnessSlider() const { return m_color3DBrightnessSlider; }
    GXCheckBox* colorize3DCheckBox() const { return m_colorize3DCheckBox; }
    GXSlider* colorizeHueSlider() const { return m_colorizeHueSlider; }
    GXSlider* colorizeSaturationSlider() const { return m_colorizeSaturationSlider; }
    GXSlider* colorizeBrightnessSlider() const { return m_colorizeBrightnessSlider; }
    GXSlider* transformFactor1Slider() const { return m_transformFactor1Slider; }
    GXSlider* transformFactor2Slider() const { return m_transformFactor2Slider; }
    GXCheckBox* effects2DShadowButton() const { return m_effects2DShadowButton; }
    GXCheckBox* effects2DGlowButton() const { return m_effects2DGlowButton; }
    GXCheckBox* effects2DInnerShadowButton() const { return m_effects2DInnerShadowButton; }
    GXCheckBox* effects3DShadowButton() const { return m_effects3DShadowButton; }
    GXCheckBox* effects3DGlowButton() const { return m_effects3DGlowButton; }
    GXCheckBox* effects3DFocusBlurButton() const { return m_effects3DFocusBlurButton; }
    GXColorWell* effects3DShadowColorWell() const { return m_effects3DShadowColorWell; }
    GXCheckBox* texture2DCPhotoEffectCheckBox() const { return m_texture2DCPhotoEffectCheckBox; }
    GXSlider* texture2DScaleSlider() const { return m_texture2DScaleSlider; }
    GXCheckBox* mask2DButton() const { return m_mask2DButton; }
    GXSlider* mask2DScaleSlider() const { return m_mask2DScaleSlider; }
    GXCheckBox* mask3DButton() const { return m_mask3DButton; }
    GXSlider* mask3DScaleSlider() const { return m_mask3DScaleSlider; }
    GXSlider* geometry3DChamferSlider() const { return m_geometry3DChamferSlider; }
    GXSlider* sprayNumberOfPassesSlider() const { return m_sprayNumberOfPassesSlider; }
    GXSlider* sprayCellSizeSlider() const { return m_sprayCellSizeSlider; }
    GXCircularSlider* lightingAngleSlider() const { return m_lightingAngleSlider; }
    // The text panel's spacing rows: the kerning caption and the groups of
    // the line-spacing and kerning field and stepper.
    GXUITextField* textKerningLabelTextField() const { return m_textKerningLabelTextField; }
    GXGroupControlView* lineSpacingControlsGroupView() const { return m_lineSpacingControlsGroupView; }
    GXGroupControlView* kerningControlsGroupView() const { return m_kerningControlsGroupView; }
    // The bindings the controls hold now, all of them to selection().
    QList<Binding*> bindings() const;
    // What the controls are bound to: the served window's selection.
    GXFreeInspectorSelection* selection() const { return m_selection; }

    // Ties the colourise sliders to the document's colourise values, in
    // place of any earlier document: moving a slider sets the value with
    // undo (a drag is one step), and the sliders follow the document's
    // refreshes (undo and redo among them). Null unties them.
    void bindColorizeSliders(GX3Document* document);
    GX3Document* colorizeDocument() const { return m_colorizeDocument; }

    // ---- Control actions
    // A transform factor slider moved: the factor is set on the selected
    // layers (0 inside the dead zone) as one undo step that redraws.
    void transformControls(GXSlider* sender);
    // The factor sliders show the current layer's factors.
    void updateTransformControls();
    // A colour slider moved: a value close to its middle snaps to it.
    void colorControls(GXSlider* sender);
    // Enables the adjustment controls or the solid colour well.
    void updateColorControls();
    // Resets the colour (100), 3D colour (200) or colourise (other) values.
    void resetButton(int tag);
    // The language adjustments of the controls for a language code ("de",
    // "fr" …); binding the controls applies the application's language.
    void localizeControlsForLanguage(const QString& languageCode);

    // ---- Settings of distortion effects
    // Whether an input of a distortion effect gets a control.
    static bool isPublicDistortionEffectContextInputKey(const QString& key, const QVariantMap* attributes);
    static double contextSettingsViewHeightForInputKeys(const QStringList& keys, const QVariantMap& attributes);
    // The settings view of one effect, addressed by its id (a plain
    // identifier) or "firstObject"; null when no key is public or the
    // address is not acceptable.
    GXBackgroundView* contextSettingsViewForInputKeys(const QStringList& keys, const QVariantMap& attributes,
                                                      const QString& identifier);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GXFreeInspectorController();
    void buildPopover();
    void buildPanels();
    void bindControls();
    void unbindControls();
    void localizeControls();
    void bindTo(QObject* control, const QByteArray& property, const QString& keyPath,
                const QString& transformer = QString());
    QWidget* makeDistortionPanel();
    void placePopover(const QRect& rect, QWidget* sender, int preferredEdge);
    void readColorizeValues();
    void takeCurrentAppearance();
    void applyPopoverAppearance(const QString& appearanceName);

    QPointer<GXGeneralWindowController> m_windowController;
    bool m_settingsVisible = false;
    qint8 m_colorizeColorMode = 0;

    QString m_popoverAppearance;
    QFrame* m_popover = nullptr;
    QScrollArea* m_scrollView = nullptr;
    QWidget* m_container = nullptr;
    QHash<QString, GXBackgroundView*> m_panels;
    QList<QPointer<QWidget>> m_shownPanels;
    QPointer<QWidget> m_distortionView;
    QPointer<QWidget> m_singleView;
    QList<QPointer<Binding>> m_bindings;
    GXFreeInspectorSelection* m_selection = nullptr;
    QMetaObject::Connection m_windowGone;
    GXTextInspectorController* m_textSourceController = nullptr;
    NotificationCenter::Observer m_textSourceObserver;

    GXFreeInspectorColorMatrix* m_colorMatrix = nullptr;
    GXTextField* m_colorHueTextField = nullptr;
    GXTextField* m_colorSaturationTextField = nullptr;
    GXTextField* m_colorBrightnessTextField = nullptr;
    GXSlider* m_colorHueSlider = nullptr;
    GXSlider* m_colorSaturationSlider = nullptr;
    GXSlider* m_colorBrightnessSlider = nullptr;
    GXCheckBox* m_colorizeCheckBox = nullptr;
    GXColorWell* m_solidColorWell = nullptr;
    GXSlider* m_color3DHueSlider = nullptr;
    GXSlider* m_color3DSaturationSlider = nullptr;
    GXSlider* m_color3DBrightnessSlider = nullptr;
    GXCheckBox* m_colorize3DCheckBox = nullptr;
    GXSlider* m_colorizeHueSlider = nullptr;
    GXSlider* m_colorizeSaturationSlider = nullptr;
    GXSlider* m_colorizeBrightnessSlider = nullptr;
    GXSlider* m_transformFactor1Slider = nullptr;
    GXSlider* m_transformFactor2Slider = nullptr;
    GXCheckBox* m_effects2DShadowButton = nullptr;
    GXCheckBox* m_effects2DGlowButton = nullptr;
    GXCheckBox* m_effects2DInnerShadowButton = nullptr;
    GXCheckBox* m_effects3DShadowButton = nullptr;
    GXCheckBox* m_effects3DGlowButton = nullptr;
    GXCheckBox* m_effects3DFocusBlurButton = nullptr;
    GXColorWell* m_effects3DShadowColorWell = nullptr;
    GXCircularSlider* m_gradientAngleSlider = nullptr;
    GXStereoSlider* m_gradientCenterSlider = nullptr;
    GXGroupControlView* m_shadingDepthGroupControlView = nullptr;
    GXGroupControlView* m_shadingLightGroupControlView = nullptr;
    GXCheckBox* m_texture2DCPhotoEffectCheckBox = nullptr;
    GXSlider* m_texture2DScaleSlider = nullptr;
    GXCircularSlider* m_texture2DAngleSlider = nullptr;
    GXStereoSlider* m_texture2DCenterSlider = nullptr;
    GXSlider* m_texture3DScaleSlider = nullptr;
    GXSlider* m_texture3DBumpScaleSlider = nullptr;
    GXCircularSlider* m_texture3DAngleSlider = nullptr;
    GXStereoSlider* m_texture3DCenterSlider = nullptr;
    GXCheckBox* m_mask2DButton = nullptr;
    GXSlider* m_mask2DScaleSlider = nullptr;
    GXCircularSlider* m_mask2DAngleSlider = nullptr;
    GXStereoSlider* m_mask2DCenterSlider = nullptr;
    GXCheckBox* m_mask3DButton = nullptr;
    GXSlider* m_mask3DScaleSlider = nullptr;
    GXCircularSlider* m_mask3DAngleSlider = nullptr;
    GXStereoSlider* m_mask3DCenterSlider = nullptr;
    GXSlider* m_geometry3DChamferSlider = nullptr;
    GXSlider* m_geometry3DThicknessSlider = nullptr;
    GXSlider* m_geometry3DDepthSlider = nullptr;
    GXSlider* m_geometry3DPerspectiveSlider = nullptr;
    GXSlider* m_sprayNumberOfPassesSlider = nullptr;
    GXSlider* m_sprayCellSizeSlider = nullptr;
    GXCircularSlider* m_lightingAngleSlider = nullptr;
    GXUITextField* m_textKerningLabelTextField = nullptr;
    GXGroupControlView* m_lineSpacingControlsGroupView = nullptr;
    GXGroupControlView* m_kerningControlsGroupView = nullptr;

    QPointer<GX3Document> m_colorizeDocument;
    QList<QMetaObject::Connection> m_colorizeConnections;
    NotificationCenter::Observer m_colorizeObserver;
    bool m_colorizeGesture = false;
    bool m_transformGesture = false;
};
