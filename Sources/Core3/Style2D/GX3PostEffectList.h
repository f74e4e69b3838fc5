#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/Result.h"
#include "Sources/Core3/Style2D/GX3PostEffectPipeline.h"
#include "Sources/Filters/GXPropertyDict.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class UndoManager;

// A layer's post-effect list: the ordered entries, each effect's parameter
// dictionary, the undoable edits of the list and its archive. Applying the
// list is the pipeline's; the list tells its pipeline when an entry's live
// filter goes and asks it for live filters and the package folder.
//
// Each entry is a dictionary ("id", "filter_id" or "name" or "data",
// "title") naming one of the application's post-effect filters by its
// registered name, or a Quartz Composer composition. Compositions cannot run
// here: their entries and data are kept byte for byte so documents
// round-trip, they pass their input through and isPostEffectAvailableAtIndex()
// says false. Each effect's parameters live in a GXPropertyDict owned by the
// list and held, under the effect's identifier, in the container
// postEffect().
//
// The owner hears of what the list does through its signals, all emitted
// synchronously: invalidated() for an edit that changes what the content
// looks like, parametersChanged() when a parameter of an observed effect
// changes, postEffectsChanged() and postEffectPathChanged() as their names
// say. Main thread only.
class GX3PostEffectList : public QObject
{
    Q_OBJECT

public:
    // Archive keys.
    static inline const QString key_compositionInEffect = QStringLiteral("composition in effect");
    static inline const QString key_compositionEffectsList = QStringLiteral("composition effects list");
    static inline const QString key_compositionEffectsParam = QStringLiteral("composition effects param");
    static inline const QString key_compositionEffectsParamExt = QStringLiteral("composition effects param ext");

    // Keys of a list entry.
    static inline const QString key_postEffectId = QStringLiteral("id");
    static inline const QString key_postEffectFilterId = QStringLiteral("filter_id");
    static inline const QString key_postEffectName = QStringLiteral("name");
    static inline const QString key_postEffectData = QStringLiteral("data");
    static inline const QString key_postEffectTitle = QStringLiteral("title");
    // Archived apart from the other parameters.
    static inline const QString key_inputPlacement = QStringLiteral("inputPlacement");

    // The identifier the single composition of postEffectPath() goes by.
    static inline const QString postEffectPathIdentifier = QStringLiteral("PostEffectPath");
    // The category of the built-in compositions.
    static inline const QString compositionCategory = QStringLiteral("Distortion");
    // indexOfPostEffectWithIdentifier() for an identifier no entry has.
    static constexpr qint64 notFound = std::numeric_limits<qint64>::max();
    // Archives with more effects than this are refused.
    static constexpr qsizetype maximumPostEffectCount = 256;

    // The list works with `pipeline`, which must outlive it.
    explicit GX3PostEffectList(GX3PostEffectPipeline& pipeline, QObject* parent = nullptr);
    ~GX3PostEffectList() override;

    // Whether an entry's parameters have "Visible" true. Single-composition
    // mode alone does not count.
    bool isPostEffect() const;

    // The entries, in order (no live objects in them).
    QVariantList postEffects() const;
    qsizetype postEffectCount() const { return qsizetype(m_postEffects.size()); }
    // Replaces the entries in place (maps with a string "id"; anything else is
    // dropped with a warning); parameters are installed apart. No invalidation.
    void setPostEffects(const QVariantList& list);
    // The entry, or an empty map and the log "Invalid post effect index".
    QVariantMap postEffectAtIndex(qsizetype index) const;
    // The first entry with that "id", or notFound.
    qint64 indexOfPostEffectWithIdentifier(const QString& identifier) const;
    // The live filter of a filter entry, made by its registered name with
    // its defaults on first use and kept for the entry's lifetime; nothing
    // for a composition, an unknown filter name or an index outside the list.
    // Its inputs belong to the pipeline: read its attributes and keys only.
    std::shared_ptr<CIFilter> compositionAtIndex(qsizetype index);
    // False for compositions (they cannot run here) and for filter names
    // that are not registered; false outside the list.
    bool isPostEffectAvailableAtIndex(qsizetype index) const;

    // "{<filter name>}<UUID>", "{<name without extension>}<UUID>", or the bare
    // UUID with neither.
    static QString makePostEffectIdentifier(const QString& filterName, const QString& name);
    // Makes an entry (filter entries keep `name` as their title; composition
    // entries take it as "name" and its file name as title), inserts it at
    // `index` (clamped to the list) and returns its identifier. The effect
    // has no parameters yet and is therefore not visible.
    QString insertPostEffectWithFilterID(const QString& filterName, const QString& name, qsizetype index);
    // Inserts an archived entry at `index` (clamped): the entry without its
    // parameters, then, when it has "composition effects param" (with the
    // "... ext" values added), a new parameter dictionary of those values.
    // Refused (false, logged) when checkArchivedEntry() refuses it (it may
    // come from the pasteboard) or its "id" is one the list already has.
    // Invalidates.
    bool insertPostEffectWithDictionary(const QVariantMap& dictionary, qsizetype index);
    // Removes the entries and their parameter dictionaries (no longer
    // observed); indexes outside the list are ignored. Invalidates.
    void removePostEffectAtIndexes(const IndexSet& indexes);
    // Installs an effect's parameters under its identifier, replacing (and no
    // longer observing) an earlier dictionary, and observes its updateTrigger.
    // Refused (false, logged "assignParameters with nil property") without a
    // dictionary. Invalidates.
    bool assignParameters(std::shared_ptr<GXPropertyDict> parameters, const QString& identifier);
    // The effect's parameter dictionary, or null.
    GXPropertyDict* parametersForPostEffect(const QString& identifier) const;
    // The plain dictionary of the effect's parameters, or nothing.
    std::optional<QVariantMap> postEffectWithIdentifier(const QString& identifier) const;
    // The entry with "composition effects param" = its parameters as they
    // are: the form undo inserts again. Empty when no entry has the identifier.
    QVariantMap dictionaryForPostEffectWithIdentifier(const QString& identifier) const;

    // The container of the parameter dictionaries, by identifier.
    GXPropertyDict* postEffect() const { return m_postEffect.get(); }
    // Replaces the container's content with copies of `container`'s
    // dictionaries (other values are copied as they are). The replaced
    // dictionaries are no longer observed, the copies are not observed,
    // nothing is invalidated.
    void setPostEffect(const GXPropertyDict& container);
    // The parameters of the first entry; null for an empty list.
    GXPropertyDict* firstPostEffect() const;

    // Single-composition mode: a composition file path (string) or
    // composition data (bytes); nothing turns it off. Setting it invalidates.
    QVariant postEffectPath() const { return m_postEffectPath; }
    void setPostEffectPath(const QVariant& path);
    bool isSingleCompositionMode() const;

    // ---- Undoable list edits ----------------------------------------------
    //
    // Each registers its inverse with `undo` (when given) before it changes
    // anything; undoing registers the redo the same way.

    // The parameters the add-effect command gives a new filter effect:
    // "Visible" true, the registered default of every number input the user
    // sets (0 when it has none; the pipeline's own inputs are left out), the
    // effect's default texture under "<input>_dataRef" for its texture input
    // and every input of the image class, and "Pan" at the zero point when the filter has both pan
    // inputs. Empty for a name that is not registered.
    static QVariantMap defaultParametersForFilter(const QString& filterName);
    // Inserts a filter effect (or, without a filter name, the composition
    // `name`) at `index` with the default parameters (a composition: only
    // "Visible"); returns its identifier, empty when nothing was inserted.
    QString addPostEffect(UndoManager* undo, const QString& filterName, const QString& name, qsizetype index);
    // Inserts an archived entry (pasting, undo of a removal).
    bool insertPostEffect(UndoManager* undo, const QVariantMap& dictionary, qsizetype index);
    bool removePostEffect(UndoManager* undo, const QString& identifier);
    // `to` is a drop position counted before the entry is taken out: the
    // entry lands at to - 1 when from < to, else at to. The parameters stay.
    bool movePostEffect(UndoManager* undo, qsizetype from, qsizetype to);
    // Writes "Visible" through the effect's dictionary, as the inspector does.
    bool setPostEffectVisible(UndoManager* undo, const QString& identifier, bool visible);

    // The list as the next application will see it.
    GX3PostEffectPipeline::List snapshot() const;

    // ---- Archive ------------------------------------------------------------

    // Adds "composition in effect" in single-composition mode and
    // "composition effects list" when the list has entries.
    void serializeInto(QVariantMap& dict) const;
    // The archived form of one entry: the entry, its number and string
    // parameters under "composition effects param" ("Pan" as text),
    // "inputPlacement" under "composition effects param ext". Empty outside
    // the list.
    QVariantMap serializeFilterAtIndex(qsizetype index) const;
    // Whether an archived or pasted entry can be taken in: a dictionary with
    // a text "id" of reasonable length, text where text belongs, data for
    // "data", parameter dictionaries of bounded size without non-finite
    // numbers. The error names the effect by `index`.
    static Status checkArchivedEntry(const QVariant& entry, qsizetype index);

    // The archived effects of a provider dictionary, checked before any of
    // them is used.
    struct ArchivedEffects
    {
        // Data that holds a composition (the old single-composition mode).
        std::optional<QByteArray> composition;
        std::optional<std::vector<QVariantMap>> list;
    };
    // Effects of the wrong kind, duplicate identifiers or more than
    // maximumPostEffectCount effects refuse the whole archive.
    static Result<ArchivedEffects> readArchivedEffects(const QVariantMap& dict);
    // Takes in checked effects: a stored single composition as a first
    // entry, the effect list in place of the entries (the dictionaries of the
    // replaced effects are dropped with them), converting the parameters of
    // builds before 776 (whose texture scales depend on `contentHeight`, the
    // height of the size the content was last made for) and before 1010.
    // Does not invalidate.
    void readEffects(const ArchivedEffects& archived, double buildVersion, double contentHeight);

signals:
    // The entries changed (inserted, removed, moved, replaced).
    void postEffectsChanged();
    void postEffectPathChanged();
    // A parameter of an observed effect changed.
    void parametersChanged();
    // An edit changed what the content looks like; `dropImages` when the
    // owner's bitmaps made with the old list must go too.
    void invalidated(bool dropImages);

private:
    // One effect's parameters and the observation of their trigger.
    struct ParameterSlot
    {
        std::shared_ptr<GXPropertyDict> dictionary;
        QMetaObject::Connection connection;
    };

    void insertEntry(QVariantMap entry, qsizetype index);
    QVariantMap takeEntry(qsizetype index);
    void dropParameters(const QString& identifier);
    void installParameters(const QString& identifier, std::shared_ptr<GXPropertyDict> dictionary, bool observe);
    void convertOldParameters(QVariantMap& parameters, double buildVersion, double contentHeight) const;

    GX3PostEffectPipeline& m_pipeline;
    std::vector<QVariantMap> m_postEffects;
    std::unique_ptr<GXPropertyDict> m_postEffect;
    std::map<QString, ParameterSlot> m_parameters;
    QVariant m_postEffectPath;
};
