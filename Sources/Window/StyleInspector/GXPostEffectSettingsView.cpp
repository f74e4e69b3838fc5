/*
 * Turns the input keys and attributes of a filter into a column of labelled controls for a
 * popover, each bound by key path to the effect's value under the window controller. Inputs are
 * read from the filter first, then the height is summed over the keys, and the rows are placed
 * downwards from that height, so the row sizes in the height sum and in the layout have to change
 * together. One stored preference decides whether a picture row with pan inputs starts with its
 * extra area, and both passes read it. Opening or closing that area later moves the existing rows
 * instead of building them again. A small adapter at the end lets the placement pop-up be bound by
 * the tag of its chosen item.
 */
#include "Sources/Window/StyleInspector/GXPostEffectSettingsView.h"

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXGroupControlView.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXPopoverContentView.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QAbstractButton>
#include <QMetaObject>

#include <algorithm>
#include <initializer_list>

namespace {

const QString kClass = kCIAttributeClass;
// With attributes at hand, only inputs of these two classes are public; any other class gets
// neither a row nor height.
const QString kNumberClass = QStringLiteral("NSNumber");
const QString kImageClass = QStringLiteral("CIImage");
// Pan and scale are set while the texture is fitted or tiled, rotation while
// it is tiled.
const QString kFitOrTile = QStringLiteral("BooleanMatchPositionValueTransformer");
const QString kTiled = QStringLiteral("GXBooleanPref1ValueTransformer");

// Inputs refused by name before their attributes are looked at, so a number among them gets no row
// either.
const QStringList& pipelineKeys()
{
    static const QStringList keys{kCIInputImageKey, GXFilter::inputHeightKey, GXFilter::inputDrawScaleKey,
                                  GXFilter::inputEffectsScaleFactorKey};
    return keys;
}

// Keys that never get a row of their own: the picture row controls them.
const QStringList& textureGroupKeys()
{
    static const QStringList keys{QStringLiteral("X_Pan"),         QStringLiteral("Y_Pan"),
                                  QStringLiteral("Rotation"),      QStringLiteral("Invert"),
                                  QStringLiteral("inputX_Pan"),    QStringLiteral("inputY_Pan"),
                                  QStringLiteral("inputRotation"), QStringLiteral("inputInvert"),
                                  QStringLiteral("inputPlacement")};
    return keys;
}

// The keys the height skips (the switch "Invert" is counted there).
const QStringList& heightSkippedKeys()
{
    static const QStringList keys{QStringLiteral("X_Pan"),      QStringLiteral("Y_Pan"),
                                  QStringLiteral("Rotation"),   QStringLiteral("inputX_Pan"),
                                  QStringLiteral("inputY_Pan"), QStringLiteral("inputRotation"),
                                  QStringLiteral("inputPlacement")};
    return keys;
}

// A key without attributes gives an empty map. Its class then reads as an empty string, so the key
// fails the public test and is passed over.
QVariantMap attributeOf(const QVariantMap& attributes, const QString& key)
{
    return attributes.value(key).toMap();
}

bool isImageInput(const QVariantMap& attribute)
{
    return attribute.value(kClass).toString() == kImageClass;
}

bool isBooleanInput(const QVariantMap& attribute)
{
    return attribute.value(kClass).toString() == kNumberClass
           && attribute.value(kCIAttributeType).toString() == kCIAttributeTypeBoolean;
}

// The number class alone is not enough: a number of another type is public and gets a label, but
// no slider group.
bool isScalarInput(const QVariantMap& attribute)
{
    return attribute.value(kClass).toString() == kNumberClass
           && attribute.value(kCIAttributeType).toString() == kCIAttributeTypeScalar;
}

// The stored preference counts only when the keys hold an X pan input. Without one the result is
// false, whatever the user chose for other effects.
bool expandedForKeys(const QStringList& keys)
{
    const bool pan = keys.contains(QStringLiteral("X_Pan")) || keys.contains(QStringLiteral("inputX_Pan"));
    return pan && GXWorkspace::userDefaults().boolForKey(GXPostEffectSettingsView::expandControlsKey);
}

// Places a widget by its y-up frame in a view of height `height`.
void place(QWidget* widget, double height, const QRectF& yUp)
{
    // Qt counts y from the top, so the top edge is the height less the frame's upper edge: in a
    // view 106 high, a frame at y 20 and 18 high gets the top 106 - 20 - 18 = 68. `height` must be
    // the one the rows were laid out for.
    widget->setGeometry(qRound(yUp.x()), qRound(height - yUp.y() - yUp.height()), qRound(yUp.width()),
                        qRound(yUp.height()));
}

Binding::Options options(const QString& transformer = QString())
{
    Binding::Options o;
    o.valueTransformerName = transformer;
    return o;
}

void bindTo(QObject* control, const QByteArray& property, QObject* controller, const QString& keyPath,
            const QString& transformer = QString())
{
    new Binding(control, property, controller, keyPath, options(transformer), control);
}

} // namespace

// ---- Inputs ---------------------------------------------------------------------------

GXPostEffectSettingsView::Inputs GXPostEffectSettingsView::inputsOfFilter(const CIFilter* filter)
{
    Inputs inputs;
    // Without a filter both the keys and the attributes stay empty, which later gives a height of
    // 0 and a view without rows.
    if (!filter)
        return inputs;
    inputs.keys = filter->inputKeys();
    inputs.attributes = filter->attributes();
    // Only the attributes are written here, so the keys keep the filter's order, which is also the
    // order of the rows. An entry the filter supplies for its texture is kept; without the added
    // one, the empty class would make the texture fail the public test.
    for (const QString& key : std::as_const(inputs.keys)) {
        // The filters take their texture from a file reference: an image
        // input the inspector offers as a picture well.
        if (key == GXFilter::inputTextureKey && !inputs.attributes.contains(key))
            inputs.attributes.insert(key, QVariantMap{{kClass, kImageClass}, {kCIAttributeName, key}});
    }
    return inputs;
}

GXPostEffectSettingsView::Inputs GXPostEffectSettingsView::inputsOfEffect(GX3DataProvider2D* provider,
                                                                          qsizetype index)
{
    if (!provider)
        return Inputs();
    // The shared pointer keeps the filter alive while its inputs are read. A null filter is
    // handled by inputsOfFilter.
    const std::shared_ptr<CIFilter> filter = provider->compositionAtIndex(index);
    return inputsOfFilter(filter.get());
}

// A null `attributes` means that the name alone decides, while an empty map is a description
// without a class and is refused. The two are therefore not interchangeable for callers.
bool GXPostEffectSettingsView::isPublicDistortionEffectInputKey(const QString& key, const QVariantMap* attributes)
{
    if (pipelineKeys().contains(key))
        return false;
    if (!attributes)
        return true;
    const QString inputClass = attributes->value(kClass).toString();
    return inputClass == kNumberClass || inputClass == kImageClass;
}

// Both places are filled by one arg call, so a percent sign in the identifier is not taken for a
// place marker. Identifier "fx" and key "inputScale" give a path ending in
// "postEffect.fx.inputScale".
QString GXPostEffectSettingsView::inputPath(const QString& identifier, const QString& key)
{
    return QStringLiteral("selectedLayersController.selection.dataProvider2D.postEffect.%1.%2").arg(identifier, key);
}

// Pictures are bound through a key of their own: "inputTexture" becomes "inputTexture_dataRef"
// under the same identifier.
QString GXPostEffectSettingsView::imagePath(const QString& identifier, const QString& key)
{
    return inputPath(identifier, key + QStringLiteral("_dataRef"));
}

QString GXPostEffectSettingsView::displayNameOfInput(const QString& key, const QVariantMap& attributes)
{
    const QString given = attributes.value(kCIAttributeDisplayName).toString();
    if (!given.isEmpty())
        return given;
    // The key in words: "inputX_Pan" is "X Pan", "inputMinValue" "Min Value".
    QString name = key;
    // The length test comes first because at(5) needs a sixth character. The prefix goes only
    // before a capital, so "inputs" stays whole.
    if (name.size() > 5 && name.startsWith(QLatin1String("input")) && name.at(5).isUpper())
        name.remove(0, 5);
    QString words;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('_')) {
            words += QLatin1Char(' ');
            continue;
        }
        // A space goes only between a small letter and a capital. "MinValue" becomes "Min Value",
        // a run of capitals stays together, and in "X_Pan" the underscore has already given the
        // space, so the P adds none.
        if (c.isUpper() && i > 0 && name.at(i - 1).isLower())
            words += QLatin1Char(' ');
        words += c;
    }
    // Leading, trailing and doubled underscores leave extra spaces, which are removed here. A key
    // made of underscores alone would end up empty and is shown as it is.
    words = words.simplified();
    return words.isEmpty() ? key : words;
}

// ---- Height ---------------------------------------------------------------------------

double GXPostEffectSettingsView::settingsViewHeightForInputKeys(const QStringList& keys, const QVariantMap& attributes)
{
    // Adds up the room for the rows, then the parts counted once. With "inputScale" as a scalar
    // and one switch that is 48 + 16 + 26 + 32 = 122.
    const bool expanded = expandedForKeys(keys);
    double height = 0;
    for (const QString& key : keys) {
        const QVariantMap attribute = attributeOf(attributes, key);
        if (!isPublicDistortionEffectInputKey(key, &attribute))
            continue;
        if (isUseAlternateControls() && heightSkippedKeys().contains(key))
            continue;
        if (isImageInput(attribute)) {
            height += 104 + (expanded ? 34 : 0);
        } else if (isBooleanInput(attribute)) {
            // This switch adds nothing because it is the check box inside the picture row.
            if (key != QLatin1String("inputInvert"))
                height += 26;
        } else if (attribute.value(kClass).toString() == kNumberClass) {
            // The extra 16 is the room for the separator under the scale row; the layout takes the
            // same 16 off its position.
            height += 48 + (key == QLatin1String("inputScale") ? 16 : 0);
        }
    }
    // Added once for the whole view, unlike the 34 above, which every picture row adds. One
    // expanded picture therefore takes 104 + 34 + 22 = 160 before the margins.
    if (expanded)
        height += 22;
    // The margins are added only when there is a row, so a filter without public inputs gives
    // exactly 0.
    if (int(height) > 0)
        height += 32;
    return height;
}

// ---- View -----------------------------------------------------------------------------

GXPopoverContentView* GXPostEffectSettingsView::settingsViewForInputKeys(
    const QStringList& keys, const QVariantMap& attributes, const QString& identifier, QObject* windowController,
    QObject* textureTarget)
{
    // Needed before any row is made: frames are given from the bottom edge up and are turned into
    // Qt positions with this height.
    const double H = settingsViewHeightForInputKeys(keys, attributes);
    auto* view = new GXPopoverContentView();
    view->setObjectName(QStringLiteral("postEffectSettingsView"));
    view->resize(int(kWidth), int(H));
    view->setOpaqueView(true);
    const double W = kWidth;
    // The bottom edge of the next row's label, counted from the view's bottom. With one scalar and
    // one switch H is 48 + 26 + 32 = 106: the scalar's label stands at 72, and the switch row
    // follows at 72 - 48 = 24.
    double y = H - 20 - 14;

    const QString filterName = attributes.value(kCIAttributeFilterName).toString();
    bool inputNames = false;
    for (const QString& key : keys) {
        const QVariantMap attribute = attributeOf(attributes, key);
        if (!isPublicDistortionEffectInputKey(key, &attribute))
            continue;
        const QString title = StringAdditions::localizedString(displayNameOfInput(key, attribute));
        // Set by any public key met so far, the picture's own key included. It decides whether the
        // picture row binds pan and rotation under the "input" names or the bare ones. It has to
        // come before the skip below, since pan and rotation keys get no row but still count here.
        if (key.startsWith(QLatin1String("input")))
            inputNames = true;
        if (textureGroupKeys().contains(key))
            continue;

        // Handled before the label is made, because a check box carries its own title.
        if (isBooleanInput(attribute)) {
            auto* check = new GXCheckBox(view);
            check->setObjectName(key);
            check->setTitle(title);
            place(check, H, QRectF(8, y - 4, W - 24, 18));
            bindTo(check, "value", windowController, inputPath(identifier, key));
            y -= 26;
            continue;
        }

        // A label: not editable, not selectable, without frame or
        // background.
        auto* label = new GXUITextField(view);
        // The control itself is named by the bare key, so label and control can be found apart.
        label->setObjectName(key + QStringLiteral("Label"));
        label->setText(title);
        // Sized before it is placed, because the frame below reads the label's width and height.
        // Short titles still get a width of 32.
        label->resize(label->sizeHint().width(), label->sizeHint().height());
        place(label, H, QRectF(8, y, std::max(32, label->width()), label->height()));

        if (isScalarInput(attribute)) {
            // A bound missing from the attributes reads as 0.
            const double minimum = attribute.value(kCIAttributeMin).toDouble();
            const double maximum = attribute.value(kCIAttributeMax).toDouble();
            // Made at the width it takes in the view, so that its field and
            // stepper stand at its right edge from the start.
            GXGroupControlView* group =
                GXGroupControlView::groupControlsView(QSizeF(W - 24, kSliderGroupHeight), minimum, maximum, true, view);
            // Without a group the label stands alone, and the next row moves up to 22 below it.
            if (!group) {
                y -= 22;
                continue;
            }
            group->setObjectName(key);
            group->setCaption(title);
            group->bind("value", windowController, inputPath(identifier, key), options());
            const double h = group->height();
            // The group hangs under its label: its upper edge is 4 below the label's bottom edge,
            // however high the group is.
            place(group, H, QRectF(16, y - 4 - h, W - 24, h));
            y -= 48;
            // The scale has a meaning only for some placements, so the slider group and its label
            // are both enabled by the placement value.
            if (key == QLatin1String("inputScale")) {
                const QString placement = inputPath(identifier, QStringLiteral("inputPlacement"));
                group->bind("enabled", windowController, placement, options(kFitOrTile));
                bindTo(label, "enabled", windowController, placement,
                       kFitOrTile);
                auto* separator = new GXBackgroundView(view);
                separator->setColorName(QStringLiteral("contentPanelBackgroundColor"));
                separator->setDrawTopLine(true);
                separator->setSeparatorInset(10);
                separator->setSeparatorColorName(QStringLiteral("sharpBackgroundViewColor"));
                // y has already moved past the slider here. From a label at 72 it is 24, so the
                // line stands at 32, and the next row starts at 8.
                place(separator, H, QRectF(0, y + 8, W, 2));
                y -= 16;
            }
            continue;
        }

        if (isImageInput(attribute)) {
            // Looks through all the keys, not only those already passed, so pan and rotation
            // inputs listed after the picture are found too.
            auto hasAny = [&keys](std::initializer_list<const char*> names) {
                return std::any_of(names.begin(), names.end(),
                                   [&keys](const char* name) { return keys.contains(QLatin1String(name)); });
            };
            const bool pan = hasAny({"X_Pan", "Y_Pan", "inputX_Pan", "inputY_Pan"});
            const bool rotation = hasAny({"Rotation", "inputRotation"});
            const bool expanded = pan && GXWorkspace::userDefaults().boolForKey(expandControlsKey);
            GXGroupControlView* group = GXGroupControlView::groupImageControlsView(
                expanded, pan ? expandAction : QByteArray(), pan, rotation, view);
            group->setObjectName(key);
            GXSharpImageView* well = group->imageView();
            // Tells the receiver of the well's action which input it belongs to. It is the tail of
            // the bound key path, without the part that leads to the selection.
            well->setProperty("representedObject", QStringLiteral("%1.%2_dataRef").arg(identifier, key));
            well->setContainerFolder(GXWorkspace::texturesFolder());
            if (textureTarget) {
                // The target is the connection's context, so the connection ends when the target
                // is destroyed. The method is called by name: the target must offer it as a slot
                // or invokable taking a QObject*, and a wrong name shows only at run time.
                QObject::connect(well, &GXSharpImageView::action, textureTarget, [textureTarget, well] {
                    QMetaObject::invokeMethod(textureTarget, "distortionEffectTextureImageView", Q_ARG(QObject*, well));
                });
            }
            if (pan) {
                if (QAbstractButton* expand = group->expandControlsButton(); expand && textureTarget) {
                    QObject::connect(expand, &QAbstractButton::clicked, textureTarget, [textureTarget, expand] {
                        QMetaObject::invokeMethod(textureTarget, "toggleExpandControls", Q_ARG(QObject*, expand));
                    });
                }
                // showExpandControls works on the group recorded here. A view without pan inputs
                // records none and keeps its size when asked to expand.
                view->setExpandGroupControlView(group);
            }
            // Read from the group after it was built, because its height depends on whether the
            // extra area is shown.
            const double h = group->height();
            place(group, H, QRectF(16, y - h - 8, group->width(), h));
            if (group->stereoSlider())
                group->stereoSlider()->setMaxRadius(1000);

            bindTo(well, "dataRef", windowController, imagePath(identifier, key));
            const QString placement = inputPath(identifier, QStringLiteral("inputPlacement"));
            const QString rotationKey = inputNames ? QStringLiteral("inputRotation") : QStringLiteral("Rotation");
            if (rotation) {
                if (GXStereoSlider* stereo = group->stereoSlider()) {
                    // The slider binds to one "Pan" value without a prefix, whichever names the
                    // keys use, while the text fields below bind X and Y separately.
                    bindTo(stereo, "value", windowController, inputPath(identifier, QStringLiteral("Pan")));
                    bindTo(stereo, "enabled", windowController, placement,
                           kFitOrTile);
                }
                if (GXCircularSlider* dial = group->circularSlider()) {
                    // The dial's conversion depends on the filter's name. A filter without a name
                    // in its attributes takes the second transformer, like every filter but
                    // "GXBrushFilter".
                    const QString degrees = filterName == QLatin1String("GXBrushFilter")
                                                ? QStringLiteral("DirectDegreeValueTransformer")
                                                : QStringLiteral("ReferenceDegreeValueTransformer");
                    bindTo(dial, "value", windowController, inputPath(identifier, rotationKey), degrees);
                    // The dial follows the placement only when there are pan inputs. With rotation
                    // alone it gets no "enabled" binding, so the placement does not switch it off.
                    if (pan)
                        bindTo(dial, "enabled", windowController, placement,
                               kTiled);
                }
            }
            if (GXCheckBox* invert = group->checkBoxButton()) {
                invert->setTitle(StringAdditions::localizedString(QStringLiteral("Inverse")));
                bindTo(invert, "value", windowController, inputPath(identifier, QStringLiteral("inputInvert")));
            }
            if (GXPopUpButton* popUp = group->placementPopupButton()) {
                // The binding goes to the adapter, not to the pop-up, because the placement is
                // stored as a tag and not as a title or position. The adapter is the pop-up's
                // child and goes away with it.
                auto* tag = new GXPopUpSelectedTag(popUp);
                bindTo(tag, "selectedTag", windowController, placement);
            }
            if (pan) {
                const QString xKey = inputNames ? QStringLiteral("inputX_Pan") : QStringLiteral("X_Pan");
                const QString yKey = inputNames ? QStringLiteral("inputY_Pan") : QStringLiteral("Y_Pan");
                const QString fieldRotation = rotation ? rotationKey : QStringLiteral("Rotation");
                if (GXTextField* x = group->xPanTextField()) {
                    bindTo(x, "value", windowController, inputPath(identifier, xKey));
                    bindTo(x, "enabled", windowController, placement, kFitOrTile);
                }
                if (GXTextField* yField = group->yPanTextField()) {
                    bindTo(yField, "value", windowController, inputPath(identifier, yKey));
                    bindTo(yField, "enabled", windowController, placement,
                           kFitOrTile);
                }
                if (GXTextField* r = group->rotationTextField()) {
                    bindTo(r, "value", windowController, inputPath(identifier, fieldRotation));
                    bindTo(r, "enabled", windowController, placement, kTiled);
                }
            }
            // The group's bottom edge is at y - h - 8, so the next row's label stands 20 below it.
            y -= h + 28;
        }
        // Any other input keeps its label alone.
    }
    // Done last, because the width follows from the controls now in place. The height stays as
    // computed at the start.
    view->resize(contentWidth(view), view->height());
    return view;
}

// Lays out the group again and moves the rows below it, but only returns the size the view needs;
// the caller has to resize the view. Without a recorded group the present size comes back, and
// without a view an invalid one.
QSize GXPostEffectSettingsView::showExpandControls(GXPopoverContentView* view, bool show)
{
    GXGroupControlView* group = view ? view->expandGroupControlView() : nullptr;
    if (!group)
        return view ? view->size() : QSize();
    // Taken before the new layout, because it serves both to measure the change and to tell which
    // rows were below the group.
    const int bottom = group->geometry().bottom();
    group->layoutWithShowExpandControls(show);
    // The group grows or shrinks below its top; the rows under it keep
    // their distance to the view's bottom edge, so they move with it.
    const int change = group->geometry().bottom() - bottom;
    // Only direct children are moved, since nested controls move with their parents. If the
    // group's bottom goes from 150 to 206, a row at 170 moves to 226; on closing the change is
    // negative and the same rows move back up.
    for (QWidget* row : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (row != group && row->y() > bottom)
            row->move(row->x(), row->y() + change);
    return QSize(contentWidth(view), view->height() + change);
}

int GXPostEffectSettingsView::contentWidth(const QWidget* view)
{
    // The controls shown, not the groups that hold them: a picture group is
    // as wide as its rotation field, which shows only with the extra area.
    int right = int(kWidth);
    // Searches nested controls too. isVisibleTo tells whether a control would show once the view
    // does, so the width is also right before the popover is opened. The last test matches plain
    // QWidget objects only; subclasses are still measured.
    for (const QWidget* control : view->findChildren<QWidget*>()) {
        // Groups and plain containers hold controls; separators run the
        // width of whatever view they are in.
        if (!control->isVisibleTo(view) || qobject_cast<const GXGroupControlView*>(control)
            || qobject_cast<const GXBackgroundView*>(control) || control->metaObject() == &QWidget::staticMetaObject)
            continue;
        // Nested controls have positions relative to their parents, so the right edge is mapped to
        // the view first. The result is never less than the standard width.
        right = std::max(right, control->mapTo(view, QPoint(control->width(), 0)).x() + int(kRightInset));
    }
    return right;
}

// ---- Placement pop-up -----------------------------------------------------------------

GXPopUpSelectedTag::GXPopUpSelectedTag(GXPopUpButton* popUp)
    : QObject(popUp),
      m_popUp(popUp)
{
    // The adapter keeps no tag or enabled state of its own: each read and write goes to the
    // pop-up, so the two cannot disagree.
    setObjectName(QStringLiteral("selectedTag"));
    // The signal sends the tag read afresh from the pop-up, not the value the pop-up reports.
    connect(popUp, &GXPopUpButton::valueChanged, this, [this] { emit selectedTagChanged(selectedTag()); });
    connect(popUp, &GXPopUpButton::enabledChanged, this, &GXPopUpSelectedTag::enabledChanged);
}

// An item without data, or no current item, reads as 0 and cannot be told from an item whose tag
// is 0.
int GXPopUpSelectedTag::selectedTag() const
{
    return m_popUp->currentData().toInt();
}

void GXPopUpSelectedTag::setSelectedTag(int tag)
{
    // findData gives -1 for a tag that no item has, and the present choice then stays. If several
    // items share the tag, the first is chosen.
    const int index = m_popUp->findData(tag);
    if (index >= 0)
        m_popUp->setCurrentIndex(index);
}

bool GXPopUpSelectedTag::isEnabled() const
{
    return m_popUp->isEnabled();
}

// Emits nothing itself; the change is reported through the pop-up's own enabledChanged, which the
// constructor passes on.
void GXPopUpSelectedTag::setEnabled(bool enabled)
{
    m_popUp->setEnabled(enabled);
}
