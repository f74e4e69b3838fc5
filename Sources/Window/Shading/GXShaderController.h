#pragma once

#include <QObject>
#include <QPointer>
#include <QImage>
#include <QStringList>

class GXCircularSlider;
class GXGroupControlView;
class GXSlider;
class QAbstractButton;
class QLabel;
class QComboBox;
class QListWidget;
class GXStyleController;
class QWidget;

// The shading-fill page of the style inspector: the ball browser (a
// category pop-up and a grid of the balls' stored miniatures), the ball
// shape pop-up and the shading depth of the selected layers. Choosing a
// ball gives the selected layers that ball, the chosen shape and the
// shading fill, as one undo step.
class GXShaderController : public QObject
{
    Q_OBJECT
public:
    static constexpr double kMinimumDepth = 0.0;
    static constexpr double kMaximumDepth = 100.0;

    explicit GXShaderController(GXStyleController* styleController);
    ~GXShaderController() override;

    static inline const QString environmentCategory = QStringLiteral("3DEnvironment");
    static inline const QString customCategory = QStringLiteral("Custom");
    // The command item that opens the custom ball editor.
    static inline const QString customShadersDialogCommand = QStringLiteral("Custom Shaders Dialog...");
    // The current layer's ball is selected this long after a category shows.
    static constexpr int deferredSelectionMilliseconds = 200;
    // The item kind under which the texture browser writes a chosen picture
    // into the selected layers' relief texture.
    static inline const QString reliefItemsIdentifier = QStringLiteral("SHADER_RELIEF");
    // Whether the relief group shows its extra controls (absent: no).
    static inline const QString reliefExpandControlsKey = QStringLiteral("BumpMapExpandControls_Shading");
    static constexpr int reliefPopoverWidth = 212;
    static constexpr int reliefPopoverHeight = 191;
    static constexpr int reliefPopoverExpandedHeight = 248;

    QWidget* view() const { return m_view; }
    GXSlider* depthSlider() const { return m_depthSlider; }
    QComboBox* categoryPopUp() const { return m_categoryPopUp; }
    QListWidget* ballGrid() const { return m_grid; }
    // Tags 0 "Ball", 1 "Hill", 2 "Cos".
    QComboBox* shapePopUp() const { return m_shapePopUp; }
    // The ball's rotation (bound by the inspector to the shading unit's
    // "rotate"); enabled while the fill is shading.
    GXCircularSlider* rotateSlider() const { return m_rotateSlider; }

    // Our drawings of the ball shapes for the shape pop-up: "shad_circle"
    // (tag 0), "shad_triangle" (1), "shad_cos" (2), in the tint.
    static QImage shapePicture(int tag, int side, const QColor& tint);

    // The categories in pop-up order: the library's shader folders, the
    // environment pictures, the user's custom folder.
    QStringList categoryNames() const;
    QString activeCategory() const { return m_activeCategory; }
    // Shows the category's balls (file names, hidden ones left out).
    void changeCategoryWithName(const QString& name);
    const QStringList& items() const { return m_items; }
    // The layer reference of a ball of the shown category:
    // Shaders/<category>/<file>, Textures/3DEnvironment/<file> or
    // Shaders/Custom/<file>.
    QString referenceForItem(int row) const;
    // Choosing the ball at the row (the grid's action).
    void chooseBall(int row);
    // The row the page selects for the current layer's ball once the
    // deferred selection has run; −1 when none.
    int pendingSelection() const { return m_pendingRow; }

    // ---- The custom ball editor ------------------------------------------------------
    // A double click in the Custom category edits that ball; elsewhere it
    // does nothing.
    void doubleClickItem(int row);
    // A right click in the Custom category selects the ball and offers
    // "Edit Custom Material"; the menu is shown by `showMenu` (the real
    // pop-up when none). Elsewhere nothing happens.
    void rightMouseDownAtRow(int row, const QPoint& globalPosition);
    // Opens the editor on a ball file: a custom ball as it is, any other
    // ball or picture copied into the custom folder first (its localised
    // title numbered "<title> 001.xml", …); no path: a new ball.
    void editCustomMaterialAtPath(const QString& path);
    // The editor shown over the page's window, the named ball selected.
    void customShaderDialogWithTitle(const QString& title);
    // The editor closed: with 1 the selected layers take the ball (hue and
    // shape reset, one "CHANGE_SHADER" step) and the page shows it.
    void sheetDidEnd(int returnCode, const QString& path);
    // Shows the category of an absolute ball path and reloads it.
    void selectCellAndCategoryForPath(const QString& path);
    // The layer reference of an absolute ball path.
    static QString referenceForPath(const QString& path);

    // Shows the current layer's shading.
    void updateControls(bool force);
    // Binds the relief scale and amount groups (the window controller is
    // known by then); the relief picture group is bound when first shown.
    void bindControls();

    // ---- The relief pop-over -------------------------------------------------------
    QAbstractButton* reliefButton() const { return m_reliefButton; }
    // The pop-over window; null until first shown.
    QWidget* reliefPopover() const { return m_reliefPopover; }
    bool isReliefPopoverShown() const;
    // Shows the pop-over at the button's right edge, or closes it.
    void reliefTextureButton();
    // The relief picture group (picture well, placement, inverse, offsets
    // and angle), made on the first call.
    GXGroupControlView* reliefTextureGroupControlsView();
    GXGroupControlView* reliefScaleGroup() const { return m_reliefScaleGroup; }
    GXGroupControlView* reliefAmountGroup() const { return m_reliefAmountGroup; }
    QLabel* reliefScaleTitle() const { return m_reliefScaleTitle; }
    // The group's expand button: the extra controls shown or hidden, the
    // choice kept in the user defaults.
    void toggleExpandControls();
    // The relief picture well's action: the window's texture browser,
    // shown for "SHADER_RELIEF" next to the well, writes the picture it is
    // given into the selected layers' relief texture.
    void reliefTextureImageView(QWidget* sender);
    // The depth slider's action: the selected layers take the depth and
    // the shading fill, as one undo step.
    void depthControls();

private:
    void loadItems(bool force);
    void selectLayersBall();
    void updateShapePopUp();

    GXStyleController* m_styleController;
    QComboBox* m_categoryPopUp = nullptr;
    QListWidget* m_grid = nullptr;
    QComboBox* m_shapePopUp = nullptr;
    GXCircularSlider* m_rotateSlider = nullptr;
    QStringList m_items;
    int m_pendingRow = -1;
    QString m_activeCategory;
    QPointer<QWidget> m_view;
    GXSlider* m_depthSlider = nullptr;
    QAbstractButton* m_reliefButton = nullptr;
    QPointer<QWidget> m_reliefPopover;
    QWidget* m_reliefContainer = nullptr;
    GXGroupControlView* m_reliefGroup = nullptr;
    GXGroupControlView* m_reliefScaleGroup = nullptr;
    GXGroupControlView* m_reliefAmountGroup = nullptr;
    QLabel* m_reliefScaleTitle = nullptr;
};
