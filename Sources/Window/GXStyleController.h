#pragma once

#include "Platform/Foundation/IndexSet.h"
#include "Sources/Controls/GXStrokeTableCellView.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTableWidget>

#include <functional>

class GX3Document;
class GX3Layer;
class GXEffectsInspectorController;
class GXPostEffectCommands;
class GXTextureBrowser;
class GX3StrokeUnit;
class GXColorWell;
class GXInspectorSections;
class GXStereoSlider;
class GXSwitchButton;
class GXTextField;
class QAbstractButton;
class QMenu;
class QTabWidget;
class QVBoxLayout;

// The stroke list of the style inspector: one row per stroke of the current
// layer. Every table tagged 300 is treated as one, wherever it lives.
class GXStrokeTableView : public QTableWidget
{
    Q_OBJECT
public:
    static constexpr int kTag = 300;
    explicit GXStrokeTableView(QWidget* parent = nullptr);
    int tag() const { return property("tag").toInt(); }
};

// The post-effect list: rows are reordered by dragging one of them within
// the table. The payload is a property list of the one dragged row.
class GXEffectTableView : public QTableWidget
{
    Q_OBJECT
public:
    static inline const QString draggedType = QStringLiteral("EffectsDraggedType");

    explicit GXEffectTableView(QWidget* parent = nullptr);

    // The payload of a drag of `rows`; null unless exactly one row.
    QMimeData* dragDataForRows(const QList<int>& rows) const;
    // The dragged row of a drop, or -1 when the drop is not this table's own
    // drag of one row in range.
    int draggedRowOfDrop(const QMimeData* data, const QObject* source) const;

signals:
    // A row was dropped at an insertion place counted before the move.
    void rowMoved(int from, int to);

protected:
    QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override;
    QStringList mimeTypes() const override { return {draggedType}; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The 2D style inspector of a document window: the panes of the sections
// FILL, EFFECTS, MASK and MISC, and the actions of the EFFECTS section's
// strokes, shadows and glow and of the mask switch. It keeps no style data:
// every action reads the selection afresh and changes the layers through the
// document's undoable operations, so undo and redo end in a refresh.
class GXStyleController : public QObject, public GXStrokeTableCellViewDelegate
{
    Q_OBJECT
    // The root of the section switches' bindings (the window controller).
    Q_PROPERTY(QObject* windowController READ windowControllerObject CONSTANT)

public:
    // What the window tells the inspector: its document and the selected
    // layers' indexes in document order (the first is the current layer).
    struct Selection
    {
        std::function<GX3Document*()> document;
        std::function<IndexSet()> selectedLayerIndexes;
        // The object of the stroke-selection announcement (the window
        // controller); the inspector itself while none is given.
        std::function<QObject*()> windowController;
    };

    // Shadow pads: the radius that reaches their edge.
    static constexpr double kShadowPadMaxRadius = 5.0;
    // Thinner strokes vanish on screen; typed widths are raised to this.
    static constexpr double kMinimumStrokeWidth = 0.1;

    explicit GXStyleController(QObject* parent = nullptr);
    ~GXStyleController() override;

    void setSelection(Selection selection) { m_selection = std::move(selection); }
    QObject* windowControllerObject() const
    {
        return m_selection.windowController ? m_selection.windowController() : nullptr;
    }
    GX3Document* document() const;
    QList<GX3Layer*> selectedLayers() const;
    GX3Layer* currentLayer() const;
    GX3StrokeUnit* currentStrokeUnit() const;

    // The panes by the window's outlet names: "fillView", "glowView" (the
    // EFFECTS section), "maskView", "miscView".
    QWidget* fillView() const { return m_fillView; }
    QWidget* effectsView() const { return m_effectsView; }
    QWidget* maskView() const { return m_maskView; }
    QWidget* miscView() const { return m_miscView; }
    // Hands the panes and the controller to the window's sections.
    void installInSections(GXInspectorSections& sections);

    GXStrokeTableView* strokeTableView() const { return m_strokeTableView; }
    GXEffectTableView* effectsDistortionTableView() const { return m_effectTableView; }
    GXSwitchButton* strokeSwitch() const { return m_strokeSwitch; }
    QAbstractButton* isShadowCheck() const { return m_isShadowCheck; }
    QTabWidget* shadowTabView() const { return m_shadowTabView; }
    GXStereoSlider* shadowSlider() const { return m_shadowSlider; }
    GXStereoSlider* innerShadowSlider() const { return m_innerShadowSlider; }
    GXColorWell* glowColorWell() const { return m_glowColorWell; }
    QAbstractButton* glowTintCheckButton() const { return m_glowTintCheckButton; }
    GXColorWell* glowTintColorWell() const { return m_glowTintColorWell; }
    QMenu* strokeStylePopUpMenu() const { return m_strokeStyleMenu; }
    GXTextField* blurShadowTextField() const { return m_blurShadowTextField; }
    GXTextField* offSetShadowTextField() const { return m_offSetShadowTextField; }
    GXTextField* azimuthShadowTextField() const { return m_azimuthShadowTextField; }
    GXTextField* offSetInnerShadowTextField() const { return m_offSetInnerShadowTextField; }
    GXTextField* azimuthInnerShadowTextField() const { return m_azimuthInnerShadowTextField; }
    GXTextField* glowBlurTextField() const { return m_glowBlurTextField; }
    GXTextField* glowWidthTextField() const { return m_glowWidthTextField; }
    // Every control of the MASK section that follows the mask switch.
    QList<QWidget*> maskControls() const { return m_maskControls; }

    // ---- Refresh
    // Shows the current layer: the stroke and effect rows, the shadow pads,
    // the shadow or glow page and the mask controls.
    void updateControls();
    void reloadStrokeTable();
    void reloadEffectTable();
    // Shows the current layer's stroke `row` in that row's existing view.
    void reloadCellViewForTableView(QTableWidget* table, qsizetype row);

    // ---- Strokes
    // The stroke switch turned on gives the selected layers without a stroke
    // their first one (one undo step).
    void strokeControls(QAbstractButton* sender);
    void addStrokeButton();
    void deleteStrokeButton();
    // A width typed into row `row`: each selected layer that has that stroke
    // gets the width, at least kMinimumStrokeWidth, in its own list.
    void setStrokeWidthForRow(qsizetype row, double width);
    void setStrokeColorForRow(qsizetype row, const QColor& color);
    // Opens the line-style menu for row `row` under `anchor`.
    void showStrokeStyleMenu(qsizetype row, QWidget* anchor);
    // The action of the line-style menu's items.
    void strokeStylePopUpMenu(QAction* item);

    void tableCellViewStrokeWidthDidChange(QWidget* control, QAbstractItemView* table) override;
    void tableCellViewStrokeColorDidChange(GXColorWell* well, QAbstractItemView* table) override;

    // ---- Shadows and glow
    void shadowControls(QObject* sender);

    // ---- Post effects
    // A reorder dropped on the effect table, with undo.
    void moveEffect(int from, int to);
    // Adding, removing, copying, pasting and duplicating effects of the
    // selected layers (the window's commands call these).
    GXPostEffectCommands* postEffectCommands() const { return m_postEffectCommands; }
    // The add-effect button and its menu of the built-in effects.
    QAbstractButton* addDistortionEffectButton() const { return m_addDistortionEffectButton; }
    QAbstractButton* deleteDistortionEffectButton() const { return m_deleteDistortionEffectButton; }
    QMenu* distortionEffectsMenu() const { return m_distortionEffectsMenu; }
    // The shared effects pop-over.
    GXEffectsInspectorController* effectsInspectorController() const;
    // An effect row's settings button: opens the effect's settings next to
    // it, or closes them when they are shown for that row.
    Q_INVOKABLE void settingsDistortionEffectButton(QObject* sender);
    // A picture group's expand button: flips the remembered state and
    // resizes an open settings pop-over.
    Q_INVOKABLE void toggleExpandControls(QObject* sender);
    // A picture group's texture well: asks the texture browser.
    Q_INVOKABLE void distortionEffectTextureImageView(QObject* sender);
    // The section's delete button: removes the selected effect rows.
    void deleteDistortionEffectButtonAction();
    // The effect selection: none closes the effects pop-over; another row
    // moves an open settings pop-over to that row's effect.
    void effectSelectionDidChange();
    // The effect buttons of the shadow, glow, inner-shadow and stroke
    // sections (tags 1 to 4, unchecking 101 to 104).
    Q_INVOKABLE void popoverEffectsInspectorButton(QObject* sender);
    // Where the texture wells of the settings send their requests; none: the
    // requests are logged and dropped.
    void setTextureBrowser(GXTextureBrowser* browser) { m_textureBrowser = browser; }
    GXTextureBrowser* textureBrowser() const { return m_textureBrowser; }

    // ---- Mask
    // The MASK header switch's action (sent by name): the mask controls
    // follow the selected layers' mask flag.
    Q_INVOKABLE void toggleMask();

private:
    void buildEffectsPane();
    void buildMaskPane();
    void buildEffectsFooter(QVBoxLayout* layout);
    void strokeSelectionDidChange();
    qsizetype rowOfView(const QWidget* view, const QAbstractItemView* table) const;
    // The refresh bracket around an action's writes.
    void beginChange();
    void endChange(const char* actionName);
    template <typename Unit>
    QList<QObject*> unitsOfSelection(Unit* (*unitOf)(GX3Layer*)) const;

    Selection m_selection;
    QPointer<QWidget> m_fillView;
    QPointer<QWidget> m_effectsView;
    QPointer<QWidget> m_maskView;
    QPointer<QWidget> m_miscView;

    GXStrokeTableView* m_strokeTableView = nullptr;
    GXEffectTableView* m_effectTableView = nullptr;
    GXSwitchButton* m_strokeSwitch = nullptr;
    QAbstractButton* m_isShadowCheck = nullptr;
    QTabWidget* m_shadowTabView = nullptr;
    GXColorWell* m_shadowColorWell = nullptr;
    GXStereoSlider* m_shadowSlider = nullptr;
    GXStereoSlider* m_innerShadowSlider = nullptr;
    GXColorWell* m_glowColorWell = nullptr;
    QAbstractButton* m_glowTintCheckButton = nullptr;
    GXColorWell* m_glowTintColorWell = nullptr;
    QMenu* m_strokeStyleMenu = nullptr;
    GXTextField* m_blurShadowTextField = nullptr;
    GXTextField* m_offSetShadowTextField = nullptr;
    GXTextField* m_azimuthShadowTextField = nullptr;
    GXTextField* m_offSetInnerShadowTextField = nullptr;
    GXTextField* m_azimuthInnerShadowTextField = nullptr;
    GXTextField* m_glowBlurTextField = nullptr;
    GXTextField* m_glowWidthTextField = nullptr;
    QList<QWidget*> m_maskControls;

    GXPostEffectCommands* m_postEffectCommands = nullptr;
    QAbstractButton* m_addDistortionEffectButton = nullptr;
    QAbstractButton* m_deleteDistortionEffectButton = nullptr;
    QMenu* m_distortionEffectsMenu = nullptr;
    GXTextureBrowser* m_textureBrowser = nullptr;
    bool m_reloadingEffectTable = false;
};
