/*
 * Carries out the post effect commands of the style inspector: adding, deleting, copying, pasting
 * and duplicating. Commands arrive by name in performCommand(), and the document, layers and table
 * are asked from m_context when needed, so no selection is kept between commands. Copying turns
 * rows into archives, a list of maps, and pasteArchives() turns such a list back into effects;
 * duplicating joins the two without the clipboard. Clipboard data first passes readPayload(),
 * which accepts the whole list or nothing. Changes go through the document inside an undo group,
 * and the table is reloaded afterwards.
 */
#include "Sources/Window/StyleInspector/GXPostEffectCommands.h"

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListValues.h"
#include "Platform/Foundation/UndoManager.h"
#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3PostEffectList.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXCommandTarget.h"
#include "Sources/Window/Document/GXWorkspaceWidgets.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

Q_LOGGING_CATEGORY(lcEffectCommands, "glyphex.window.effects")

using GXPasteboardTypes::DistortionEffectPBoardType;
using PropertyListValues::isMap;
using PropertyListValues::isNumber;
using PropertyListValues::isString;

namespace {

const QString kVisible = QStringLiteral("Visible");
const QString kPan = QStringLiteral("Pan");
const QString kDataRefSuffix = QStringLiteral("_dataRef");

// The keys an archived effect may carry into a paste.
const QStringList& archiveKeys()
{
    // pasteArchives() copies these keys and drops others, so a new key of the archive has to be
    // listed here to survive a paste or a duplicate.
    static const QStringList keys{GX3PostEffectList::key_postEffectId,
                                  GX3PostEffectList::key_postEffectFilterId,
                                  GX3PostEffectList::key_postEffectName,
                                  GX3PostEffectList::key_postEffectData,
                                  GX3PostEffectList::key_postEffectTitle,
                                  GX3PostEffectList::key_compositionEffectsParam,
                                  GX3PostEffectList::key_compositionEffectsParamExt};
    return keys;
}

// A texture reference is a name relative to a texture folder.
bool isRelativeReference(const QString& reference)
{
    if (reference.isEmpty() || QDir::isAbsolutePath(reference) || reference.startsWith(QLatin1Char('\\')))
        return false;
    // Split at both kinds of slash, so that ".." is found in either spelling. Only a whole part
    // counts: "a/../b" is refused, while "a..b" passes.
    const QStringList parts = reference.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString& part) { return part == QLatin1String(".."); });
}

// Each parameter value against what its key expects: numbers for the
// filter's number inputs and the switch, relative texture names for image
// references, text for the pan point.
Status checkParameterTypes(const QVariantMap& parameters, const QVariantMap& attributes, qsizetype index)
{
    // The order of the tests matters: the switch, the point and the texture suffix are decided by
    // name, and only the keys left over are looked up in the filter's attributes. "x_dataRef"
    // passes with "Masks/a.png" and is refused with "../a.png". A key that fits none of the cases
    // just has to be a number or text. The first failure ends the check.
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        const QString& key = it.key();
        const QVariant& value = it.value();
        auto refuse = [&](const char* what) {
            return Status::failure(
                QStringLiteral("effect %1: \"%2\" is not %3").arg(index).arg(key, QLatin1String(what)));
        };
        if (!isNumber(value) && !isString(value))
            return refuse("a number or text");
        if (key == kVisible) {
            if (!isNumber(value))
                return refuse("a switch");
        } else if (key == kPan) {
            if (!isString(value))
                return refuse("a point");
        } else if (key.endsWith(kDataRefSuffix)) {
            if (!isString(value) || !isRelativeReference(value.toString()))
                return refuse("a texture name");
        } else if (attributes.value(key).toMap().value(kCIAttributeClass).toString() == QLatin1String("NSNumber")) {
            // Reached only when the filter's attributes declare the input as a number. A
            // composition is checked with empty attributes, so this test does not apply to it.
            if (!isNumber(value))
                return refuse("a number");
        }
    }
    return success();
}

} // namespace

const QList<GXPostEffectCommands::BuiltInEffect>& GXPostEffectCommands::builtInEffects()
{
    // Built once, at the first call, and its order is the order of the menu. The names are kept
    // untranslated: the menu translates them for its titles, while the name handed on with an item
    // stays the same in every language.
    static const QList<BuiltInEffect> effects{
        {QStringLiteral("Displacement"), QStringLiteral("GXDistortionFilter")},
        {QStringLiteral("Side Displacement"), QStringLiteral("GXSideDistortionFilter")},
        {QStringLiteral("Roundness"), QStringLiteral("GXRoundnessFilter")},
        {QStringLiteral("Brush"), QStringLiteral("GXBrushFilter")},
        {QStringLiteral("Outer Defects"), QStringLiteral("GXOuterDefectsFilter")},
        {QStringLiteral("Erosion"), QStringLiteral("GXErosionFilter")},
        {QStringLiteral("Mask"), QStringLiteral("GXMaskFilter")},
        {QStringLiteral("Blur"), QStringLiteral("GXBlurFilter")},
    };
    return effects;
}

GXPostEffectCommands::GXPostEffectCommands(QObject* parent)
    : QObject(parent)
{
}

// Each action carries its name and filter identifier in a map, and
// addDistortionEffectWithMenuItem() reads them back under the same "name" and "id". The property
// holds the command name that performCommand() compares with.
QMenu* GXPostEffectCommands::distortionEffectsMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("distortionEffectsMenu"));
    for (const BuiltInEffect& effect : builtInEffects()) {
        const QVariantMap represented{{QStringLiteral("name"), effect.name}, {QStringLiteral("id"), effect.filterID}};
        QAction* item = ControlAdditions::addItemWithTitle(*menu, StringAdditions::localizedString(effect.name),
                                                           represented, 0);
        item->setProperty(GXWorkspaceWidgets::actionPropertyName, addEffectAction);
    }
    return menu;
}

// ---- Context -----------------------------------------------------------------------

GX3Document* GXPostEffectCommands::document() const
{
    // A context function that is not set counts as nothing being there. The callers test for null
    // or empty results, so a command without its context does nothing.
    return m_context.document ? m_context.document() : nullptr;
}

QList<GX3Layer*> GXPostEffectCommands::selectedLayers() const
{
    return m_context.selectedLayers ? m_context.selectedLayers() : QList<GX3Layer*>();
}

// Copying, pasting, duplicating and deleting work on this layer alone, while adding goes through
// all selected layers.
GX3Layer* GXPostEffectCommands::firstSelectedLayer() const
{
    const QList<GX3Layer*> layers = selectedLayers();
    return layers.isEmpty() ? nullptr : layers.first();
}

QList<qsizetype> GXPostEffectCommands::selectedRows() const
{
    QList<qsizetype> rows;
    GXEffectTableView* table = m_context.effectTable ? m_context.effectTable() : nullptr;
    if (!table || !table->selectionModel())
        return rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows())
        rows.append(index.row());
    // Qt promises no order for the selected rows, and pasteIndex() relies on the first one being
    // the topmost.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The table carries the clicked row as a dynamic property; -1 stands for no table or no such
// property.
int GXPostEffectCommands::clickedRow() const
{
    GXEffectTableView* table = m_context.effectTable ? m_context.effectTable() : nullptr;
    if (!table)
        return -1;
    const QVariant clicked = table->property(clickedRowProperty);
    return clicked.isValid() ? clicked.toInt() : -1;
}

void GXPostEffectCommands::setActionName(const QString& name)
{
    if (GX3Document* doc = document())
        doc->undoManager()->setActionName(StringAdditions::localizedString(name));
}

// A click outside the selection acts on the clicked row, a click inside it on the whole selection.
// With rows 1 and 2 selected, a click on 4 gives 4 alone, while a click on 2, or none, gives 1 and
// 2.
QList<qsizetype> GXPostEffectCommands::rowsForCopy() const
{
    const QList<qsizetype> selected = selectedRows();
    const int clicked = clickedRow();
    if (clicked >= 0 && !selected.contains(clicked))
        return {qsizetype(clicked)};
    return selected;
}

// The place for new effects: the topmost row that a copy would take, or the end of the first
// layer's list when nothing is selected. With rows 1 and 3 selected, a click on 3 gives 1 and a
// click on 5 gives 5. As the selection is not empty there, rowsForCopy() is not either, which
// first() needs.
qsizetype GXPostEffectCommands::pasteIndex() const
{
    const QList<qsizetype> selected = selectedRows();
    if (selected.isEmpty()) {
        GX3Layer* layer = firstSelectedLayer();
        return layer && layer->dataProvider2D() ? layer->dataProvider2D()->postEffectCount() : 0;
    }
    return rowsForCopy().first();
}

// ---- Commands by name ------------------------------------------------------------------

bool GXPostEffectCommands::validateCommand(const QByteArray& action, GXCommandState& state) const
{
    // A false answer means that the command is not one of these, not that it is disabled; whether
    // it is enabled is told by state.enabled alone.
    if (action == addEffectAction) {
        state.enabled = document() != nullptr;
    } else if (action == "copyEffect:" || action == "duplicateEffect:" || action == "deleteEffect:") {
        state.enabled = firstSelectedLayer() && clickedRow() >= 0;
    } else if (action == "pasteEffect:") {
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        // Only the format is looked at, not the content, so an enabled Paste can still be refused
        // by readPayload().
        state.enabled = firstSelectedLayer() && mime && mime->hasFormat(DistortionEffectPBoardType);
    } else {
        return false;
    }
    return true;
}

bool GXPostEffectCommands::performCommand(const QByteArray& action, QObject* sender)
{
    // The answer tells whether the name is known, not whether anything changed: a copy without
    // rows still gives true.
    if (action == addEffectAction)
        addDistortionEffectWithMenuItem(qobject_cast<QAction*>(sender));
    else if (action == "copyEffect:")
        copyEffects();
    else if (action == "pasteEffect:")
        pasteEffects();
    else if (action == "duplicateEffect:")
        duplicateEffect();
    else if (action == "deleteEffect:")
        // The row the menu was opened on, as copy chooses it.
        removeDistortionEffectAtIndexes(rowsForCopy());
    else
        return false;
    return true;
}

// ---- Adding and removing -------------------------------------------------------------

void GXPostEffectCommands::addDistortionEffectWithMenuItem(const QAction* item)
{
    if (!item)
        return;
    // An action without data gives an empty map and so an empty identifier, which the test below
    // refuses.
    const QVariantMap represented = item->data().toMap();
    const QString filterID = represented.value(QStringLiteral("id")).toString();
    // Only the application's own filters can be added: compositions have
    // no runtime here.
    if (filterID.isEmpty() || !CIFilter::isRegistered(filterID)) {
        qCWarning(lcEffectCommands) << "The add-effect item names no known effect; nothing added";
        return;
    }
    addDistortionEffectWithFilterID(filterID, represented.value(QStringLiteral("name")).toString());
}

void GXPostEffectCommands::addDistortionEffectWithFilterID(const QString& filterID, const QString& name)
{
    GX3Document* doc = document();
    if (!doc)
        return;
    GXFilterCatalog::registerAll();
    GXUndoManager* undo = doc->undoManager();
    // One group spans all selected layers, so a single undo takes the effect away from each of
    // them. The effect is appended to each layer's own list, whose count serves as the index.
    undo->beginUndoGrouping();
    for (GX3Layer* layer : selectedLayers()) {
        GX3DataProvider2D* provider = layer->dataProvider2D();
        if (!provider)
            continue;
        // The new effect comes with its seeded parameters ("Visible" on),
        // so that removing it and bringing it back is the same step.
        const QString identifier =
            doc->insertDistortionEffectWithFilterID(filterID, name, provider->postEffectCount(), layer);
        // An empty identifier is taken as nothing inserted: the change trigger of that layer is
        // left alone and the loop goes on to the next.
        if (identifier.isEmpty())
            continue;
        provider->togglePostEffectChangeTrigger();
    }
    undo->endUndoGrouping();
    setActionName(QStringLiteral("Add Effect"));
    if (m_context.reloadTable)
        m_context.reloadTable();
}

void GXPostEffectCommands::removeDistortionEffectAtIndexes(const QList<qsizetype>& rows)
{
    GX3Document* doc = document();
    GX3Layer* layer = firstSelectedLayer();
    if (!doc || !layer || rows.isEmpty())
        return;
    GXUndoManager* undo = doc->undoManager();
    undo->beginUndoGrouping();
    // The rows go over as one list. Removed one at a time from the top, they would shift: once row
    // 1 is gone, the old row 3 is row 2.
    doc->removeDistortionEffectAtIndexes(rows, layer);
    undo->endUndoGrouping();
    if (m_context.reloadTable)
        m_context.reloadTable();
    setActionName(QStringLiteral("Delete Effect"));
}

// ---- Copy and paste ------------------------------------------------------------------

QVariantList GXPostEffectCommands::archivesForRows(const QList<qsizetype>& rows) const
{
    QVariantList archives;
    GX3Layer* layer = firstSelectedLayer();
    GX3DataProvider2D* provider = layer ? layer->dataProvider2D() : nullptr;
    if (!provider)
        return archives;
    // A sorted copy keeps the archives in the order of the effect list, however the rows were
    // given: 3 and 1 come out as 1, then 3.
    QList<qsizetype> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    for (qsizetype row : std::as_const(sorted)) {
        const QVariantMap archive = provider->serializeFilterAtIndex(row);
        // A row that yields no archive is left out, so the result can be shorter than the rows, or
        // empty.
        if (!archive.isEmpty())
            archives.append(archive);
    }
    return archives;
}

// The caller owns the returned object until it hands it on. Null means that the archives could not
// be written as a property list.
QMimeData* GXPostEffectCommands::mimeDataForArchives(const QVariantList& archives)
{
    const Result<QByteArray> data = PropertyList::writeXml(archives);
    if (!data) {
        qCWarning(lcEffectCommands).noquote() << "Copied effects cannot be written:" << data.error();
        return nullptr;
    }
    auto* mime = new QMimeData();
    mime->setData(DistortionEffectPBoardType, *data);
    return mime;
}

bool GXPostEffectCommands::copyEffects()
{
    const QVariantList archives = archivesForRows(rowsForCopy());
    if (archives.isEmpty())
        return false;
    QMimeData* mime = mimeDataForArchives(archives);
    if (!mime)
        return false;
    // The clipboard takes the object over. It is set only when the data is complete, so a failed
    // copy keeps the earlier content.
    QApplication::clipboard()->setMimeData(mime);
    return true;
}

// Accepts a single file name and no path: "glow.qtz" passes, while "a/glow.qtz", ".." and a name
// with a null character are refused.
bool GXPostEffectCommands::isPlainCompositionName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    return !QDir::isAbsolutePath(name);
}

QString GXPostEffectCommands::pathForCompositionName(const QString& name)
{
    // A name that is not plain gives an empty path, and the workspace is not asked about it.
    if (!isPlainCompositionName(name))
        return QString();
    return GXWorkspace::pathForQuartzCompositionName(name, GX3PostEffectList::compositionCategory);
}

// Decides whether one archive may become an effect; the index only serves the messages. The
// general form is checked first, as the code after it converts to maps and text without further
// tests. A filter identifier must be registered, and its attributes then tell the parameter types.
// Without an identifier the archive is a composition, judged by its name.
Status GXPostEffectCommands::checkPastedArchive(const QVariant& value, qsizetype index)
{
    if (Status checked = GX3PostEffectList::checkArchivedEntry(value, index); !checked)
        return checked;
    const QVariantMap archive = value.toMap();
    const QString filterID = archive.value(GX3PostEffectList::key_postEffectFilterId).toString();
    QVariantMap attributes;
    if (!filterID.isEmpty()) {
        if (!CIFilter::isRegistered(filterID))
            return Status::failure(QStringLiteral("effect %1 names no known filter").arg(index));
        attributes = CIFilter::attributesForFilterName(filterID);
    } else {
        // A composition is found again by its name alone.
        if (!isPlainCompositionName(archive.value(GX3PostEffectList::key_postEffectName).toString()))
            return Status::failure(
                QStringLiteral("effect %1: the composition name is not a plain file name").arg(index));
    }
    // Both parameter maps are checked; a missing one converts to an empty map and passes.
    for (const QString& key :
         {GX3PostEffectList::key_compositionEffectsParam, GX3PostEffectList::key_compositionEffectsParamExt}) {
        if (Status checked = checkParameterTypes(archive.value(key).toMap(), attributes, index); !checked)
            return checked;
    }
    return success();
}

// Reads the clipboard's bytes into archives, all or nothing: one refused archive fails the whole
// list with its message, so a paste never gets a part of what was copied.
Result<QVariantList> GXPostEffectCommands::readPayload(const QByteArray& data)
{
    using R = Result<QVariantList>;
    PropertyList::Limits limits;
    // The size limit goes to the reader, and the number of archives is limited before they are
    // checked one by one.
    limits.maxBytes = GXView::kMaxPastePayloadBytes;
    const Result<QVariant> read = PropertyList::read(data, limits);
    if (!read)
        return R::failure(read.error());
    // A map would fail the list test below as well; this test gives the keyed archive a message of
    // its own.
    if (isMap(*read) && read->toMap().contains(QStringLiteral("$archiver")))
        return R::failure(QStringLiteral("a keyed archive"));
    if (read->typeId() != QMetaType::QVariantList)
        return R::failure(QStringLiteral("not a list of effects"));
    const QVariantList archives = read->toList();
    if (archives.isEmpty())
        return R::failure(QStringLiteral("no effects"));
    if (archives.size() > GX3PostEffectList::maximumPostEffectCount)
        return R::failure(QStringLiteral("%1 effects").arg(archives.size()));
    for (qsizetype i = 0; i < archives.size(); ++i) {
        if (Status checked = checkPastedArchive(archives.at(i), i); !checked)
            return R::failure(checked.error());
    }
    return archives;
}

bool GXPostEffectCommands::pasteArchives(const QVariantList& archives, qsizetype index, GX3Layer* layer,
                                         const QString& actionName)
{
    GX3Document* doc = document();
    GX3DataProvider2D* provider = layer ? layer->dataProvider2D() : nullptr;
    if (!doc || !provider)
        return false;
    // Present and new effects count together: 3 on the layer and 2 archives need room for 5. The
    // paste is refused whole rather than cut short.
    if (provider->postEffectCount() + archives.size() > GX3PostEffectList::maximumPostEffectCount) {
        qCWarning(lcEffectCommands) << "Paste refused: the layer would hold more effects than it may";
        return false;
    }
    for (qsizetype i = 0; i < archives.size(); ++i) {
        // Checked here too, because duplicateEffect() brings archives that have not passed
        // readPayload(). The checks end before the undo group opens, so a refusal leaves the
        // document and its undo history as they were.
        if (Status checked = checkPastedArchive(archives.at(i), i); !checked) {
            qCWarning(lcEffectCommands).noquote() << "Paste refused:" << checked.error();
            return false;
        }
    }
    // On a layer with 3 effects an index of 9 becomes 3, which appends.
    index = std::clamp<qsizetype>(index, 0, provider->postEffectCount());

    GXUndoManager* undo = doc->undoManager();
    undo->beginUndoGrouping();
    // From the last to the first, all at the same index, so that the pasted
    // effects keep their copied order.
    for (auto it = archives.crbegin(); it != archives.crend(); ++it) {
        // With A and B pasted at 2, B goes to 2 first, then A takes 2 and moves B to 3.
        const QVariantMap archive = it->toMap();
        QVariantMap entry;
        for (const QString& key : archiveKeys()) {
            if (archive.contains(key))
                entry.insert(key, archive.value(key));
        }
        const QString filterID = archive.value(GX3PostEffectList::key_postEffectFilterId).toString();
        // A composition keeps its "name", the file that it is found by (its
        // title lacks the extension of one copied into the container).
        const QString name = filterID.isEmpty() ? archive.value(GX3PostEffectList::key_postEffectName).toString()
                                                : archive.value(GX3PostEffectList::key_postEffectTitle).toString();
        // The archived identifier came in with the keys above and is replaced by one made for the
        // new effect, so this line has to follow that loop.
        entry.insert(GX3PostEffectList::key_postEffectId, GX3PostEffectList::makePostEffectIdentifier(filterID, name));
        // Each inserted entry has a parameter map, even when its archive came without one.
        if (!entry.contains(GX3PostEffectList::key_compositionEffectsParam))
            entry.insert(GX3PostEffectList::key_compositionEffectsParam, QVariantMap());
        doc->insertDistortionEffectWithDictionary(entry, index, layer);
    }
    // Done once for the whole paste, after the last insertion and still inside the undo group.
    provider->togglePostEffectChangeTrigger();
    undo->endUndoGrouping();
    undo->setActionName(StringAdditions::localizedString(actionName));
    if (m_context.reloadTable)
        m_context.reloadTable();
    return true;
}

bool GXPostEffectCommands::pasteEffects()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(DistortionEffectPBoardType))
        return false;
    const QByteArray data = mime->data(DistortionEffectPBoardType);
    const Result<QVariantList> archives = readPayload(data);
    if (!archives) {
        qCWarning(lcEffectCommands).noquote() << "Paste refused:" << archives.error();
        return false;
    }
    // The effects go into the first selected layer only. A missing layer or document needs no test
    // here, as pasteArchives() answers false for either.
    return pasteArchives(*archives, pasteIndex(), firstSelectedLayer(), QStringLiteral("Paste Effect"));
}

// Copies and inserts in one go, with the clipboard neither read nor changed. With rows 1 and 2
// selected the copies land at 1 and 2 and the originals move to 3 and 4. With only a clicked row
// and no selection, the copy goes to the end of the list.
bool GXPostEffectCommands::duplicateEffect()
{
    const QVariantList archives = archivesForRows(rowsForCopy());
    if (archives.isEmpty())
        return false;
    return pasteArchives(archives, pasteIndex(), firstSelectedLayer(), QStringLiteral("Duplicate Effect"));
}
