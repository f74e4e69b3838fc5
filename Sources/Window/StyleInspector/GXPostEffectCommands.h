#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class GX3Document;
class GX3Layer;
class GXEffectTableView;
class QAction;
class QMenu;
class QMimeData;
struct GXCommandState;

// The document window's post-effect commands: the add-effect menu and its
// action, removing, copying, pasting and duplicating the effects of the
// post-effect table. Every change goes through the document's undoable
// operations and is one undo step per command.
//
// Copied effects travel as an XML property list (an array of archived
// effects in table order) under DistortionEffectPBoardType. Whatever a paste
// reads is outside input: the whole payload is checked before anything is
// inserted (bounded reader, no keyed archives, each archive as the layer
// archive reader checks it, parameters type-checked against the filter's
// inputs, composition names plain file names) and a payload with one bad
// archive inserts nothing.
//
// Compositions cannot run here: the menu offers the built-in filters only;
// composition effects already in a document are copied, pasted and removed
// like the others, under their "name".
class GXPostEffectCommands : public QObject
{
    Q_OBJECT

public:
    // The command that every add-effect menu item names.
    static inline const QByteArray addEffectAction = QByteArrayLiteral("addDistortionEffectWithMenuItem:");
    // The row of the table on which its context menu was opened, as a
    // property of the table; -1 or absent when there is none.
    static constexpr const char* clickedRowProperty = "clickedRow";

    struct BuiltInEffect
    {
        QString name;
        QString filterID;
    };
    // The eight built-in post effects in menu order.
    static const QList<BuiltInEffect>& builtInEffects();

    // What the commands work on, asked afresh on each use.
    struct Context
    {
        std::function<GX3Document*()> document;
        // The canvas's selected layers in document order (the first is the
        // one the table shows).
        std::function<QList<GX3Layer*>()> selectedLayers;
        std::function<GXEffectTableView*()> effectTable;
        // Called after a command changed the current layer's list.
        std::function<void()> reloadTable;
    };

    explicit GXPostEffectCommands(QObject* parent = nullptr);

    void setContext(Context context) { m_context = std::move(context); }

    // A new add-effect menu: the eight built-in effects, tag 0 each, their
    // represented object {"name", "id"}, command addEffectAction.
    static QMenu* distortionEffectsMenu(QWidget* parent = nullptr);

    // ---- Commands ------------------------------------------------------------------

    // The action of an add-effect menu item.
    void addDistortionEffectWithMenuItem(const QAction* item);
    // Appends the effect to every selected layer with its seeded parameters;
    // one undo step "Add Effect" (named also when nothing was selected).
    void addDistortionEffectWithFilterID(const QString& filterID, const QString& name);
    // Removes the rows from the first selected layer; "Delete Effect".
    void removeDistortionEffectAtIndexes(const QList<qsizetype>& rows);
    void removeEffects() { removeDistortionEffectAtIndexes(selectedRows()); }
    // Writes the chosen rows' archives to the clipboard; false when nothing
    // was written.
    bool copyEffects();
    // Inserts the clipboard's effects at the paste index; "Paste Effect".
    // False (nothing changed) without the type or with a refused payload.
    bool pasteEffects();
    // Copies the chosen rows in memory and pastes them; the clipboard is
    // left alone. "Duplicate Effect".
    bool duplicateEffect();

    // The commands by name, for the window: the add-effect menu's command
    // and the effect table's context menu (copyEffect:, pasteEffect:,
    // duplicateEffect:, deleteEffect:). False for other names. Copy,
    // duplicate and delete need the menu to have been opened on a row;
    // paste needs the clipboard's effects.
    bool validateCommand(const QByteArray& action, GXCommandState& state) const;
    bool performCommand(const QByteArray& action, QObject* sender);

    // ---- Rows ----------------------------------------------------------------------

    // The rows copy takes: the selected rows, or the clicked row alone when
    // it is not among them; empty with neither.
    QList<qsizetype> rowsForCopy() const;
    // Where a paste inserts: the end of the list without a selected row,
    // else the first row the copy rule would take.
    qsizetype pasteIndex() const;

    // ---- Payload -------------------------------------------------------------------

    // The archives of the first selected layer's rows, ascending.
    QVariantList archivesForRows(const QList<qsizetype>& rows) const;
    // The clipboard form of archives.
    static QMimeData* mimeDataForArchives(const QVariantList& archives);
    // The checked archives of a payload, or why it is refused.
    static Result<QVariantList> readPayload(const QByteArray& data);
    // Checks one archive as a paste takes it; the error says what is wrong.
    static Status checkPastedArchive(const QVariant& archive, qsizetype index);
    // Inserts checked archives at `index` of `layer` in their order, one
    // undo step named `actionName`. False when one is refused (nothing is
    // inserted then).
    bool pasteArchives(const QVariantList& archives, qsizetype index, GX3Layer* layer, const QString& actionName);

    // A composition name is a plain file name: not empty, no separators,
    // not "." or "..", not absolute.
    static bool isPlainCompositionName(const QString& name);
    // The file of a composition: a ".qtz" name in the container's resources,
    // any other in the built-in compositions folder; empty for a name that is
    // not plain.
    static QString pathForCompositionName(const QString& name);

private:
    GX3Document* document() const;
    QList<GX3Layer*> selectedLayers() const;
    GX3Layer* firstSelectedLayer() const;
    QList<qsizetype> selectedRows() const;
    int clickedRow() const;
    void setActionName(const QString& name);

    Context m_context;
};
