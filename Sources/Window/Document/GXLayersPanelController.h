#pragma once

#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/Result.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>

class GX3Document;
class GX3Layer;
class GXIconButton;
class GXLayersPanelController;
class GXLayersTableView;
class GXView;
class GXWindowController;
class QMimeData;

// The rows of the layers panel: row r shows the layer at document index
// N - 1 - r, topmost first. It keeps nothing of the layers: every answer is
// read from the document, and a preview is the layer's own cached one, so a
// repaint makes no picture twice and a selection change reads no rows.
class GXLayersPanelModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The columns, in their order on screen.
    static inline const QStringList columnIdentifiers{QStringLiteral("title"), QStringLiteral("preview"),
                                                      QStringLiteral("visibility_check"),
                                                      QStringLiteral("locked_check"), QStringLiteral("color")};
    // The private pasteboard type of dragged rows: a property list of row
    // numbers.
    static inline const QString LayerDataStorage = QStringLiteral("LayerDataStorage");
    // Rows a drag may carry; more than any document has.
    static constexpr qsizetype maximumDraggedRows = 100000;

    explicit GXLayersPanelModel(GXLayersPanelController* panel);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    void reload();
    // Every row's thumbnail may have changed: the rows shown read it again.
    void previewsChanged();

    // The dragged rows of "LayerDataStorage" data: every entry a row number
    // below `rowCount`, at least one, sorted and without repeats. Anything
    // else (another format, a foreign archive, a row out of range) is an
    // error.
    static Result<QList<qsizetype>> readRows(const QByteArray& data, qsizetype rowCount);
    static QByteArray writeRows(const QList<qsizetype>& rows);

private:
    GX3Layer* layerAtRow(int row) const;

    GXLayersPanelController* m_panel;
};

// The layers panel on the content panel's "LAYERS" page: the document's
// layers, topmost first, with preview, title, visibility and lock checks and
// the colour of their group; below it the buttons that add and delete
// layers, combine the selected 2D layers and group them. The table's
// selection is the canvas's; reordering by drag is one "LAYER_MOVE" step.
// Undo typed in the panel reaches the document through the window's own
// undo road (the panel holds no undo manager of its own).
class GXLayersPanelController : public QWidget
{
    Q_OBJECT
public:
    explicit GXLayersPanelController(GXWindowController* windowController, QWidget* parent = nullptr);
    ~GXLayersPanelController() override;

    GXWindowController* windowController() const { return m_windowController; }
    GX3Document* document() const;
    GXView* docView() const;

    GXLayersTableView* tableView() const { return m_tableView; }
    GXLayersPanelModel* model() const { return m_model; }
    GXIconButton* addLayerButton() const { return m_addLayerButton; }
    GXIconButton* removeLayerButton() const { return m_removeLayerButton; }
    GXIconButton* groupSelectionLayersButton() const { return m_groupButton; }
    // Union, exclude, intersect, subtract, by the combine tags 0 to 3.
    QList<GXIconButton*> combineButtons() const { return m_combineButtons; }
    GXIconButton* hidePanelButton() const { return m_hidePanelButton; }
    quint64 contentDisplayMode() const { return m_contentDisplayMode; }

    // Row r and document index N - 1 - r, both ways; -1 out of range.
    qsizetype documentIndexForRow(qsizetype row) const;
    qsizetype rowForDocumentIndex(qsizetype index) const;

    // ---- Refresh
    // Selects the canvas's layers in the table (reloading the rows first
    // when asked) and enables the buttons; the table's selection change is
    // not sent back to the canvas.
    void updateControlsWithReloadData(bool reload);
    // On "GXValidateLayers": group colours, then a refresh with reloading.
    void updateControls();
    // On "GXSelectionDidChange": a refresh without reloading.
    void selectionDidChange();
    void reflectEffectiveAppearance();

    // The colour of a layer's group; invalid outside any group.
    QColor groupColorForLayer(const GX3Layer& layer) const;
    // Hands out a colour to every group that has none yet; a colour stays
    // with its group key for the life of the panel.
    void assignGroupColors();

    // ---- Edits of the rows (the model's setData ends here)
    bool renameRow(qsizetype row, const QVariant& value);
    bool setVisibleForRow(qsizetype row, const QVariant& value);
    bool setLockedForRow(qsizetype row, const QVariant& value);
    // Moves the layers of `rows` into the gap above row `dropRow` (the row
    // count: below the last) as one "LAYER_MOVE" step. A gap inside a group
    // is refused before anything moves.
    bool acceptDrop(const QList<qsizetype>& rows, qsizetype dropRow);
    // Whether a drop may go into the gap above `dropRow`.
    bool canDropIntoGap(qsizetype dropRow) const;

    // ---- Buttons
    void addLayerButtonClicked();
    void removeLayerButtonClicked();
    void contentDisplayModeButton(QObject* sender);
    void combineButtonClicked(QObject* sender);
    void groupButtonClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tableSelectionDidChange();
    // Which layers a check edit applies to, and which rows stay selected.
    QList<GX3Layer*> targetsOfCheckEdit(qsizetype row, QList<qsizetype>& rows) const;
    void selectRows(const QList<qsizetype>& rows);
    void observe();

    QPointer<GXWindowController> m_windowController;
    GXLayersPanelModel* m_model = nullptr;
    GXLayersTableView* m_tableView = nullptr;
    GXIconButton* m_addLayerButton = nullptr;
    GXIconButton* m_removeLayerButton = nullptr;
    GXIconButton* m_groupButton = nullptr;
    GXIconButton* m_hidePanelButton = nullptr;
    QList<GXIconButton*> m_combineButtons;
    QList<GXIconButton*> m_displayModeButtons;

    quint64 m_contentDisplayMode = 0;
    QHash<quint64, QColor> m_contentGroupSelectionColorMap;
    quint64 m_groupSelectionColorIndex = 0;
    // Set while the panel sets the table's selection itself.
    bool m_updating = false;
};
