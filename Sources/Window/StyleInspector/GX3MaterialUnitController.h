#pragma once

#include "Sources/Controls/GX3SourceMatrix.h"
#include "Sources/Window/Document/GXWindowController.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

class GX3Layer;
class GX3LightingUnitController;
class GX3MaterialUnit3D;
class GXCircularSlider;
class GXColorWell;
class GXGradientWell;
class GXInspectorSections;
class GXMaskCatalogController;
class GXPopUpButton;
class GXSharpButton;
class GXSharpImageView;
class GXSlider;
class GXStereoSlider;
class GXGroupControlView;
class GXTextField;
class QAbstractButton;
class QLabel;
class QWidget;

// The 3D material pane of a document window: the MATERIALS section (the
// material's maps, colours, parameter, gradient and lights, and the template
// browser the section's "Preset" button opens), the EFFECTS-3D section (wall
// shadow, glow, focus blur), the MASK-3D section (the 3D mask's picture by
// category and its placement) and the GEOMETRY section (chamfer, thickness,
// angle, bend). Controls are bound to "selectedLayersController.selection…"
// of the window controller; templates are applied through the same root
// with undo. Main thread only.
class GX3MaterialUnitController : public QObject, public GX3SourceMatrixDelegate
{
    Q_OBJECT
    Q_PROPERTY(QObject* windowController READ windowControllerObject CONSTANT)

public:
    static inline const QString RecentMaterialsBrowserRepresentationMode =
        QStringLiteral("RecentMaterialsBrowserRepresentationMode");
    static inline const QString RecentMaterialTemplate = QStringLiteral("RecentMaterialTemplate");
    static inline const QString RecentMaterialCategoryTitle = QStringLiteral("RecentMaterialCategoryTitle");

    explicit GX3MaterialUnitController(GXWindowController* windowController);
    // The window's material pane, when it is this one.
    static GX3MaterialUnitController* of(const GXWindowController* window);
    ~GX3MaterialUnitController() override;

    QObject* windowControllerObject() const;
    // Hands the four section panes to the window's sections, with this
    // controller as the target of the MATERIALS and MASK-3D headers.
    void installInSections(GXInspectorSections& sections);

    QWidget* materialView() const { return m_materialView; }
    QWidget* effects3DView() const { return m_effects3DView; }
    QWidget* mask3DView() const { return m_mask3DView; }
    QWidget* geometryView() const { return m_geometryView; }
    GX3LightingUnitController* lightUnitController() const { return m_lightUnitController; }

    // ---- Templates ----
    void loadMaterials();
    void selectMaterialCategory(const QString& category);
    void loadMatrix();
    void changeMaterialAction(GX3SourceMatrix* matrix) override;
    // Applies a template to the selected layers as one undo step
    // "Change Material Preset"; an unreadable template changes nothing.
    bool setMaterialTemplate(const QString& templatePath);
    QString getSelectedMaterialTemplate() const;
    QString getSelectedMaterialName() const;
    void addMaterialButton();
    // Copies the current material into a new custom template (named after
    // the current one, made unique) and applies it.
    bool addMaterialTemplate();
    // Saves the first selected layer's material, with the edits since its
    // template was loaded, into the template of the shown category; a
    // library category gets a new custom template instead.
    Q_INVOKABLE void saveMaterialTemplate();
    // Moves the current custom template to the desktop's trash.
    void deleteMaterialButton();
    // Renames a custom template; refused titles and failed saves change nothing.
    bool setTitleForTemplateAtPath(const QString& title, const QString& templatePath);
    void toggleBrowserViewRepresentationMode();
    void toggleMaterialsBrowserPanel(QWidget* sender);
    Q_INVOKABLE void popUpImageViewAction(QObject* sender);
    bool isMaterialsBrowserShown() const;

    QStringList materials() const { return m_materials; }
    QHash<QString, QStringList> materialsTemplates() const { return m_materialsTemplates; }
    QStringList shownTemplates() const { return m_templates; }
    GX3SourceMatrix* sourceMatrix() const { return m_sourceMatrix; }
    GXPopUpButton* materialCategoryPopUpButton() const { return m_categoryPopUp; }
    QAbstractButton* editButton() const { return m_editButton; }
    QAbstractButton* deleteTemplateButton() const { return m_deleteTemplateButton; }
    // Whether a title may become a template's file name: a plain name,
    // without separators, "..", control characters or a leading ".".
    static bool isPlainTemplateTitle(const QString& title);

    // ---- Maps and refresh ----
    // Applies a map choice (selectedTextureName with isEnvTexture, isBumpMap,
    // isMask, isMask3D, textureSolidColor or isReflectionMap), then refreshes.
    void changeTextureWithDict(const QVariantMap& dict);
    void changeMaterialParameter();
    void lightNodeAngleCircularSlider();
    void gradientWell(QWidget* sender);
    // Brings every control in line with the first selected 3D layer.
    void updateControls();
    void reflectEffectiveAppearance();
    void initChamferShapePopUpButton();
    void deactivateColor();
    // Under Spanish, French and German the blend-mode titles fit their
    // text and the transform caption is set smaller; other languages keep
    // the layout.
    void relayoutForLanguage(const QString& languageCode);
    QLabel* blendModeTitleTextField() const { return m_blendModeTitleTextField; }
    QLabel* gradientBlendModeTitleTextField() const { return m_gradientBlendModeTitleTextField; }
    QLabel* transform3DLabelTextField() const { return m_transform3DLabelTextField; }
    GXPopUpButton* blendModePopUpButton() const { return m_blendModePopUpButton; }
    GXPopUpButton* gradientBlendModePopUpButton() const { return m_gradientBlendModePopUpButton; }
    GXPopUpButton* chamferShapePopUpButton() const { return m_chamferShapePopUpButton; }
    GXSharpImageView* textureImageView() const { return m_textureImageView; }
    // The envelope well of the GEOMETRY pane.
    GXSharpImageView* transformImageView() const { return m_transformImageView; }
    GXSlider* materialParameterSlider() const { return m_materialParameterSlider; }
    GXGradientWell* gradientWellControl() const { return m_gradientWell; }
    // The ambient, diffuse and specular wells.
    QList<GXColorWell*> colorWells() const { return m_colorWells; }
    // The layer's opacity as a percentage.
    GXTextField* opacityTextField() const { return m_opacityTextField; }
    // The wall shadow's position (EFFECTS-3D).
    GXStereoSlider* shadowPositionSlider() const { return m_shadowPositionSlider; }
    // The 3D mask's X and Y offset and rotation fields (MASK-3D).
    GXGroupControlView* maskPositionGroupControlView() const { return m_maskPositionGroupControlView; }
    QList<GXTextField*> maskPositionFields() const { return m_maskPositionFields; }

    // ---- 3D mask ----
    // Fills the MASK-3D category pop-up (when `force` or still empty) and
    // shows its first category; sent when the section opens.
    Q_INVOKABLE void fillMask3DPopupMenu(bool force);
    // The section header's switch: the browser follows the layer's mask.
    Q_INVOKABLE void toggleMask3D(QObject* sender);
    GXMaskCatalogController* mask3DCatalog() const { return m_mask3DCatalog; }
    // A mask reference of a map choice: a relative name that stays inside
    // the textures folder or the container's resources; anything else is refused.
    static bool isAcceptableMaskReference(const QString& reference);

private:
    void buildMaterialView();
    void buildTemplateBrowser();
    void buildEffects3DView();
    void buildMask3DView();
    void buildGeometryView();
    void bindControl(QObject* control, const QByteArray& property, const QString& path,
                     const QString& transformer = QString());
    void fillBlendModePopUps();
    QList<GX3Layer*> selectedLayers() const;
    GX3Layer* firstSelectedLayer() const;
    QString templateFolderForCategory(const QString& category) const;
    void writeThroughWindow(const QString& path, const QVariant& value);

    QPointer<GXWindowController> m_windowController;
    GX3LightingUnitController* m_lightUnitController = nullptr;
    QPointer<QWidget> m_materialView;
    QPointer<QWidget> m_effects3DView;
    QPointer<QWidget> m_mask3DView;
    QPointer<QWidget> m_geometryView;
    QPointer<QWidget> m_materialsPopover;

    QStringList m_materials;
    QHash<QString, QStringList> m_materialsTemplates;
    QStringList m_templates;
    GX3SourceMatrix* m_sourceMatrix = nullptr;
    GXPopUpButton* m_categoryPopUp = nullptr;
    QAbstractButton* m_editButton = nullptr;
    QAbstractButton* m_addTemplateButton = nullptr;
    QAbstractButton* m_deleteTemplateButton = nullptr;
    QAbstractButton* m_toggleRepresentationButton = nullptr;

    GXSharpImageView* m_textureImageView = nullptr;
    GXSharpImageView* m_envTextureImageView = nullptr;
    GXSlider* m_materialParameterSlider = nullptr;
    GXCircularSlider* m_lightNodeAngleCircularSlider = nullptr;
    GXPopUpButton* m_blendModePopUpButton = nullptr;
    GXPopUpButton* m_gradientBlendModePopUpButton = nullptr;
    GXPopUpButton* m_chamferShapePopUpButton = nullptr;
    GXSharpImageView* m_transformImageView = nullptr;
    QAbstractButton* m_flipXButton = nullptr;
    QAbstractButton* m_flipYButton = nullptr;
    GXGradientWell* m_gradientWell = nullptr;
    QAbstractButton* m_chooseNormalMapButton = nullptr;
    QList<GXColorWell*> m_colorWells;
    GXTextField* m_opacityTextField = nullptr;
    GXStereoSlider* m_shadowPositionSlider = nullptr;
    GXGroupControlView* m_maskPositionGroupControlView = nullptr;
    QList<GXTextField*> m_maskPositionFields;
    QLabel* m_blendModeTitleTextField = nullptr;
    QLabel* m_gradientBlendModeTitleTextField = nullptr;
    QLabel* m_transform3DLabelTextField = nullptr;

    GXMaskCatalogController* m_mask3DCatalog = nullptr;
    bool m_refreshing = false;
};
