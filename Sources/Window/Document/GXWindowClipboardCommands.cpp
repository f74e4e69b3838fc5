// The document window's clipboard and style commands: Copy, Paste,
// Duplicate and Delete for the canvas's layers or the style inspector's post
// effects, Select All, Copy Style and Paste Style.
#include "Sources/Window/Document/GXWindowController.h"

#include "Sources/Canvas/GXPasteboardTypes.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/GX3Unit.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3DataProvider3D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"
#include "Sources/Core3/Style3D/GX3ObjectUnit3D.h"
#include "Sources/Core3/Style3D/GX3StyleUnit3D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Filters/GXPropertyDict.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/Document/GXMenuValidation.h"
#include "Sources/Window/StyleInspector/GXStyleController.h"
#include "Sources/Window/Textures/GXTextureParameters.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPointer>

#include <functional>

Q_LOGGING_CATEGORY(lcClipboardCommands, "glyphex.window.clipboard")

namespace {

using namespace GXPasteboardTypes;

// The effect form of each clipboard command.
QByteArray effectActionFor(const QByteArray& action)
{
    if (action == "copy:")
        return "copyEffect:";
    if (action == "paste:")
        return "pasteEffect:";
    if (action == "duplicate:")
        return "duplicateEffect:";
    if (action == "delete:")
        return "deleteEffect:";
    return {};
}

// Writes a whole archive ("properties") of `target` as one undoable edit:
// the inverse writes the old archive back the same way, so that redo works
// too.
void setPropertiesWithUndo(UndoManager* undo, QObject* target, const std::function<QVariantMap()>& read,
                           const std::function<void(const QVariantMap&)>& write, const QVariantMap& value)
{
    if (!target)
        return;
    const QVariantMap old = read();
    QPointer<QObject> guarded(target);
    if (undo)
        undo->registerUndoWithTarget(target, [undo, guarded, read, write, old] {
            if (guarded)
                setPropertiesWithUndo(undo, guarded.data(), read, write, old);
        });
    write(value);
}

// The post-effect list of a 2D data provider with its parameters, as the
// list's archived entries ("composition effects param" holding the
// parameters as they are).
QVariantList archivedPostEffects(const GX3DataProvider2D& provider)
{
    QVariantList entries;
    for (const QVariant& entry : provider.postEffects()) {
        const QString identifier = entry.toMap().value(GX3DataProvider2D::key_postEffectId).toString();
        const QVariantMap archived = provider.dictionaryForPostEffectWithIdentifier(identifier);
        entries.append(archived.isEmpty() ? entry : QVariant(archived));
    }
    return entries;
}

// Replaces the target's post effects by `entries` through the list's
// undoable edits, so that undo brings back the old list with its
// parameters. Each entry passes the list's archive checks; a refused one is
// left out (logged by the list).
void replacePostEffectsWithUndo(UndoManager* undo, GX3DataProvider2D& provider, const QVariantList& entries)
{
    GX3PostEffectList& list = provider.postEffectListObject();
    for (const QVariant& entry : provider.postEffects()) {
        const QString identifier = entry.toMap().value(GX3DataProvider2D::key_postEffectId).toString();
        list.removePostEffect(undo, identifier);
    }
    qsizetype index = 0;
    for (const QVariant& entry : entries) {
        QVariantMap descriptor = entry.toMap();
        // A descriptor without parameters still gets its (empty) dictionary.
        if (!descriptor.contains(GX3DataProvider2D::key_compositionEffectsParam))
            descriptor.insert(GX3DataProvider2D::key_compositionEffectsParam, QVariantMap());
        if (list.insertPostEffect(undo, descriptor, index))
            ++index;
    }
}

enum class ValueKind
{
    Number,
    Text,
    Bytes,
    Date,
    List,
    Dictionary,
    Other,
};

ValueKind kindOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return ValueKind::Number;
    case QMetaType::QString:
        return ValueKind::Text;
    case QMetaType::QByteArray:
        return ValueKind::Bytes;
    case QMetaType::QDateTime:
        return ValueKind::Date;
    case QMetaType::QVariantList:
        return ValueKind::List;
    case QMetaType::QVariantMap:
        return ValueKind::Dictionary;
    default:
        return ValueKind::Other;
    }
}

// The first entry of a pasted archive whose value is of another kind than
// the restored object writes under the same key (a number where a colour
// belongs): the reader skipped it and kept its default, which a paste must
// not hand on as if it had been copied. Empty when every shared entry agrees.
QString firstKindMismatch(const QVariant& pasted, const QVariant& restored, const QString& path = QString())
{
    // A value with no property-list form of its own is written in some
    // other form: nothing to compare.
    if (kindOf(pasted) == ValueKind::Other || kindOf(restored) == ValueKind::Other)
        return QString();
    if (kindOf(pasted) != kindOf(restored))
        return path.isEmpty() ? QStringLiteral("(root)") : path;
    if (kindOf(pasted) == ValueKind::Dictionary) {
        const QVariantMap given = pasted.toMap();
        const QVariantMap written = restored.toMap();
        for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
            const auto found = written.constFind(it.key());
            if (found == written.constEnd())
                continue;
            const QString mismatch =
                firstKindMismatch(it.value(), found.value(), path.isEmpty() ? it.key() : path + QLatin1Char('/') + it.key());
            if (!mismatch.isEmpty())
                return mismatch;
        }
    } else if (kindOf(pasted) == ValueKind::List) {
        const QVariantList given = pasted.toList();
        const QVariantList written = restored.toList();
        if (given.size() == written.size())
            for (qsizetype i = 0; i < given.size(); ++i) {
                const QString mismatch = firstKindMismatch(given[i], written[i], path + QStringLiteral("/%1").arg(i));
                if (!mismatch.isEmpty())
                    return mismatch;
            }
    }
    return QString();
}

} // namespace

bool GXWindowController::isEffectTableFocused() const
{
    const GXEffectTableView* table = m_styleController ? m_styleController->effectsDistortionTableView() : nullptr;
    return table && QApplication::focusWidget() == table;
}

bool GXWindowController::validateClipboardCommand(const QByteArray& action, GXCommandState& state)
{
    const QByteArray effectAction = effectActionFor(action);
    if (!effectAction.isEmpty() && isEffectTableFocused())
        return m_menuValidation->validate(effectAction, state, GXCommandsRouter::validatingSender());
    // The commands of this file that the menus' rules decide.
    if (action == "copyStyle:" || action == "applyStyle:" || action == "copyTextureParamInfo:"
        || action == "pasteTextureParamInfo:" || action == "copyEffect:" || action == "pasteEffect:"
        || action == "duplicateEffect:" || action == "deleteEffect:") {
        state.enabled = document() != nullptr;
        return true;
    }
    return false;
}

bool GXWindowController::performClipboardCommand(const QByteArray& action, QObject* sender)
{
    const QByteArray effectAction = effectActionFor(action);
    if (!effectAction.isEmpty() && isEffectTableFocused()) {
        performClipboardCommand(effectAction, sender);
        return true;
    }
    const EffectClipboardCommands& effects = m_effectClipboardCommands;
    const auto run = [sender](const std::function<void(QObject*)>& command) {
        if (command)
            command(sender);
        else
            qCInfo(lcClipboardCommands, "No post-effect command is installed");
    };
    if (action == "copyEffect:")
        run(effects.copyEffect);
    else if (action == "pasteEffect:")
        run(effects.pasteEffect);
    else if (action == "duplicateEffect:")
        run(effects.duplicateEffect);
    else if (action == "deleteEffect:")
        run(effects.deleteEffect);
    else if (action == "copyStyle:")
        copyStyle();
    else if (action == "applyStyle:")
        applyStyle();
    else if (action == "copyTextureParamInfo:")
        copyTextureParamInfo(sender);
    else if (action == "pasteTextureParamInfo:")
        pasteTextureParamInfo(sender);
    else
        return false;
    return true;
}

void GXWindowController::copyStyle()
{
    if (document() && editView()->selectedLayersCount() > 0)
        editView()->copyWithPBoardTypes({GlyphexLayerStylePBoardType});
}

bool GXWindowController::applyStyle()
{
    GX3Document* doc = document();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!doc || !data)
        return false;
    // The bounded reader of the canvas's paste: no keyed archive, no payload
    // beyond the paste limits.
    QString error;
    const std::optional<QVariant> root = GXView::pastePropertyList(*data, {GlyphexLayerStylePBoardType}, &error);
    if (!root || root->typeId() != QMetaType::QVariantList) {
        qCWarning(lcClipboardCommands) << "Paste Style: no layer style on the clipboard" << error;
        return false;
    }
    const QVariantList archives = root->toList();
    if (archives.size() > GXView::kMaxPasteItems) {
        qCWarning(lcClipboardCommands) << "Paste Style refused: more than" << GXView::kMaxPasteItems << "layers";
        return false;
    }
    if (archives.isEmpty() || archives.first().typeId() != QMetaType::QVariantMap) {
        qCWarning(lcClipboardCommands) << "Paste Style: the style data holds no layer archive";
        return false;
    }
    // The copied layer only carries the style; it never joins the document.
    auto copied = std::make_unique<GX3Layer>();
    if (!copied->deserialize(archives.first().toMap(), GXEnvironment::buildVersion())) {
        qCWarning(lcClipboardCommands) << "Paste Style: the layer archive does not read";
        return false;
    }
    // Every style entry the archive gives must be of the kind the style
    // writes back: a style the reader had to patch up is no copied style.
    const QVariantMap archive = archives.first().toMap();
    const QVariantMap restored = copied->serialize();
    for (const QString& key : {GX3Layer::key_styleUnit, GX3Layer::key_styleUnit3D, GX3Layer::key_dataProvider2D}) {
        if (!archive.contains(key) || !restored.contains(key))
            continue;
        if (const QString mismatch = firstKindMismatch(archive.value(key), restored.value(key), key); !mismatch.isEmpty()) {
            qCWarning(lcClipboardCommands).noquote() << "Paste Style refused: the entry" << mismatch << "is of the wrong kind";
            return false;
        }
    }
    const bool copied3D = copied->is3D();
    GX3StyleUnit2D* copiedStyle2D = copied3D ? nullptr : copied->styleUnit2D();
    GX3DataProvider2D* copiedProvider2D = copied3D ? nullptr : copied->dataProvider2D();
    GX3StyleUnit3D* copiedStyle3D = copied3D ? copied->styleUnit3D() : nullptr;
    if (copied3D ? !copiedStyle3D : !copiedStyle2D) {
        qCWarning(lcClipboardCommands) << "Paste Style: the layer archive carries no style";
        return false;
    }

    GXUndoManager* undo = doc->undoManager();
    undo->beginUndoGrouping();
    for (GX3Layer* target : editView()->selectedLayers()) {
        if (target->is3D() != copied3D)
            continue;
        if (copied3D) {
            GX3StyleUnit3D* style = target->styleUnit3D();
            if (!style)
                continue;
            const auto setUnit = [undo](GX3Unit* unit, const GX3Unit* source) {
                if (!unit || !source)
                    return;
                setPropertiesWithUndo(
                    undo, unit, [unit] { return unit->properties(); },
                    [unit](const QVariantMap& value) { unit->setProperties(value); }, source->properties());
            };
            const GX3ObjectUnit3D* copiedObject = copiedStyle3D->objectUnit();
            GX3ObjectUnit3D* object = style->objectUnit();
            if (copiedObject && copiedObject->dataProvider() && object && object->dataProvider()) {
                GX3DataProvider3D* provider = object->dataProvider();
                setPropertiesWithUndo(
                    undo, provider, [provider] { return provider->properties(); },
                    [provider](const QVariantMap& value) { provider->setProperties(value); },
                    copiedObject->dataProvider()->properties());
            }
            for (const std::shared_ptr<GX3Unit>& unit : copiedStyle3D->copyEssentialUnits()) {
                GX3Unit* own = unit->name() == QLatin1String("materialUnit")
                                   ? static_cast<GX3Unit*>(style->materialUnit())
                                   : style->unitNamed(unit->name()).get();
                setUnit(own, unit.get());
            }
            setUnit(style->shadowUnit(), copiedStyle3D->shadowUnit());
            setUnit(style->glowUnit(), copiedStyle3D->glowUnit());
        } else {
            GX3StyleUnit2D* style = target->styleUnit2D();
            GX3DataProvider2D* provider = target->dataProvider2D();
            if (!style || !provider)
                continue;
            QVariantMap properties = copiedStyle2D->properties();
            // A layer made from a pasted picture keeps its picture.
            if (target->tag() == GX3Layer::kTagConvertedPictureLayer)
                properties.remove(GX3StyleUnit2D::key_textureUnit);
            doc->setOneValueWithKeyPathForTarget(properties, QStringLiteral("properties"), style);
            // The effects and their parameters are part of the step, so that
            // undo gives the whole old style back.
            replacePostEffectsWithUndo(undo, *provider,
                                       copiedProvider2D ? archivedPostEffects(*copiedProvider2D) : QVariantList());
            style->updateScaleFactor();
        }
    }
    doc->validateLayers();
    doc->validateSelection();
    undo->setActionName(StringAdditions::localizedString(QStringLiteral("Paste Style")));
    undo->endUndoGrouping();
    editView()->drawingLayersCheck();
    editView()->update();
    return true;
}

// ---- Texture parameters ------------------------------------------------------------

namespace {

// The well a texture-parameter command came from: the sender itself, or the
// delegate of the menu it was chosen in.
const GXTextureParameters::BindingSource* bindingSourceOf(QObject* sender)
{
    if (const auto* source = dynamic_cast<const GXTextureParameters::BindingSource*>(sender))
        return source;
    if (const auto* item = qobject_cast<QAction*>(sender)) {
        for (QObject* associated : item->associatedObjects()) {
            QObject* delegate = associated->property(GXTextureParameters::menuDelegateProperty).value<QObject*>();
            if (const auto* source = dynamic_cast<const GXTextureParameters::BindingSource*>(delegate))
                return source;
        }
    }
    return nullptr;
}

// One parameter of an effect written with its inverse registered, so that
// undo and redo both go through here.
void setEffectParameterWithUndo(UndoManager* undo, GXPropertyDict* dict, const QString& key, const QVariant& value)
{
    const QVariant old = dict->value(key);
    QPointer<GXPropertyDict> guarded(dict);
    undo->registerUndoWithTarget(dict, [undo, guarded, key, old] {
        if (!guarded)
            return;
        if (old.isValid())
            setEffectParameterWithUndo(undo, guarded.data(), key, old);
        else {
            const QVariant now = guarded->value(key);
            guarded->removeObjectForKey(key);
            undo->registerUndoWithTarget(guarded.data(), [undo, guarded, key, now] {
                if (guarded)
                    setEffectParameterWithUndo(undo, guarded.data(), key, now);
            });
            guarded->setUpdateTrigger(!guarded->updateTrigger());
        }
    });
    dict->setValue(key, value);
}

} // namespace

void GXWindowController::copyTextureParamInfo(QObject* sender)
{
    if (const GXTextureParameters::BindingSource* source = bindingSourceOf(sender))
        copyTextureParameters(source->infoForBinding(QStringLiteral("dataRef")));
}

void GXWindowController::pasteTextureParamInfo(QObject* sender)
{
    if (const GXTextureParameters::BindingSource* source = bindingSourceOf(sender))
        pasteTextureParameters(source->infoForBinding(QStringLiteral("dataRef")));
}

bool GXWindowController::copyTextureParameters(const GXTextureParameters::BindingInfo& info)
{
    QObject* source = GXTextureParameters::copySource(info);
    if (!source)
        return false;
    auto* data = new QMimeData;
    data->setData(GXTextureParameters::pasteboardType,
                  GXTextureParameters::encode(GXTextureParameters::copiedParameters(source, info.keyPath)));
    QApplication::clipboard()->setMimeData(data);
    return true;
}

bool GXWindowController::pasteTextureParameters(const GXTextureParameters::BindingInfo& info)
{
    GX3Document* doc = document();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!doc || !data || !data->hasFormat(GXTextureParameters::pasteboardType))
        return false;
    const Result<QVariantMap> parameters = GXTextureParameters::decode(data->data(GXTextureParameters::pasteboardType));
    if (!parameters) {
        qCWarning(lcClipboardCommands).noquote() << "Paste texture parameters refused:" << parameters.error();
        return false;
    }
    QObject* target = GXTextureParameters::pasteTarget(info);
    const QList<QPair<QString, QVariant>> changes = GXTextureParameters::pasteChanges(*parameters, target, info.keyPath);
    if (changes.isEmpty())
        return false;
    // One undo step, which marks the document changed.
    GXUndoManager* undo = doc->undoManager();
    undo->beginUndoGrouping();
    auto* dict = qobject_cast<GXPropertyDict*>(target);
    for (const auto& [key, value] : changes) {
        if (dict)
            setEffectParameterWithUndo(undo, dict, key, value);
        else
            doc->setOneValueWithKeyForTarget(value, key, target);
    }
    undo->endUndoGrouping();
    editView()->update();
    return true;
}
