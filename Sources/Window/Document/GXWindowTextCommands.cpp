// The document window's text commands: alignment, line spacing, kerning
// (tighten, loosen, a given value) and the font panel's changes, on every
// selected text layer, each over its own text. The range selected in the
// text inspector limits line spacing, kerning and font; without one the
// whole text changes run by run. Each command is one undo step.
#include "Sources/Window/Document/GXWindowController.h"

#include "Platform/Text/FontManager.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXStepper.h"
#include "Sources/Controls/GXTextConversion.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Content/GX3TextDataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXCommandsRouter.h"
#include "Sources/Window/StyleInspector/GXTextInspectorController.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QLineEdit>

namespace {

using RunChange = std::function<QVariantMap(const QVariantMap&)>;

// The number a control sends: a field's text, a spin box's or stepper's
// value, a menu item's data, else its "doubleValue" property.
double doubleValueOf(const QObject* sender)
{
    if (const auto* field = qobject_cast<const QLineEdit*>(sender))
        return field->text().toDouble();
    if (const auto* box = qobject_cast<const QDoubleSpinBox*>(sender))
        return box->value();
    if (const auto* stepper = qobject_cast<const GXStepper*>(sender))
        return stepper->doubleValue();
    if (const auto* item = qobject_cast<const QAction*>(sender))
        return item->data().toDouble();
    return sender ? sender->property("doubleValue").toDouble() : 0.0;
}

// The tag of the chosen cell: a button group's checked button, else the
// sender's own tag.
int selectedTagOf(const QObject* sender)
{
    if (const auto* group = qobject_cast<const QButtonGroup*>(sender))
        return group->checkedId();
    return GXCommandsRouter::tagOf(sender);
}

// Every run of the text through the change, each keeping what the change
// leaves alone.
AttributedString changedRuns(const AttributedString& text, const RunChange& change)
{
    AttributedString result = text;
    for (const AttributedString::Run& run : text.runs())
        result.setAttributes(change(run.attributes), run.start, run.length);
    return result;
}

// One pass over a selected range: the first character's attributes, changed,
// cover the whole range. A range past the end of this text covers the first
// character's run instead; one starting at or after the end changes nothing.
AttributedString changedSelection(const AttributedString& text, qsizetype location, qsizetype length,
                                  const RunChange& change)
{
    AttributedString result = text;
    if (location < 0 || location >= text.length())
        return result;
    const QVariantMap attributes = change(text.attributesAt(location));
    if (location + length <= text.length()) {
        result.setAttributes(attributes, location, length);
        return result;
    }
    for (const AttributedString::Run& run : text.runs()) {
        if (location >= run.start && location < run.start + run.length) {
            result.setAttributes(attributes, run.start, run.length);
            break;
        }
    }
    return result;
}

QVariantMap withAlignment(QVariantMap attributes, qint64 code)
{
    // A code outside the three cells leaves the alignment as it was.
    if (code >= 0 && code <= 2)
        attributes.insert(GXEnvironment::paragraphStyleAttributeName,
                          QVariant::fromValue(GXTextConversion::alignmentForStoredCode(code)));
    return attributes;
}

enum class Scope { WholeText, Selection };

// The common frame: each selected text layer's text, changed, goes back
// through setTextForLayer; line spacing and kerning show their selection
// again afterwards. The step is named once, after the last layer.
void changeTextOfLayers(GXWindowController& window, const QList<GX3Layer*>& layers, Scope scope,
                        const RunChange& change, bool restoresSelection, const QString& actionName)
{
    GX3Document* document = window.document();
    if (!document)
        return;
    GXUndoManager* undo = document->undoManager();
    undo->beginUndoGrouping();
    for (GX3Layer* layer : layers) {
        const auto* source = qobject_cast<const GX3TextDataSource*>(layer->dataSource());
        if (!source)
            continue;
        const AttributedString text = source->text();
        const auto [location, length] = window.textSelectionRange();
        const AttributedString changed = scope == Scope::Selection && length > 0
                                             ? changedSelection(text, location, length, change)
                                             : changedRuns(text, change);
        window.setTextForLayer(changed, layer);
        if (restoresSelection && length > 0)
            window.setTextSelectionRange(location, length);
    }
    undo->setActionName(actionName);
    undo->endUndoGrouping();
}

} // namespace

QList<GX3Layer*> GXWindowController::selectedTextLayers() const
{
    QList<GX3Layer*> layers;
    for (GX3Layer* layer : editView()->selectedLayers()) {
        if (layer && layer->dataSource() && layer->dataSource()->sourceType() == GX3SourceTypeText)
            layers.append(layer);
    }
    return layers;
}

GXTextInspectorController* GXWindowController::textInspector() const
{
    return qobject_cast<GXTextInspectorController*>(m_textSourceController);
}

std::pair<qsizetype, qsizetype> GXWindowController::textSelectionRange() const
{
    const GXTextInspectorController* inspector = textInspector();
    return inspector ? inspector->textSelectionRange() : std::pair<qsizetype, qsizetype>{0, 0};
}

void GXWindowController::setTextSelectionRange(qsizetype location, qsizetype length)
{
    if (GXTextInspectorController* inspector = textInspector())
        inspector->setTextSelectionRange(location, length);
}

void GXWindowController::changeAlignment(qint64 code)
{
    changeTextOfLayers(*this, selectedTextLayers(), Scope::WholeText,
                       [code](const QVariantMap& attributes) { return withAlignment(attributes, code); }, false,
                       StringAdditions::localizedString(QStringLiteral("Change Text Alignment")));
}

void GXWindowController::changeLineSpacing(double multiple)
{
    changeTextOfLayers(*this, selectedTextLayers(), Scope::Selection,
                       [multiple](const QVariantMap& attributes) {
                           return GXLinespacingConvertor::withLineHeightMultiple(attributes, multiple);
                       },
                       true, StringAdditions::localizedString(QStringLiteral("Change Line Spacing")));
}

void GXWindowController::changeKerningForLayers(const QList<GX3Layer*>& layers, int increment, double value,
                                                const QString& actionName)
{
    changeTextOfLayers(*this, layers, Scope::Selection,
                       [increment, value](const QVariantMap& attributes) {
                           const double kerning =
                               increment == 0
                                   ? value
                                   : attributes.value(GXTextConversion::kernAttributeName).toDouble() + increment / 10.0;
                           return GXKerningConvertor::withKerning(attributes, kerning);
                       },
                       true, actionName);
}

void GXWindowController::tightenKerning()
{
    changeKerningForLayers(selectedTextLayers(), -2, 0.0,
                           StringAdditions::localizedString(QStringLiteral("Tighten Kerning")));
}

void GXWindowController::loosenKerning()
{
    changeKerningForLayers(selectedTextLayers(), 2, 0.0,
                           StringAdditions::localizedString(QStringLiteral("Loosen Kerning")));
}

void GXWindowController::changeKerning(double value)
{
    changeKerningForLayers(selectedTextLayers(), 0, value,
                           StringAdditions::localizedString(QStringLiteral("Chanage Kerning")));
}

void GXWindowController::changeFont(FontManager* sender)
{
    if (!sender)
        return;
    // Each run's own font takes what the user changed in the panel; runs
    // without a font stay as they are.
    changeTextOfLayers(*this, selectedTextLayers(), Scope::Selection,
                       [sender](QVariantMap attributes) {
                           const QVariant font = attributes.value(AttributedString::fontAttributeName);
                           if (font.typeId() == QMetaType::QFont)
                               attributes.insert(AttributedString::fontAttributeName,
                                                 sender->convertFont(font.value<QFont>()));
                           return attributes;
                       },
                       false, StringAdditions::localizedString(QString()));
}

bool GXWindowController::validateWindowTextCommand(const QByteArray& action, GXCommandState& state)
{
    if (action == "changeAlignment:" || action == "alignText:" || action == "changeLineSpacing:"
        || action == "tightenKerning:" || action == "loosenKerning:" || action == "changeKerning:"
        || action == "changeFont:") {
        state.enabled = document() && !selectedTextLayers().isEmpty();
        return true;
    }
    return false;
}

bool GXWindowController::performWindowTextCommand(const QByteArray& action, QObject* sender)
{
    if (action == "changeAlignment:")
        changeAlignment(selectedTagOf(sender));
    else if (action == "alignText:")
        // The menu counts left, centre, right.
        changeAlignment(GXTextConversion::storedAlignmentForAlignTextTag(GXCommandsRouter::tagOf(sender)));
    else if (action == "changeLineSpacing:")
        changeLineSpacing(doubleValueOf(sender));
    else if (action == "tightenKerning:")
        tightenKerning();
    else if (action == "loosenKerning:")
        loosenKerning();
    else if (action == "changeKerning:")
        changeKerning(doubleValueOf(sender));
    else if (action == "changeFont:")
        changeFont(qobject_cast<FontManager*>(sender));
    else
        return false;
    return true;
}
