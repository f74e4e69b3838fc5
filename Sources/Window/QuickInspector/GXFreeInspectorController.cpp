/*
 * Builds one shared pop-over of control panels and points it at whichever window it is asked to
 * serve. buildPanels() makes the panels once, hidden; bindControls() ties their controls to key
 * paths on the selected layers through GXFreeInspectorSelection, which passes reads and writes to
 * the window's selected-layers controller and tells the controls when to read again. The transform
 * and colourise sliders bypass the bindings and write a document in undo groups of their own. A
 * show call stacks the requested panels, sizes the container and places the pop-over, so the
 * window must be set before it.
 */
#include "Sources/Window/QuickInspector/GXFreeInspectorController.h"

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/KeyValue.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXGroupControlView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStepper.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Layer/GX3DataProvider2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Layer/GXLayersController.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/GXGeneralWindowController.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Document/WindowAdditions.h"
#include "Sources/Window/QuickInspector/GXFreeInspectorLayout.h"
#include "Sources/Window/StyleInspector/GXPostEffectSettingsView.h"
#include "Sources/Window/StyleInspector/GXTextInspectorController.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPalette>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>
#include <tuple>

namespace FIL = GXFreeInspectorLayout;

Q_LOGGING_CATEGORY(lcFreeInspector, "glyphex.window.freeinspector")

namespace {

// bindTo() puts this in front of each layer key. Its head has to agree with
// GXFreeInspectorSelection::rootKey, since freeInspectorSelectionPath() turns a path with another
// head into an empty one and the control then has nothing to show.
const QString kFreeInspectorSelection = QStringLiteral("selectedLayersController.selection.");
const char* const kFreeInspectorRepresented = "representedObject";
const QColor kFreeInspectorSeparator = QColor::fromRgbF(0, 0, 0, 0.8);
// Transformers are handed to a Binding by name, so these strings must match the registered names
// exactly.
const QString kFreeInspectorDegree = QStringLiteral("DegreeValueTransformer");
const QString kFreeInspectorCubePower = QStringLiteral("GXCubePowerTransformer");

// Ranges of the colour adjustment: the hue in turns either way, the
// saturation as a factor, the brightness as an offset.
constexpr double kFreeInspectorHueMin = -0.5;
constexpr double kFreeInspectorHueMax = 0.5;
constexpr double kFreeInspectorSaturationMin = 0.0;
// The middle of each colour range is its neutral value: (-0.5 + 0.5) / 2 = 0 for the hue, (0 + 2)
// / 2 = 1 for the saturation, (-1 + 1) / 2 = 0 for the brightness. colorControls() snaps to that
// middle and resetButton() writes the same numbers, so moving one limit alone would make the two
// disagree.
constexpr double kFreeInspectorSaturationMax = 2.0;
constexpr double kFreeInspectorBrightnessMin = -1.0;
constexpr double kFreeInspectorBrightnessMax = 1.0;

// Keep the captions to ASCII: localizeControlsForLanguage() passes UTF-8 bytes here and they are
// read as Latin-1, which gives the same text only for ASCII.
QString freeInspectorText(const char* text)
{
    return StringAdditions::localizedString(QLatin1String(text));
}

// The panel starts hidden with an empty form layout, and the row helpers below append to that form
// in call order, so the order of the calls in buildPanels() is the order of the rows from top to
// bottom.
GXBackgroundView* freeInspectorPanel(QWidget* parent, const char* name)
{
    auto* panel = new GXBackgroundView(parent);
    panel->setObjectName(QLatin1String(name));
    auto* layout = new QFormLayout(panel);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setVerticalSpacing(6);
    // An explicit hide keeps the panel out of sight when the container is shown;
    // showRelativeToRect() calls show() on the ones it stacks.
    panel->hide();
    return panel;
}

QFormLayout* freeInspectorForm(QWidget* panel)
{
    // The cast is unchecked, so the panel must come from freeInspectorPanel(), which installs a
    // QFormLayout.
    return static_cast<QFormLayout*>(panel->layout());
}

// The range is set while the slider is still unbound, so that a value read later by a binding
// meets the final limits.
GXSlider* freeInspectorSlider(QWidget* panel, const char* caption, double min, double max, const char* name)
{
    auto* slider = new GXSlider(panel);
    slider->setObjectName(QLatin1String(name));
    slider->setMinValue(min);
    slider->setMaxValue(max);
    freeInspectorForm(panel)->addRow(new QLabel(freeInspectorText(caption), panel), slider);
    return slider;
}

GXCheckBox* freeInspectorCheckBox(QWidget* panel, const char* title, const char* name)
{
    auto* box = new GXCheckBox(panel);
    box->setObjectName(QLatin1String(name));
    // The layout's wording; localizeControls() shows its localisation.
    box->setProperty("freeInspectorTitle", QLatin1String(title));
    // The title starts as the unlocalised wording, which also stays in the property. Translating
    // from the property rather than from the shown text lets the box be localised again for
    // another language, since a translated title would no longer work as the lookup key.
    box->setTitle(QLatin1String(title));
    freeInspectorForm(panel)->addRow(box);
    return box;
}

// Serves both GXCircularSlider and GXStereoSlider: the type needs a constructor from a parent
// widget and the usual QWidget calls. The fixed size keeps the form from stretching the dial to
// the width of its column.
template<class Dial>
Dial* freeInspectorDial(QWidget* panel, const char* caption, const char* name)
{
    auto* dial = new Dial(panel);
    dial->setObjectName(QLatin1String(name));
    dial->setFixedSize(40, 40);
    freeInspectorForm(panel)->addRow(new QLabel(freeInspectorText(caption), panel), dial);
    return dial;
}

// The height a panel takes at show when the table does not impose one.
double freeInspectorLaidOutHeight(QWidget* panel)
{
    // A hidden panel may not have been laid out yet, so its current height can be out of date; the
    // size hint is computed from the rows. Without a layout the current height is the only
    // measure.
    return panel->layout() ? panel->layout()->sizeHint().height() : panel->height();
}

// Places a widget by its y-up frame in a parent of height `height`.
void freeInspectorPlace(QWidget* widget, double height, const QRectF& yUp)
{
    // Qt measures y from the top, these frames from the bottom. In a parent 100 high, a frame with
    // y 10 and height 20 gets the top edge 100 - 10 - 20 = 70.
    widget->setGeometry(qRound(yUp.x()), qRound(height - yUp.y() - yUp.height()), qRound(yUp.width()),
                        qRound(yUp.height()));
}

// The row of a colour slider: its caption, the slider and a number field
// showing the same value.
GXSlider* freeInspectorColorSlider(QWidget* panel, const char* caption, double min, double max, const char* name,
                                   GXTextField** field)
{
    auto* slider = new GXSlider(panel);
    slider->setObjectName(QLatin1String(name));
    slider->setMinValue(min);
    slider->setMaxValue(max);
    auto* number = new GXTextField(panel);
    // The field's name is derived from the slider's: "colorHueSlider" loses the six letters of
    // "Slider" and becomes "colorHueTextField". The name passed in must therefore end in "Slider",
    // or other letters are cut off.
    number->setObjectName(QLatin1String(name).chopped(int(qstrlen("Slider"))) + QStringLiteral("TextField"));
    number->setNumeric(true, 2);
    number->setFixedWidth(44);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // The stretch factor gives the slider the spare width, while the number field stays at its
    // fixed 44 pixels.
    row->addWidget(slider, 1);
    row->addWidget(number);
    freeInspectorForm(panel)->addRow(new QLabel(freeInspectorText(caption), panel), row);
    *field = number;
    // The slider is the return value and the number field goes out through the pointer, which must
    // not be null. Nothing here connects the two: bindControls() binds both to one key, and that
    // keeps them equal.
    return slider;
}

// The palette of the pop-over's look.
QPalette freeInspectorPalette(bool dark)
{
    // The two-colour QPalette constructor works out the remaining roles from the button and window
    // colours. The text roles and the base are then set by hand, so the contrast does not depend
    // on what Qt derives.
    const QColor window = dark ? QColor(38, 38, 40) : QColor(236, 236, 236);
    const QColor button = dark ? QColor(58, 58, 60) : QColor(250, 250, 250);
    const QColor text = dark ? QColor(235, 235, 235) : QColor(20, 20, 20);
    QPalette palette(button, window);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    palette.setColor(QPalette::Base, dark ? QColor(28, 28, 30) : QColor(255, 255, 255));
    return palette;
}

// The binding of a control's property among its children, or null.
Binding* freeInspectorBindingOf(QObject* control, const QByteArray& property)
{
    // bindTo() makes the control the parent of its bindings, so a search of the direct children is
    // enough. The property is compared too, because one control can carry several bindings, as the
    // shadow boxes do with "value" and "enabled". After unbindControls() the answer is null, and
    // callers must check for it.
    for (Binding* binding : control->findChildren<Binding*>(Qt::FindDirectChildrenOnly)) {
        if (binding->control() == control && binding->controlProperty() == property)
            return binding;
    }
    return nullptr;
}

// The left edge of the text panel's spacing groups where no caption
// anchors them.
constexpr int kFreeInspectorSpacingColumn = 84;
// The distance from the top of one spacing row to the next, not the height of a group.
// buildPanels() centres the captions on the groups' own height.
constexpr int kFreeInspectorSpacingRowHeight = 26;

// A group of the text panel holding one of the text inspector's number
// fields and its stepper; the caption of that row in the text inspector
// goes, the quick inspector's own stands for it.
GXGroupControlView* freeInspectorSpacingGroup(QWidget* parent, const char* name, QWidget* field, QWidget* stepper)
{
    // The search starts from the field's present parent, so it has to run before the field moves
    // into the group below; afterwards the text inspector's grid could not be reached this way.
    for (QGridLayout* grid : field->parentWidget()->findChildren<QGridLayout*>()) {
        const int index = grid->indexOf(field);
        // indexOf() gives -1 for a grid that does not hold the field directly, and such grids are
        // passed over.
        if (index < 0)
            continue;
        int row = 0;
        int column = 0;
        int rowSpan = 0;
        int columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        // The caption is taken to be in column 0 of the field's row. The cell may be empty or hold
        // something that is not a label, and then nothing is hidden.
        if (QLayoutItem* caption = grid->itemAtPosition(row, 0); caption && qobject_cast<QLabel*>(caption->widget()))
            caption->widget()->hide();
    }
    auto* group = new GXGroupControlView(parent);
    group->setObjectName(QLatin1String(name));
    // The field and the stepper are moved, not copied: the text inspector's own widgets now sit in
    // this group, and its pointers to them still hold.
    field->setParent(group);
    stepper->setParent(group);
    const QSize fieldSize = field->sizeHint().expandedTo(field->minimumSize());
    const QSize stepperSize = stepper->sizeHint();
    const int height = std::max(fieldSize.height(), stepperSize.height());
    // Both parts are centred on the taller one. With a field 21 high and a stepper 25 high the
    // group is 25 high, the field starts at (25 - 21) / 2 = 2 and the stepper at 0.
    field->setGeometry(0, (height - fieldSize.height()) / 2, field->width(), fieldSize.height());
    stepper->setGeometry(field->width() + 4, (height - stepperSize.height()) / 2, stepperSize.width(),
                         stepperSize.height());
    // QWidget::setParent() hides a widget, so both have to be shown again or the group would come
    // up empty.
    field->show();
    stepper->show();
    // QRect::right() is the last column inside the rectangle, hence the + 1. A field 40 wide and a
    // stepper 16 wide put the stepper at x 44, its right() at 59 and the group's width at 60.
    group->resize(stepper->geometry().right() + 1, height);
    return group;
}

} // namespace

// ---- Colour mode cells -----------------------------------------------------------------

GXFreeInspectorColorMatrix::GXFreeInspectorColorMatrix(QWidget* parent)
    : QWidget(parent)
    , m_cells(new QButtonGroup(this))
{
    // The button ids are the tags, 0 for adjusting and 1 for the solid colour, and the rest of the
    // class relies on these two. One cell is checked from the start and the group is exclusive, so
    // checkedId() does not fall back to -1.
    setObjectName(QStringLiteral("colorMatrix"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    for (const auto& [tag, title] : {std::pair{0, "Adjust"}, std::pair{1, "Solid Color"}}) {
        auto* cell = new QRadioButton(freeInspectorText(title), this);
        m_cells->addButton(cell, tag);
        row->addWidget(cell);
    }
    m_cells->button(0)->setChecked(true);
    // idClicked reports a user's click and not a call to setChecked(). That is why
    // setSelectedTag() emits the change itself, and why neither way reports it twice.
    connect(m_cells, &QButtonGroup::idClicked, this, &GXFreeInspectorColorMatrix::selectedTagChanged);
}

QAbstractButton* GXFreeInspectorColorMatrix::cellWithTag(int tag) const
{
    // Null for a tag other than 0 or 1.
    return m_cells->button(tag);
}

int GXFreeInspectorColorMatrix::selectedTag() const
{
    return m_cells->checkedId();
}

void GXFreeInspectorColorMatrix::setSelectedTag(int tag)
{
    // Each non-zero tag counts as 1, so a boolean fits: true selects the solid colour, and a tag
    // of 5 would do the same.
    const int chosen = tag == 0 ? 0 : 1;
    // Setting the tag already chosen is silent. Code that needs the dependent controls refreshed
    // in that case has to call updateColorControls() itself, as bindControls() and resetButton()
    // do.
    if (chosen == selectedTag())
        return;
    m_cells->button(chosen)->setChecked(true);
    emit selectedTagChanged(chosen);
}

// ---- The served selection --------------------------------------------------------------

GXFreeInspectorSelection::GXFreeInspectorSelection(QObject* parent)
    : QObject(parent)
{
}

GXFreeInspectorSelection::~GXFreeInspectorSelection()
{
    // The observer's block captures this object, so it must not outlive it.
    m_validateObserver.remove();
}

// Moves the watching from one window to another. The old connections and the old observer go
// first, so that a window no longer served cannot make the controls read again. A null window
// leaves the object detached, and answerForKeyPath() then reports NotApplicable.
void GXFreeInspectorSelection::setWindowController(GXGeneralWindowController* window)
{
    if (window == m_windowController)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_validateObserver.remove();
    m_windowController = window;
    if (window) {
        GXLayersController* layers = window->selectedLayersController();
        m_connections.append(connect(layers, &GXLayersController::selectionChanged, this,
                                     &GXFreeInspectorSelection::valuesMayHaveChanged));
        // The content may have changed because the window now holds another document, so the undo
        // manager to listen to is settled before the controls are told.
        m_connections.append(connect(layers, &GXLayersController::contentChanged, this, [this] {
            watchDocument();
            valuesMayHaveChanged();
        }));
        // Whichever document the window holds at the time.
        m_validateObserver = NotificationCenter::defaultCenter().addObserver(
            GX3Document::GXValidateView, this, [this](const Notification& notification) {
                // The sender is compared when the notification arrives, not when the observer is
                // added, because the window's document can be replaced in between. Testing the
                // sender for null first keeps an anonymous notification from matching a window
                // without a document.
                GXGeneralWindowController* served = m_windowController;
                if (served && notification.sender && notification.sender == served->document())
                    valuesMayHaveChanged();
            });
    }
    // Outside the condition on purpose: with a null window this call drops the connections to the
    // previous document.
    watchDocument();
    valuesMayHaveChanged();
}

void GXFreeInspectorSelection::watchDocument()
{
    GXGeneralWindowController* window = m_windowController;
    GX3Document* document = window ? window->document() : nullptr;
    // The same document needs no new connections. A null document equal to a null m_document still
    // goes on while connections are listed, so that what was left by an earlier document is
    // cleared.
    if (document == m_document && (document || m_documentConnections.isEmpty()))
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_documentConnections))
        disconnect(connection);
    m_documentConnections.clear();
    m_document = document;
    // The document is recorded even when it has no undo manager; there is just nothing to connect
    // to.
    if (!document || !document->undoManager())
        return;
    // Every edit of the document, its undo and its redo: the undo manager
    // hears them all, after the change (the refresh the document asks for
    // on undo comes before it); a keystroke of a run of typing joins the
    // step before it.
    UndoManager* undo = document->undoManager();
    // The loop variable has one type, so the four signals must share one signature. A signal with
    // other arguments needs a connect call of its own.
    for (auto signal : {&UndoManager::didCloseUndoStep, &UndoManager::didJoinUndoStep, &UndoManager::didUndoChange,
                        &UndoManager::didRedoChange})
        m_documentConnections.append(connect(undo, signal, this, &GXFreeInspectorSelection::valuesMayHaveChanged));
}

// Changes that arrive while the pop-over is hidden only set m_stale. Going live turns however many
// there were into one refresh, and into none if nothing changed.
void GXFreeInspectorSelection::setLive(bool live)
{
    m_live = live;
    if (live && m_stale)
        refresh();
}

void GXFreeInspectorSelection::refresh()
{
    // The flag is cleared before the signal goes out, so a change reported by one of the listeners
    // can mark the selection stale again without being wiped afterwards.
    m_stale = false;
    emit selectionValuesChanged();
}

// For use right after the controls were bound. setWindowController() marks a hidden selection
// stale, but new bindings have just read the values, and without this call the next setLive(true)
// would make them read everything a second time.
void GXFreeInspectorSelection::controlsDidRead()
{
    m_stale = false;
}

// The single entry for outside changes: at once while live, noted for later while not. A write
// through setAnswerValueForKeyPath() does not come this way and refreshes directly, live or not.
void GXFreeInspectorSelection::valuesMayHaveChanged()
{
    if (m_live)
        refresh();
    else
        m_stale = true;
}

namespace {

// The part of a control's path below the selected-layers controller, or an
// empty string for a path that does not start there.
QString freeInspectorSelectionPath(const QString& keyPath)
{
    static const QString self = QStringLiteral("self.");
    static const QString root = GXFreeInspectorSelection::rootKey + QLatin1Char('.');
    // The leading "self." is optional. If the root key were "R", both "self.R.selection.hueAngle"
    // and "R.selection.hueAngle" would give "selection.hueAngle", while "R" alone, without the
    // dot, gives an empty string.
    const qsizetype start = keyPath.startsWith(self) ? self.size() : 0;
    if (QStringView(keyPath).mid(start).startsWith(root))
        return keyPath.mid(start + root.size());
    return QString();
}

} // namespace

// Reads go straight to the window's selected-layers controller and nothing is cached here, so a
// control that reads again gets the current value. Without a window, or for a path outside the
// selected layers, the answer is the NotApplicable marker with an invalid value.
KeyPathController::Answer GXFreeInspectorSelection::answerForKeyPath(const QString& keyPath) const
{
    GXGeneralWindowController* window = m_windowController;
    const QString path = freeInspectorSelectionPath(keyPath);
    if (!window || path.isEmpty())
        return {Binding::Marker::NotApplicable, QVariant()};
    return window->selectedLayersController()->answerForKeyPath(path);
}

// Both failures are returned before anything is written or announced, so a refused path does not
// make the other controls read again.
Status GXFreeInspectorSelection::setAnswerValueForKeyPath(const QVariant& value, const QString& keyPath)
{
    GXGeneralWindowController* window = m_windowController;
    const QString path = freeInspectorSelectionPath(keyPath);
    if (!window)
        return Status::failure(QStringLiteral("no window to change \"%1\" in").arg(keyPath));
    if (path.isEmpty())
        return Status::failure(QStringLiteral("\"%1\" is not a path of the selected layers").arg(keyPath));
    // The status is kept until after the refresh. The controls read again even if the write
    // failed, so the one the user moved goes back to what the layers hold.
    const Status written = window->selectedLayersController()->setAnswerValueForKeyPath(value, path);
    // The other controls on the same or a dependent value follow at once.
    refresh();
    return written;
}

// Single keys carry no value here: the reading side works on whole paths, through
// answerForKeyPath().
QVariant GXFreeInspectorSelection::valueForContainerKey(const QString&) const
{
    return QVariant();
}

// Likewise a write to a single key has no effect; setAnswerValueForKeyPath() does the writing.
void GXFreeInspectorSelection::setValueForContainerKey(const QString&, const QVariant&)
{
}

// The key is ignored: each observer is called for each selectionValuesChanged, whatever value
// moved, and has to read its own path again. Passing the context lets Qt drop the connection when
// that object is destroyed, and the returned handle lets the caller drop it earlier.
QMetaObject::Connection GXFreeInspectorSelection::observeContainerKey(const QString&, QObject* context,
                                                                      std::function<void()> changed)
{
    return connect(this, &GXFreeInspectorSelection::selectionValuesChanged, context,
                   [changed = std::move(changed)] { changed(); });
}

// ---- Shared controller ---------------------------------------------------------------

GXFreeInspectorController::GXFreeInspectorController()
    : m_selection(new GXFreeInspectorSelection(this))
{
    // The pop-over has to exist first, because applying an appearance sets its palette and goes
    // through its check boxes and fields.
    buildPopover();
    applyPopoverAppearance(GXEnvironment::vibrantDarkAppearanceName);
}

// Called at each show and on a change of the application's palette. It costs little when nothing
// changed, because applyPopoverAppearance() returns early for the name it already has.
void GXFreeInspectorController::takeCurrentAppearance()
{
    applyPopoverAppearance(GXEnvironment::isDarkAppearance() ? GXEnvironment::vibrantDarkAppearanceName
                                                             : vibrantLightAppearanceName);
}

void GXFreeInspectorController::applyPopoverAppearance(const QString& appearanceName)
{
    if (appearanceName == m_popoverAppearance)
        return;
    m_popoverAppearance = appearanceName;
    // One comparison picks the look: the vibrant dark name gives the dark colours and every other
    // name the light ones.
    m_popover->setPalette(freeInspectorPalette(appearanceName == GXEnvironment::vibrantDarkAppearanceName));
    m_popover->setAutoFillBackground(true);
    // Check box titles and fields keep the theme colour they took when set:
    // they take the new look's.
    for (GXCheckBox* box : m_popover->findChildren<GXCheckBox*>())
        box->setTitle(box->text());
    for (GXTextField* field : m_popover->findChildren<GXTextField*>())
        field->setColorName(field->colorName());
}

// The first call builds widgets, so the QApplication must already exist by then.
GXFreeInspectorController* GXFreeInspectorController::sharedInspectorController()
{
    // Lives for the whole process, like the pop-over it owns.
    static GXFreeInspectorController* shared = new GXFreeInspectorController();
    return shared;
}

// There is one pop-over for all windows. Asking for it on behalf of another window points the same
// object at that window and binds its controls anew, so a caller must not assume that an inspector
// it fetched earlier still serves its own window.
GXFreeInspectorController*
GXFreeInspectorController::sharedInspectorControllerForWindowController(GXGeneralWindowController* window)
{
    GXFreeInspectorController* shared = sharedInspectorController();
    shared->setWindowController(window);
    return shared;
}

// The order matters: let go of the old window, point the selection and the text inspector at the
// new one, then bind, because the bindings read their values through m_selection. A null window
// leaves the controls unbound.
void GXFreeInspectorController::setWindowController(GXGeneralWindowController* window)
{
    if (window == m_windowController)
        return;
    // Without this, the destruction of the previous window would later hide the pop-over and
    // unbind its controls while they serve another window.
    disconnect(m_windowGone);
    m_textSourceObserver.remove();
    m_windowController = window;
    m_selection->setWindowController(window);
    // The text panel's changes reach the served window only.
    auto* documentWindow = qobject_cast<GXWindowController*>(window);
    // The cast gives null for a window that is not a GXWindowController. The text inspector then
    // has no window and updateControls() leaves it alone.
    m_textSourceController->setWindowController(documentWindow);
    // The observer listens to this one text inspector and passes its changes on to the window. The
    // block holds a plain pointer to the window, which is why the observer is removed both when
    // another window is set and when this one is destroyed.
    if (documentWindow)
        m_textSourceObserver = NotificationCenter::defaultCenter().addObserver(
            GXWindowController::GXSourceElementDidChanged, m_textSourceController, documentWindow,
            [documentWindow](const Notification& notification) { documentWindow->sourceDidChange(notification); });
    // The inspector does not keep a closed window alive: a pop-over shown
    // for it closes with it.
    if (window)
        m_windowGone = connect(window, &QObject::destroyed, this, [this] {
            // At this signal the window is already being torn down, so the handler makes no call
            // on it and works only on what the inspector owns.
            m_popover->hide();
            m_textSourceObserver.remove();
            m_textSourceController->setWindowController(nullptr);
            unbindControls();
            // The bindings of the distortion panel are children of its controls and are not listed
            // in m_bindings, so unbindControls() does not reach them; they go with the panel.
            delete m_distortionView.data();
            m_shownPanels.clear();
        });
    bindControls();
    // Bound just now, the controls show the selection as it is.
    if (window)
        m_selection->controlsDidRead();
}

void GXFreeInspectorController::buildPopover()
{
    // A pop-up closes when the user clicks outside it, as a pop-over does.
    m_popover = new QFrame(nullptr, Qt::Popup);
    m_popover->setObjectName(QStringLiteral("inspectorPopover"));
    // A click on the button that opened it only closes it: the press is not
    // handed on, so the button does not open it again at once.
    m_popover->setAttribute(Qt::WA_NoMouseReplay);
    m_popover->setFrameShape(QFrame::StyledPanel);
    // The filter sees the pop-over's show and hide events, which is where live updating is stopped
    // and the application-wide filter is added and removed.
    m_popover->installEventFilter(this);
    auto* layout = new QVBoxLayout(m_popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_scrollView = new QScrollArea(m_popover);
    m_scrollView->setObjectName(QStringLiteral("inspectorScrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    // With no horizontal bar, the space that the vertical bar takes must come from a wider
    // pop-over; showRelativeToRect() adds it.
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The container keeps the fixed size that the show methods give it. If the scroll area resized
    // it to the viewport, a tall stack would be squeezed instead of scrolled.
    m_scrollView->setWidgetResizable(false);
    // Made without a parent because setWidget() hands it to the scroll area.
    m_container = new QWidget;
    m_container->setObjectName(QStringLiteral("inspectorContainerView"));
    m_scrollView->setWidget(m_container);
    layout->addWidget(m_scrollView);
    buildPanels();
}

// Each panel is made once and filed in m_panels under its identifier, which is how
// showRelativeToRect() finds it. The distortion panel is not among them: its rows depend on the
// selected layers, so makeDistortionPanel() builds it at each show.
void GXFreeInspectorController::buildPanels()
{
    QWidget* parent = m_container;

    // Text: the text sub-panel's own controls belong to the text inspector;
    // the quick inspector shows its spacing captions.
    GXBackgroundView* text = freeInspectorPanel(parent, "textView");
    m_textSourceController = new GXTextInspectorController(text);
    freeInspectorForm(text)->addRow(m_textSourceController);
    // This widget has no layout; its captions and groups are placed by hand below. It therefore
    // needs the explicit minimum size, or the form would give its row no room.
    auto* spacing = new QWidget(text);
    spacing->setObjectName(QStringLiteral("textSpacingView"));
    m_textKerningLabelTextField = new GXUITextField(spacing);
    m_textKerningLabelTextField->setObjectName(QStringLiteral("textKerningLabelTextField"));
    m_textKerningLabelTextField->setLabel(QStringLiteral("Kerning"));
    auto* lineSpacingLabel = new GXUITextField(spacing);
    lineSpacingLabel->setObjectName(QStringLiteral("textLineSpacingLabelTextField"));
    lineSpacingLabel->setLabel(QStringLiteral("Line Spacing"));
    m_kerningControlsGroupView =
        freeInspectorSpacingGroup(spacing, "kerningControlsGroupView", m_textSourceController->kerningField(),
                                  m_textSourceController->kerningStepper());
    m_lineSpacingControlsGroupView =
        freeInspectorSpacingGroup(spacing, "lineSpacingControlsGroupView", m_textSourceController->linespacingField(),
                                  m_textSourceController->linespacingStepper());
    // Traced: the kerning group lands at (84, 0) and the line spacing group at (84, 26), and
    // rowTop ends at 52, which becomes the minimum height of the widget.
    int rowTop = 0;
    for (const auto& [caption, group] : {std::pair<QWidget*, GXGroupControlView*>{m_textKerningLabelTextField,
                                                                                  m_kerningControlsGroupView},
                                         std::pair<QWidget*, GXGroupControlView*>{lineSpacingLabel,
                                                                                  m_lineSpacingControlsGroupView}}) {
        // Centres the caption on its group: a caption 16 high beside a group 24 high moves down by
        // (24 - 16) / 2 = 4.
        caption->move(0, rowTop + (group->height() - caption->height()) / 2);
        group->move(kFreeInspectorSpacingColumn, rowTop);
        rowTop += kFreeInspectorSpacingRowHeight;
    }
    spacing->setMinimumSize(kFreeInspectorSpacingColumn + m_kerningControlsGroupView->width(), rowTop);
    freeInspectorForm(text)->addRow(spacing);
    m_panels.insert(FIL::kText, text);

    GXBackgroundView* geometry = freeInspectorPanel(parent, "geometryView");
    m_geometry3DChamferSlider = freeInspectorSlider(geometry, "Chamfer", 0, 1, "geometry3DChamferSlider");
    m_geometry3DThicknessSlider = freeInspectorSlider(geometry, "Thickness", 0, 1, "geometry3DThicknessSlider");
    m_geometry3DDepthSlider = freeInspectorSlider(geometry, "Depth", 0, 1, "geometry3DDepthSlider");
    m_geometry3DPerspectiveSlider = freeInspectorSlider(geometry, "Perspective", 0, 1, "geometry3DPerspectiveSlider");
    m_panels.insert(FIL::kGeometry, geometry);

    GXBackgroundView* transform = freeInspectorPanel(parent, "transformView");
    m_transformFactor1Slider = freeInspectorSlider(transform, "Factor 1", -1, 1, "transformFactor1Slider");
    m_transformFactor2Slider = freeInspectorSlider(transform, "Factor 2", -1, 1, "transformFactor2Slider");
    // These two sliders are not bound. Their action goes to transformControls(), and the gesture
    // signals put one undo group around the whole drag, so a drag is undone in one step and not
    // once for each move.
    for (GXSlider* slider : {m_transformFactor1Slider, m_transformFactor2Slider}) {
        connect(slider, &GXSlider::action, this, [this, slider] { transformControls(slider); });
        connect(slider, &GXSlider::gestureStarted, this, [this] {
            GXGeneralWindowController* window = m_windowController;
            if (window && window->document() && !m_transformGesture) {
                // Opened once for a drag and closed by gestureEnded. transformControls() sees
                // m_transformGesture set and opens no group of its own in the meantime, which
                // keeps the begin and end calls paired.
                window->document()->undoManager()->beginUndoGrouping();
                m_transformGesture = true;
            }
        });
        connect(slider, &GXSlider::gestureEnded, this, [this] {
            GXGeneralWindowController* window = m_windowController;
            if (window && window->document() && m_transformGesture)
                window->document()->undoManager()->endUndoGrouping();
            // Cleared even if the window or its document has gone, so that the next drag can open
            // a group again.
            m_transformGesture = false;
        });
    }
    m_panels.insert(FIL::kTransform, transform);

    GXBackgroundView* texture3D = freeInspectorPanel(parent, "textureView3D");
    m_texture3DScaleSlider = freeInspectorSlider(texture3D, "Scale", -2, 2, "texture3DScaleSlider");
    m_texture3DBumpScaleSlider = freeInspectorSlider(texture3D, "Bump", 0, 1, "texture3DBumpScaleSlider");
    m_texture3DAngleSlider = freeInspectorDial<GXCircularSlider>(texture3D, "Angle", "texture3DAngleSlider");
    m_texture3DCenterSlider = freeInspectorDial<GXStereoSlider>(texture3D, "Offset", "texture3DCenterSlider");
    m_panels.insert(FIL::kTexture3D, texture3D);

    GXBackgroundView* effects3D = freeInspectorPanel(parent, "effectsView3D");
    m_effects3DShadowButton = freeInspectorCheckBox(effects3D, "Shadow", "effects3DShadowButton");
    m_effects3DShadowColorWell = new GXColorWell(effects3D);
    m_effects3DShadowColorWell->setObjectName(QStringLiteral("effects3DShadowColorWell"));
    freeInspectorForm(effects3D)->addRow(m_effects3DShadowColorWell);
    m_effects3DGlowButton = freeInspectorCheckBox(effects3D, "Glow", "effects3DGlowButton");
    m_effects3DFocusBlurButton = freeInspectorCheckBox(effects3D, "Focus Blur", "effects3DFocusBlurButton");
    m_panels.insert(FIL::kEffects3D, effects3D);

    GXBackgroundView* color = freeInspectorPanel(parent, "colorView");
    m_colorMatrix = new GXFreeInspectorColorMatrix(color);
    freeInspectorForm(color)->addRow(m_colorMatrix);
    // A click and the bound value alike choose which controls are live.
    connect(m_colorMatrix, &GXFreeInspectorColorMatrix::selectedTagChanged, this, [this] { updateColorControls(); });
    m_colorHueSlider = freeInspectorColorSlider(color, "Hue", kFreeInspectorHueMin, kFreeInspectorHueMax,
                                                "colorHueSlider", &m_colorHueTextField);
    m_colorSaturationSlider =
        freeInspectorColorSlider(color, "Saturation", kFreeInspectorSaturationMin, kFreeInspectorSaturationMax,
                                 "colorSaturationSlider", &m_colorSaturationTextField);
    m_colorBrightnessSlider =
        freeInspectorColorSlider(color, "Brightness", kFreeInspectorBrightnessMin, kFreeInspectorBrightnessMax,
                                 "colorBrightnessSlider", &m_colorBrightnessTextField);
    m_colorizeCheckBox = freeInspectorCheckBox(color, "Colorize", "colorizeCheckBox");
    m_solidColorWell = new GXColorWell(color);
    m_solidColorWell->setObjectName(QStringLiteral("solidColorWell"));
    freeInspectorForm(color)->addRow(m_solidColorWell);
    auto* colorReset = new QPushButton(freeInspectorText("Reset"), color);
    colorReset->setObjectName(QStringLiteral("colorResetButton"));
    // The button carries the same tag that its click passes to resetButton().
    colorReset->setProperty("tag", kResetColorTag);
    connect(colorReset, &QPushButton::clicked, this, [this] { resetButton(kResetColorTag); });
    freeInspectorForm(color)->addRow(colorReset);
    m_panels.insert(FIL::kColor, color);

    GXBackgroundView* color3D = freeInspectorPanel(parent, "color3DView");
    m_color3DHueSlider =
        freeInspectorSlider(color3D, "Hue", kFreeInspectorHueMin, kFreeInspectorHueMax, "color3DHueSlider");
    m_color3DSaturationSlider = freeInspectorSlider(color3D, "Saturation", kFreeInspectorSaturationMin,
                                                    kFreeInspectorSaturationMax, "color3DSaturationSlider");
    m_color3DBrightnessSlider = freeInspectorSlider(color3D, "Brightness", kFreeInspectorBrightnessMin,
                                                    kFreeInspectorBrightnessMax, "color3DBrightnessSlider");
    // A box of its own although it writes the same "colorize" key as the box in the 2D colour
    // panel; each panel has its own widgets, because a widget can sit in only one form.
    m_colorize3DCheckBox = freeInspectorCheckBox(color3D, "Colorize", "colorize3DCheckBox");
    auto* color3DReset = new QPushButton(freeInspectorText("Reset"), color3D);
    color3DReset->setObjectName(QStringLiteral("color3DResetButton"));
    color3DReset->setProperty("tag", kResetColor3DTag);
    connect(color3DReset, &QPushButton::clicked, this, [this] { resetButton(kResetColor3DTag); });
    freeInspectorForm(color3D)->addRow(color3DReset);
    m_panels.insert(FIL::kColor3D, color3D);

    GXBackgroundView* colorize = freeInspectorPanel(parent, "colorizeView");
    m_colorizeHueSlider =
        freeInspectorSlider(colorize, "Hue", kFreeInspectorHueMin, kFreeInspectorHueMax, "colorizeHueSlider");
    m_colorizeSaturationSlider = freeInspectorSlider(colorize, "Saturation", kFreeInspectorSaturationMin,
                                                     kFreeInspectorSaturationMax, "colorizeSaturationSlider");
    m_colorizeBrightnessSlider = freeInspectorSlider(colorize, "Brightness", kFreeInspectorBrightnessMin,
                                                     kFreeInspectorBrightnessMax, "colorizeBrightnessSlider");
    // Of the three neutral values only the saturation's is not zero. The colourise sliders get no
    // values from bindControls(), so this one holds until bindColorizeSliders() reads a document.
    m_colorizeSaturationSlider->setDoubleValue(1.0);
    m_panels.insert(FIL::kColorize, colorize);
    // The colour sliders snap to their middle before anything else hears
    // the move.
    for (GXSlider* slider : {m_colorHueSlider, m_colorSaturationSlider, m_colorBrightnessSlider, m_color3DHueSlider,
                             m_color3DSaturationSlider, m_color3DBrightnessSlider, m_colorizeHueSlider,
                             m_colorizeSaturationSlider, m_colorizeBrightnessSlider})
        connect(slider, &GXSlider::action, this, [this, slider] { colorControls(slider); });

    GXBackgroundView* gradient = freeInspectorPanel(parent, "gradientView");
    m_gradientAngleSlider = freeInspectorDial<GXCircularSlider>(gradient, "Angle", "gradientAngleSlider");
    m_gradientCenterSlider = freeInspectorDial<GXStereoSlider>(gradient, "Center", "gradientCenterSlider");
    m_panels.insert(FIL::kGradient, gradient);

    GXBackgroundView* shading = freeInspectorPanel(parent, "shadingView");
    m_shadingDepthGroupControlView = GXGroupControlView::groupControlsView(QSizeF(200, 27), 0, 1, true, shading);
    m_shadingDepthGroupControlView->setCaption(freeInspectorText("Depth"));
    m_shadingLightGroupControlView = GXGroupControlView::groupControlsView(QSizeF(200, 27), 0, 360, true, shading);
    m_shadingLightGroupControlView->setCaption(freeInspectorText("Light"));
    freeInspectorForm(shading)->addRow(new QLabel(freeInspectorText("Depth"), shading));
    freeInspectorForm(shading)->addRow(m_shadingDepthGroupControlView);
    freeInspectorForm(shading)->addRow(new QLabel(freeInspectorText("Light"), shading));
    freeInspectorForm(shading)->addRow(m_shadingLightGroupControlView);
    m_panels.insert(FIL::kShading, shading);

    GXBackgroundView* texture2D = freeInspectorPanel(parent, "textureView2D");
    m_texture2DScaleSlider = freeInspectorSlider(texture2D, "Scale", 0.1, 4, "texture2DScaleSlider");
    m_texture2DAngleSlider = freeInspectorDial<GXCircularSlider>(texture2D, "Angle", "texture2DAngleSlider");
    m_texture2DCenterSlider = freeInspectorDial<GXStereoSlider>(texture2D, "Offset", "texture2DCenterSlider");
    m_texture2DCPhotoEffectCheckBox = freeInspectorCheckBox(texture2D, "Photo Effect", "texture2DCPhotoEffectCheckBox");
    m_panels.insert(FIL::kTexture2D, texture2D);

    GXBackgroundView* effects2D = freeInspectorPanel(parent, "effectsView2D");
    m_effects2DShadowButton = freeInspectorCheckBox(effects2D, "Shadow", "effects2DShadowButton");
    m_effects2DGlowButton = freeInspectorCheckBox(effects2D, "Glow", "effects2DGlowButton");
    m_effects2DInnerShadowButton = freeInspectorCheckBox(effects2D, "Inner Shadow", "effects2DInnerShadowButton");
    m_panels.insert(FIL::kEffects2D, effects2D);

    GXBackgroundView* mask2D = freeInspectorPanel(parent, "maskView2D");
    m_mask2DButton = freeInspectorCheckBox(mask2D, "Mask", "mask2DButton");
    // The range is that of the slider, not of the stored scale: bindControls() puts
    // GXCubePowerTransformer between the two for both mask panels.
    m_mask2DScaleSlider = freeInspectorSlider(mask2D, "Scale", -2, 2, "mask2DScaleSlider");
    m_mask2DAngleSlider = freeInspectorDial<GXCircularSlider>(mask2D, "Angle", "mask2DAngleSlider");
    m_mask2DCenterSlider = freeInspectorDial<GXStereoSlider>(mask2D, "Offset", "mask2DCenterSlider");
    m_panels.insert(FIL::kMask2D, mask2D);

    GXBackgroundView* mask3D = freeInspectorPanel(parent, "maskView3D");
    m_mask3DButton = freeInspectorCheckBox(mask3D, "Mask", "mask3DButton");
    m_mask3DScaleSlider = freeInspectorSlider(mask3D, "Scale", -2, 2, "mask3DScaleSlider");
    m_mask3DAngleSlider = freeInspectorDial<GXCircularSlider>(mask3D, "Angle", "mask3DAngleSlider");
    m_mask3DCenterSlider = freeInspectorDial<GXStereoSlider>(mask3D, "Offset", "mask3DCenterSlider");
    m_panels.insert(FIL::kMask3D, mask3D);

    GXBackgroundView* lighting = freeInspectorPanel(parent, "lightingView3D");
    m_lightingAngleSlider = freeInspectorDial<GXCircularSlider>(lighting, "Light", "lightingAngleSlider");
    m_panels.insert(FIL::kLighting, lighting);

    GXBackgroundView* spray = freeInspectorPanel(parent, "pictureSprayView");
    m_sprayNumberOfPassesSlider = freeInspectorSlider(spray, "Passes", 1, 10, "sprayNumberOfPassesSlider");
    m_sprayCellSizeSlider = freeInspectorSlider(spray, "Cell Size", 4, 200, "sprayCellSizeSlider");
    m_panels.insert(FIL::kPictureSpray, spray);

    for (GXStereoSlider* stereo : {m_gradientCenterSlider, m_texture2DCenterSlider, m_texture3DCenterSlider,
                                   m_mask2DCenterSlider, m_mask3DCenterSlider})
        stereo->setStereoSliderStyle(0);
    m_texture2DCenterSlider->setMaxRadius(1.0);
    // Sets the first state by hand. The matrix starts at tag 0 without emitting, so otherwise the
    // solid colour well would be left enabled beside the adjustment controls.
    updateColorControls();
}

// ---- Bindings ------------------------------------------------------------------------

void GXFreeInspectorController::unbindControls()
{
    // A binding can already have been destroyed together with its control. The guarded pointer is
    // then null, and deleting null does nothing.
    for (const QPointer<Binding>& binding : std::as_const(m_bindings))
        delete binding.data();
    m_bindings.clear();
    // The shading groups' bindings, made by the groups themselves, go too:
    // nothing keeps editing a window no longer served.
    for (GXGroupControlView* group : {m_shadingDepthGroupControlView, m_shadingLightGroupControlView}) {
        // findChildren() returns a list of its own, so deleting the bindings while walking it is
        // fine.
        for (Binding* binding : group->findChildren<Binding*>())
            delete binding;
    }
}

// Leaves out the entries whose binding is gone. The shading groups' bindings and those of the
// distortion panel are not in this list, since bindTo() did not make them.
QList<Binding*> GXFreeInspectorController::bindings() const
{
    QList<Binding*> result;
    for (const QPointer<Binding>& binding : m_bindings) {
        if (binding)
            result.append(binding.data());
    }
    return result;
}

// Completes the short key and keeps the binding for unbindControls(): "hueAngle" becomes
// "selectedLayersController.selection.hueAngle". The control is passed last as the owner, so the
// binding ends with it, and freeInspectorBindingOf() finds it among the control's children.
void GXFreeInspectorController::bindTo(QObject* control, const QByteArray& property, const QString& keyPath,
                                       const QString& transformer)
{
    Binding::Options options;
    options.valueTransformerName = transformer;
    m_bindings.append(new Binding(control, property, m_selection, kFreeInspectorSelection + keyPath, options, control));
}

void GXFreeInspectorController::bindControls()
{
    // Clearing first means that binding again cannot leave two bindings on one property. Without a
    // window the function stops after this, with nothing bound.
    unbindControls();
    if (!m_popover || !m_windowController)
        return;
    // The transformer stands between the layer's angle and the dial, so the number held by the
    // dial need not be the number stored in the layer.
    bindTo(m_gradientAngleSlider, "value", QStringLiteral("styleUnit2D.gradientUnit.angle"), kFreeInspectorDegree);
    bindTo(m_gradientCenterSlider, "value", QStringLiteral("styleUnit2D.gradientUnit.offset"));
    // The two shading groups make their bindings themselves. These do not enter m_bindings, which
    // is why unbindControls() has a separate loop for them.
    m_shadingDepthGroupControlView->bind("value", m_selection,
                                         kFreeInspectorSelection + QStringLiteral("styleUnit2D.shaderUnit.radiusHFFM"),
                                         Binding::Options());
    m_shadingLightGroupControlView->bind("value", m_selection,
                                         kFreeInspectorSelection + QStringLiteral("styleUnit2D.shaderUnit.rotate"),
                                         Binding::Options());
    bindTo(m_effects2DShadowButton, "value", QStringLiteral("styleUnit2D.isShadow"));
    // A second binding on the same box: "value" ticks it and "enabled" decides whether it can be
    // used. The effect boxes below follow the same pattern.
    bindTo(m_effects2DShadowButton, "enabled", QStringLiteral("styleUnit2D.isShadowAvailable"));
    bindTo(m_effects2DGlowButton, "value", QStringLiteral("styleUnit2D.isGlow"));
    bindTo(m_effects2DGlowButton, "enabled", QStringLiteral("styleUnit2D.isGlowAvailable"));
    bindTo(m_effects2DInnerShadowButton, "value", QStringLiteral("styleUnit2D.isInnerShadow"));
    bindTo(m_effects2DInnerShadowButton, "enabled", QStringLiteral("styleUnit2D.isInnerShadowAvailable"));
    bindTo(m_effects3DShadowButton, "value", QStringLiteral("styleUnit3D.shadowUnit.showShadow"));
    bindTo(m_effects3DShadowButton, "enabled", QStringLiteral("styleUnit3D.isShadowAvailable"));
    bindTo(m_effects3DGlowButton, "value", QStringLiteral("styleUnit3D.glowUnit.showGlowEffect"));
    bindTo(m_effects3DGlowButton, "enabled", QStringLiteral("styleUnit3D.isGlowAvailable"));
    bindTo(m_effects3DFocusBlurButton, "value", QStringLiteral("styleUnit3D.focusUnit.focusBlurEffect"));
    bindTo(m_effects3DFocusBlurButton, "enabled", QStringLiteral("styleUnit3D.isFocusBlurAvailable"));
    bindTo(m_effects3DShadowColorWell, "value", QStringLiteral("styleUnit3D.shadowUnit.color"));
    // Enabled by the same key that the shadow box writes. Ticking the box goes through
    // setAnswerValueForKeyPath(), whose refresh makes the well read the key again, so it comes
    // alive at once.
    bindTo(m_effects3DShadowColorWell, "enabled", QStringLiteral("styleUnit3D.shadowUnit.showShadow"));
    bindTo(m_texture2DCPhotoEffectCheckBox, "value", QStringLiteral("styleUnit2D.textureUnit.applyPostEffect"));
    bindTo(m_texture2DScaleSlider, "value", QStringLiteral("styleUnit2D.textureUnit.textureScale"));
    bindTo(m_texture2DAngleSlider, "value", QStringLiteral("styleUnit2D.textureUnit.textureAngle"),
           kFreeInspectorDegree);
    bindTo(m_texture2DCenterSlider, "value", QStringLiteral("styleUnit2D.textureUnit.phase"));
    bindTo(m_texture3DScaleSlider, "value", QStringLiteral("styleUnit3D.materialUnit.textureScale"));
    bindTo(m_texture3DBumpScaleSlider, "value", QStringLiteral("styleUnit3D.materialUnit.bumpPower"));
    bindTo(m_texture3DAngleSlider, "value", QStringLiteral("styleUnit3D.materialUnit.textureAngle"));
    bindTo(m_texture3DCenterSlider, "value", QStringLiteral("styleUnit3D.materialUnit.texturePan"));
    bindTo(m_mask2DButton, "value", QStringLiteral("styleUnit2D.maskUnit.isMask"));
    bindTo(m_mask2DScaleSlider, "value", QStringLiteral("styleUnit2D.maskUnit.textureScale"), kFreeInspectorCubePower);
    bindTo(m_mask2DAngleSlider, "value", QStringLiteral("styleUnit2D.maskUnit.textureAngle"), kFreeInspectorDegree);
    bindTo(m_mask2DCenterSlider, "value", QStringLiteral("styleUnit2D.maskUnit.phase"));
    bindTo(m_mask3DButton, "value", QStringLiteral("styleUnit3D.maskUnit.isMask"));
    bindTo(m_mask3DScaleSlider, "value", QStringLiteral("styleUnit3D.maskUnit.textureScale"), kFreeInspectorCubePower);
    bindTo(m_mask3DAngleSlider, "value", QStringLiteral("styleUnit3D.maskUnit.textureAngle"), kFreeInspectorDegree);
    bindTo(m_mask3DCenterSlider, "value", QStringLiteral("styleUnit3D.maskUnit.phase"));
    bindTo(m_geometry3DChamferSlider, "value", QStringLiteral("dataProvider3D.chamfer"));
    bindTo(m_geometry3DThicknessSlider, "value", QStringLiteral("dataProvider3D.thickness"));
    bindTo(m_geometry3DDepthSlider, "value", QStringLiteral("depth3DCentered"));
    bindTo(m_geometry3DPerspectiveSlider, "value", QStringLiteral("cameraDistance"));
    const QList<std::pair<QString, GXSlider*>> spray{{QStringLiteral("numberOfPasses"), m_sprayNumberOfPassesSlider},
                                                     {QStringLiteral("cellSize"), m_sprayCellSizeSlider}};
    // The key completes the path: "cellSize" gives "styleUnit2D.pictureSprayUnit.cellSize".
    for (const auto& [key, slider] : spray)
        bindTo(slider, "value", QStringLiteral("styleUnit2D.pictureSprayUnit.%1").arg(key));
    bindTo(m_lightingAngleSlider, "value", QStringLiteral("styleUnit3D.materialUnit.lightingUnit.nodeAngle"));
    // The colour panel: the mode, the layer's colour adjustment (a slider and
    // a number field each), the colourise box and the solid colour.
    bindTo(m_colorMatrix, "selectedTag", QStringLiteral("styleUnit2D.colorizeWithSolidColor"));
    const QList<std::tuple<GXSlider*, GXTextField*, QString>> adjustment{
        {m_colorHueSlider, m_colorHueTextField, QStringLiteral("hueAngle")},
        {m_colorSaturationSlider, m_colorSaturationTextField, QStringLiteral("colorSaturation")},
        {m_colorBrightnessSlider, m_colorBrightnessTextField, QStringLiteral("colorBrightness")}};
    // The slider and the field share one key and are not connected to each other. An edit in
    // either is written to the layers, and the refresh after the write brings the other into line.
    for (const auto& [slider, field, key] : adjustment) {
        bindTo(slider, "value", key);
        bindTo(field, "value", key);
    }
    bindTo(m_colorizeCheckBox, "value", QStringLiteral("colorize"));
    // The 3D colour panel: the same adjustment of a 3D layer, without a
    // solid colour.
    bindTo(m_color3DHueSlider, "value", QStringLiteral("hueAngle"));
    bindTo(m_color3DSaturationSlider, "value", QStringLiteral("colorSaturation"));
    bindTo(m_color3DBrightnessSlider, "value", QStringLiteral("colorBrightness"));
    bindTo(m_colorize3DCheckBox, "value", QStringLiteral("colorize"));
    bindTo(m_solidColorWell, "value", QStringLiteral("styleUnit2D.colorizeColor"));
    // The matrix emits nothing when the bound tag is the one it already had, so the enabled states
    // are set here in either case.
    updateColorControls();
    localizeControls();
}

void GXFreeInspectorController::localizeControls()
{
    localizeControlsForLanguage(GXEnvironment::languageCode());
}

// Can be run again for another language: the titles come from the stored wording, and positions
// and widths are put back to their defaults before the language's own are applied. Nothing of the
// language used before is left over.
void GXFreeInspectorController::localizeControlsForLanguage(const QString& language)
{
    for (GXCheckBox* box : {m_effects3DShadowButton, m_effects3DGlowButton, m_effects3DFocusBlurButton,
                            m_effects2DShadowButton, m_effects2DGlowButton, m_effects2DInnerShadowButton,
                            m_mask2DButton, m_mask3DButton, m_texture2DCPhotoEffectCheckBox, m_colorizeCheckBox,
                            m_colorize3DCheckBox})
        box->setTitle(freeInspectorText(box->property("freeInspectorTitle").toString().toUtf8().constData()));
    // The spacing groups line up after the kerning caption where the
    // captions are long; elsewhere they keep the layout's place.
    const bool anchored = FIL::spacingGroupsFollowKerningCaption(language);
    for (GXGroupControlView* group : {m_lineSpacingControlsGroupView, m_kerningControlsGroupView}) {
        group->setLeftAnchorView(anchored ? m_textKerningLabelTextField : nullptr);
        // Back to the fixed column first, with the row kept, and only then laid out. A group that
        // was moved behind its caption for one language would otherwise stay there after its
        // anchor is taken away.
        group->move(kFreeInspectorSpacingColumn, group->y());
        group->layoutView();
    }
    // Alignment 0 keeps the right edge in place.
    const auto widen = [](GXCheckBox* box, double width) {
        box->setMinimumWidth(qRound(width));
        box->adjustWidth(0, width);
    };
    // Drops the minimum width of the previous language, which would otherwise hold for a language
    // that sets none.
    for (GXCheckBox* box : {m_effects3DFocusBlurButton, m_effects2DGlowButton})
        box->setMinimumWidth(0);
    // A width of 0 means that the language has no special width, and the box is then left alone.
    if (const double width = FIL::checkBoxWidthForLanguage(FIL::LanguageWidthBox::FocusBlur3D, language))
        widen(m_effects3DFocusBlurButton, width);
    if (const double width = FIL::checkBoxWidthForLanguage(FIL::LanguageWidthBox::Glow2D, language))
        widen(m_effects2DGlowButton, width);
}

void GXFreeInspectorController::updateControls()
{
    // The text inspector has no window when the served one is not a document window, and there is
    // nothing to update then.
    if (m_textSourceController->windowController())
        m_textSourceController->updateControls(true);
}

// ---- Showing -------------------------------------------------------------------------

QWidget* GXFreeInspectorController::panelForIdentifier(const QString& identifier) const
{
    // Null unless a distortion panel was built by the latest show. For the other identifiers, one
    // that is not in m_panels gives null as well.
    if (identifier == FIL::kDistortion)
        return m_distortionView;
    return m_panels.value(identifier);
}

// The list keeps guarded pointers because a shown view can be destroyed elsewhere; those that are
// gone are left out.
QList<QWidget*> GXFreeInspectorController::shownPanels() const
{
    QList<QWidget*> panels;
    for (const QPointer<QWidget>& panel : m_shownPanels) {
        if (panel)
            panels.append(panel.data());
    }
    return panels;
}

void GXFreeInspectorController::showRelativeToRect(const QRect& rect, const QStringList& identifiers, QWidget* sender,
                                                   int preferredEdge)
{
    takeCurrentAppearance();
    // Clear the stack; the distortion panel of the last show goes with it.
    for (QWidget* child : m_container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->hide();
    // A single view belongs to the caller. It is handed back without a parent so that it does not
    // remain a child of the container, but only if it is still there: the caller may have moved it
    // elsewhere in the meantime.
    if (m_singleView && m_singleView->parent() == m_container)
        m_singleView->setParent(nullptr);
    m_singleView = nullptr;
    delete m_distortionView.data();
    m_shownPanels.clear();
    m_settingsVisible = false;

    const double width = FIL::contentWidthForIdentifiers(identifiers, GXEnvironment::languageCode());
    // The two lists run in parallel, one entry for each identifier, and FIL::stack() refers to a
    // panel by its position in them. An identifier without a panel must therefore still add its
    // entry, a height of -1 and a null pointer.
    QList<double> heights;
    QList<QWidget*> panels;
    for (const QString& identifier : identifiers) {
        QWidget* panel = nullptr;
        double height = -1;
        if (identifier == FIL::kDistortion) {
            panel = makeDistortionPanel();
            if (panel)
                height = panel->height();
        } else if ((panel = m_panels.value(identifier))) {
            // Two panels are brought up to date by hand: the text inspector takes on the present
            // look, and the transform sliders, which have no bindings, read the layer's factors.
            if (identifier == FIL::kText)
                m_textSourceController->reflectEffectiveAppearance();
            else if (identifier == FIL::kTransform)
                updateTransformControls();
            // Whether an optional control of the panel is hidden, which panelHeightAtShow() takes
            // into account. It looks at the control's own hidden state; isVisible() would be false
            // for each control of a panel that is not shown yet.
            const bool hidden = identifier == FIL::kTransform       ? m_transformFactor2Slider->isHidden()
                                : identifier == FIL::kTexture2D     ? m_texture2DCPhotoEffectCheckBox->isHidden()
                                                                    : false;
            height = FIL::panelHeightAtShow(identifier, freeInspectorLaidOutHeight(panel), hidden);
        }
        // A panel listed twice is shown once, where it is listed last.
        if (panel && panels.contains(panel)) {
            // For the identifiers A, B, A the lists become -1, b, a and null, B, A. The positions
            // do not shift, so the later entries keep their index.
            heights[panels.indexOf(panel)] = -1;
            panels[panels.indexOf(panel)] = nullptr;
        }
        heights.append(height);
        panels.append(panel);
    }

    const QScreen* mainScreen = QGuiApplication::primaryScreen();
    const FIL::Stack stack =
        FIL::stack(heights, width, mainScreen ? mainScreen->availableGeometry().height() : 0);
    // The container has the full height of the stack, while the pop-over below gets contentHeight;
    // when the two differ, the scroll area covers the rest.
    m_container->setFixedSize(qRound(width), qRound(stack.stackHeight));
    for (qsizetype i = stack.panels.size() - 1; i >= 0; --i) {
        const FIL::StackedPanel& placed = stack.panels.at(i);
        // The pointer is used without a null check, so the stack must place no entry whose height
        // is -1. The cast holds because the panels come from freeInspectorPanel() or
        // makeDistortionPanel(), which both make a GXBackgroundView.
        auto* panel = static_cast<GXBackgroundView*>(panels.at(placed.index));
        panel->setSeparatorColor(kFreeInspectorSeparator);
        panel->setDrawBottomLine(placed.bottomLine);
        // The frames count y from the bottom of the whole stack, so they are turned over with
        // stackHeight and not with the visible height.
        freeInspectorPlace(panel, stack.stackHeight, placed.frame);
        panel->show();
        m_shownPanels.append(panel);
    }
    // With nothing to show the pop-over is neither sized nor placed. The list of shown panels has
    // been reset by then.
    if (!stack.shows())
        return;
    m_scrollView->verticalScrollBar()->setValue(0);
    const QSize content(qRound(width), qRound(stack.contentHeight));
    // The frame is drawn inside the widget, so it is added on both sides: content of 300 by 200
    // with a frame of 1 needs 302 by 202.
    m_popover->setFixedSize(content + QSize(m_popover->frameWidth() * 2, m_popover->frameWidth() * 2));
    // Makes room for the vertical scroll bar beside the content. Otherwise it would cover the
    // right edge of the panels, which cannot be scrolled sideways.
    if (stack.scrolls())
        m_popover->setFixedWidth(m_popover->width() + m_scrollView->verticalScrollBar()->sizeHint().width());
    placePopover(rect, sender, preferredEdge);
}

// The identifiers passed in are ignored: this shows the text panel alone, beside the rectangle.
void GXFreeInspectorController::showTextInspectorWithIdentifiers(const QStringList&, const QRect& rect,
                                                                 QWidget* sender)
{
    showRelativeToRect(rect, {FIL::kText}, sender, kEdgeMaxX);
}

// Shows one view of the caller's instead of the stack, with no scrolling and no height limit. The
// view becomes a child of the container and stays there until the next stack is shown, which hands
// it back without a parent.
void GXFreeInspectorController::showRelativeToRect(const QRect& rect, QWidget* contentView, const QSize& size,
                                                   QWidget* sender)
{
    if (!contentView)
        return;
    takeCurrentAppearance();
    for (QWidget* child : m_container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->hide();
    delete m_distortionView.data();
    m_shownPanels.clear();
    // QSize::isEmpty() is true when either side is zero or less, so a size of 200 by 0 also falls
    // back to the view's own.
    const QSize shown = size.isEmpty() ? contentView->size() : size;
    contentView->setParent(m_container);
    contentView->setGeometry(QRect(QPoint(0, 0), shown));
    // Needed after setParent(), which hides the view.
    contentView->show();
    m_singleView = contentView;
    m_shownPanels.append(contentView);
    m_container->setFixedSize(shown);
    m_popover->setFixedSize(shown + QSize(m_popover->frameWidth() * 2, m_popover->frameWidth() * 2));
    placePopover(rect, sender, kEdgeMaxX);
}

void GXFreeInspectorController::placePopover(const QRect& rect, QWidget* sender, int preferredEdge)
{
    // Next to the rectangle: under it for the rectangle's top edge (the
    // toolbar's buttons), at its side otherwise; on the screen and clear of
    // the sender's window's toolbar.
    const QRect global =
        sender ? QRect(sender->mapToGlobal(rect.topLeft()), rect.size()) : QRect(rect.topLeft(), rect.size());
    // The screen of the sender, not the primary one, so that on a second display the pop-over
    // stays beside its button. Without a sender the rectangle is taken as global coordinates.
    const QScreen* screen = sender ? sender->screen() : QGuiApplication::primaryScreen();
    const QRect frame = WindowAdditions::popoverFrame(
        m_popover->size(), global, screen ? screen->availableGeometry() : QRect(), WindowAdditions::toolbarFrame(sender),
        preferredEdge == kEdgeMaxY ? WindowAdditions::PopoverEdge::Below : WindowAdditions::PopoverEdge::Beside);
    // The frame is set while the pop-over may still be hidden, so it appears in its final place
    // and does not jump there.
    m_popover->setGeometry(frame);
    // Shown, the controls follow the selection as it changes; they start
    // from what it holds now.
    m_selection->setLive(true);
    m_popover->show();
}

// Only hides. What has to end with the pop-over is done on the hide event in eventFilter(), so
// this way out and a click outside finish alike.
void GXFreeInspectorController::close(QObject*)
{
    m_popover->hide();
}

bool GXFreeInspectorController::eventFilter(QObject* watched, QEvent* event)
{
    // However the pop-over closes (a click outside among the ways), the
    // shared colour panel no longer edits the shadow colour.
    if (watched == m_popover && event->type() == QEvent::Hide) {
        // From here on changes only mark the selection stale; the next placePopover() makes up for
        // them.
        m_selection->setLive(false);
        m_effects3DShadowColorWell->deactivate();
        // While installed on the application, this filter sees the events of all its objects, so
        // it is kept only as long as the pop-over is shown. During that time the pop-over's own
        // events arrive twice, once through the application and once through its own filter, so
        // what is done for show and hide must stand being repeated.
        QCoreApplication::instance()->removeEventFilter(this);
    }
    // While shown, the pop-over follows a change of the application's
    // appearance (the application hears it).
    if (watched == m_popover && event->type() == QEvent::Show)
        QCoreApplication::instance()->installEventFilter(this);
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange &&
        m_popover->isVisible())
        takeCurrentAppearance();
    // The base class returns false, so the event goes on to its receiver; nothing is swallowed
    // here.
    return QObject::eventFilter(watched, event);
}

bool GXFreeInspectorController::isVisible() const
{
    return m_popover->isVisible();
}

// ---- Distortion settings ---------------------------------------------------------------

bool GXFreeInspectorController::isPublicDistortionEffectContextInputKey(const QString& key,
                                                                      const QVariantMap* attributes)
{
    return FIL::isPublicInputKey(key, attributes);
}

double GXFreeInspectorController::contextSettingsViewHeightForInputKeys(const QStringList& keys,
                                                                       const QVariantMap& attributes)
{
    return FIL::settingsHeight(keys, attributes);
}

GXBackgroundView* GXFreeInspectorController::contextSettingsViewForInputKeys(const QStringList& keys,
                                                                            const QVariantMap& attributes,
                                                                            const QString& identifier)
{
    // The identifier becomes part of a key path further down, so it has to be a plain name; a dot
    // inside it, for instance, would split it into two keys. An unsuitable one gives no view and a
    // line in the log.
    if (!FIL::isAcceptableEffectAddress(identifier)) {
        qCWarning(lcFreeInspector) << "No settings for an effect whose id is not a plain name:" << identifier;
        return nullptr;
    }
    const FIL::SettingsLayout layout = FIL::settingsLayout(keys, attributes);
    if (layout.isEmpty())
        return nullptr;
    // Made without a parent. The caller owns the view and has to give it one, as
    // makeDistortionPanel() does.
    auto* view = new GXBackgroundView;
    view->setObjectName(QStringLiteral("distortionSettingsView"));
    view->resize(qRound(FIL::kSettingsWidth), qRound(layout.height));
    for (const FIL::SettingsRow& row : layout.rows) {
        // Each kind of row sets this in the switch, and the lines after it use it without a check.
        // A new kind needs a case of its own that creates a control.
        QWidget* control = nullptr;
        const QString caption = StringAdditions::localizedString(row.caption);
        switch (row.kind) {
        case FIL::SettingsRowKind::CheckBox: {
            auto* box = new GXCheckBox(view);
            box->setTitle(caption);
            control = box;
            break;
        }
        case FIL::SettingsRowKind::Caption: {
            auto* label = new GXUITextField(view);
            label->setLabel(caption);
            control = label;
            break;
        }
        case FIL::SettingsRowKind::Slider: {
            auto* slider = new GXSlider(view);
            slider->setMinValue(row.minValue);
            slider->setMaxValue(row.maxValue);
            // The slider shows no text itself, since its caption is a row of its own, so assistive
            // tools get the name this way.
            slider->setAccessibleName(caption);
            control = slider;
            break;
        }
        }
        control->setObjectName(row.key);
        freeInspectorPlace(control, layout.height, row.frame);
        // Captions have nothing to bind. Without a window the controls are still built, so the
        // height stays the same, but they remain unbound.
        if (row.kind != FIL::SettingsRowKind::Caption && m_windowController) {
            QString keyPath = FIL::settingsKeyPath(identifier, row.key);
            // Cuts five characters without checking them, which relies on settingsKeyPath()
            // starting its paths with "self."; "self.a.b" becomes "a.b".
            keyPath.remove(0, int(qstrlen("self.")));
            // Owned by the control and not entered in m_bindings: these bindings end with the
            // distortion panel, which is deleted at the next show or when the window goes.
            new Binding(control, "value", m_selection, keyPath, Binding::Options(), control);
        }
    }
    return view;
}

// Collects the settings of the visible effects of the selected 2D layer and stacks them under one
// caption. Null means there is nothing to set: no canvas, no layer, a 3D layer, or no visible
// effect with inputs. showRelativeToRect() then leaves the height at -1.
QWidget* GXFreeInspectorController::makeDistortionPanel()
{
    GXGeneralWindowController* window = m_windowController;
    GXView* canvas = window ? window->view() : nullptr;
    if (!canvas)
        return nullptr;
    const QList<GX3Layer*> layers = canvas->selectedLayers();
    GX3Layer* layer = canvas->selectedLayer();
    if (!layer || layer->is3D() || !layer->dataProvider2D())
        return nullptr;
    GX3DataProvider2D* provider = layer->dataProvider2D();
    const bool several = layers.size() >= 2;
    const QVariantList effects = provider->postEffects();

    QList<GXBackgroundView*> views;
    for (qsizetype index = 0; index < effects.size(); ++index) {
        // With two or more layers only the first effect is offered. If that one is not visible,
        // the loop ends here on the next round and no panel comes of it.
        if (several && index > 0)
            break;
        const QString id = effects.at(index).toMap().value(GX3DataProvider2D::key_postEffectId).toString();
        const std::optional<QVariantMap> parameters = provider->postEffectWithIdentifier(id);
        if (!parameters || !parameters->value(QStringLiteral("Visible")).toBool())
            continue;
        GXPostEffectSettingsView::Inputs inputs = GXPostEffectSettingsView::inputsOfEffect(provider, index);
        if (several) {
            // One list of keys for each of the other layers. A layer that is 3D or has no effects
            // still gets an entry, an empty list, so that it counts in the comparison instead of
            // being passed over.
            QList<QStringList> others;
            for (GX3Layer* other : layers) {
                if (other == layer)
                    continue;
                GX3DataProvider2D* live = other && !other->is3D() ? other->dataProvider2D() : nullptr;
                others.append(live && !live->postEffects().isEmpty()
                                  ? GXPostEffectSettingsView::inputsOfEffect(live, 0).keys
                                  : QStringList());
            }
            inputs.keys = FIL::sharedKeys(inputs.keys, others);
        }
        if (inputs.keys.isEmpty())
            continue;
        // The id names an effect of this one layer, so with several layers the path addresses the
        // first effect by "firstObject" instead.
        GXBackgroundView* view =
            contextSettingsViewForInputKeys(inputs.keys, inputs.attributes, several ? QStringLiteral("firstObject") : id);
        if (!view)
            continue;
        // A line separates the effects from each other; the first view has none above it, as it
        // follows the caption.
        if (!views.isEmpty()) {
            view->setSeparatorColor(kFreeInspectorSeparator);
            view->setDrawTopLine(true);
        }
        views.append(view);
    }
    if (views.isEmpty())
        return nullptr;

    QList<double> heights;
    for (GXBackgroundView* view : views)
        heights.append(view->height());
    // Takes the heights in the order of the views and gives back one frame for each, so viewFrames
    // and views share their index in the loop below.
    const FIL::DistortionPanel frames = FIL::distortionPanel(heights);
    auto* panel = new GXBackgroundView(m_container);
    panel->setObjectName(QStringLiteral("distortionView"));
    panel->resize(qRound(frames.frame.width()), qRound(frames.frame.height()));
    auto* caption = new GXUITextField(panel);
    caption->setLabel(StringAdditions::localizedString(QStringLiteral("Distortion")));
    freeInspectorPlace(caption, frames.frame.height(), frames.captionFrame);
    for (qsizetype i = 0; i < views.size(); ++i) {
        // The views were made without a parent, so the panel takes them over here. They need the
        // show() that follows because changing the parent hides them; they appear once the panel
        // itself is shown.
        views.at(i)->setParent(panel);
        freeInspectorPlace(views.at(i), frames.frame.height(), frames.viewFrames.at(i));
        views.at(i)->show();
    }
    // Remembered so that the next show can delete the panel. The guarded pointer turns null by
    // itself if the panel is destroyed with its parent.
    m_distortionView = panel;
    return panel;
}

// ---- Control actions -----------------------------------------------------------------

void GXFreeInspectorController::transformControls(GXSlider* sender)
{
    GXGeneralWindowController* window = m_windowController;
    GX3Document* document = window ? window->document() : nullptr;
    if (!document || !sender)
        return;
    const QList<GX3Layer*> layers = window->view() ? window->view()->selectedLayers() : QList<GX3Layer*>();
    GXUndoManager* undo = document->undoManager();
    // Outside a drag each change is a step of its own.
    if (!m_transformGesture)
        undo->beginUndoGrouping();
    // Undo and redo both redraw the view and the controls.
    document->validateViewAndControlsWithUndoWithSender(this);
    // Small values become exactly 0, so the undistorted state is easy to hit. If
    // kTransformDeadZone were 0.05, a slider at 0.03 would write 0, while 0.05 itself would be
    // kept because the comparison is strict.
    double value = sender->doubleValue();
    if (std::abs(value) < kTransformDeadZone)
        value = 0;
    if (sender == m_transformFactor1Slider)
        document->setFactor1ForLayers(layers, value);
    else if (sender == m_transformFactor2Slider)
        document->setFactor2ForLayers(layers, value);
    // The second of the two calls around the change. Undo plays the steps backwards, so with a
    // redraw on either side one of them comes after the factors have been restored, in whichever
    // direction the steps are run.
    document->validateViewAndControlsWithUndoWithSender(this);
    undo->setActionName(StringAdditions::localizedString(QStringLiteral("CHANGE_TRANSFORM")));
    // Closes only the group opened above. During a drag the group belongs to gestureEnded, and
    // closing it here would break the drag into several steps.
    if (!m_transformGesture)
        undo->endUndoGrouping();
}

// Reads the factors when the panel is about to be shown, since these sliders have no bindings.
// Only the canvas's single selected layer is read, whereas transformControls() writes all selected
// ones. Without a layer the sliders keep their last position.
void GXFreeInspectorController::updateTransformControls()
{
    GXGeneralWindowController* window = m_windowController;
    GX3Layer* layer = window && window->view() ? window->view()->selectedLayer() : nullptr;
    if (!layer)
        return;
    // The factors sit under the data provider of the layer's kind: for a 2D layer the path becomes
    // "dataProvider2D.transformUnit.factor1".
    const QString unit = layer->is3D() ? QStringLiteral("dataProvider3D.transformUnit.")
                                       : QStringLiteral("dataProvider2D.transformUnit.");
    // Without the blockers, setting the sliders could come back as an action and be written to the
    // document as an edit. They need names: an unnamed blocker would end at once and block
    // nothing.
    const QSignalBlocker one(m_transformFactor1Slider);
    const QSignalBlocker two(m_transformFactor2Slider);
    m_transformFactor1Slider->setDoubleValue(
        KeyValue::valueForKeyPath(layer, unit + QStringLiteral("factor1")).valueOr(0.0).toDouble());
    m_transformFactor2Slider->setDoubleValue(
        KeyValue::valueForKeyPath(layer, unit + QStringLiteral("factor2")).valueOr(0.0).toDouble());
}

// Pulls a slider to the middle of its range when it comes close. If kColorSnap were 0.05, a
// saturation of 1.03 in the range 0 to 2 would become 1. For the colourise sliders this connection
// is made in buildPanels(), before those of bindColorizeSliders(); Qt calls slots in the order
// they were connected, so the setters there read the snapped value.
void GXFreeInspectorController::colorControls(GXSlider* sender)
{
    if (!sender)
        return;
    const double middle = (sender->minValue() + sender->maxValue()) / 2;
    const double value = sender->doubleValue();
    // The last test leaves a slider already at the middle alone, so setting it cannot set off
    // another round.
    if (value > middle - kColorSnap && value < middle + kColorSnap && value != middle)
        sender->setDoubleValue(middle);
}

// Tag 0 enables the sliders, the fields and the colourise box and disables the solid colour well;
// tag 1 does the reverse. The two sets are thus not live together.
void GXFreeInspectorController::updateColorControls()
{
    const bool adjust = m_colorMatrix->selectedTag() == 0;
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_colorHueSlider, m_colorSaturationSlider, m_colorBrightnessSlider, m_colorHueTextField,
             m_colorSaturationTextField, m_colorBrightnessTextField, m_colorizeCheckBox})
        control->setEnabled(adjust);
    m_solidColorWell->setEnabled(!adjust);
}

// The two colour panels are reset through their bindings, in one undo group of the served window's
// document. Another tag resets the colourise sliders, which write their document directly and get
// a group there.
void GXFreeInspectorController::resetButton(int tag)
{
    const auto reset = [](GXSlider* hue, GXSlider* saturation, GXSlider* brightness) {
        for (const auto& [slider, value] : {std::pair{hue, 0.0}, std::pair{saturation, 1.0}, std::pair{brightness, 0.0}}) {
            slider->setDoubleValue(value);
            // Setting the slider only moves it; this passes the value on, so that the layers
            // change as they would after a drag.
            slider->propagateDoubleValue(value);
        }
    };
    const auto uncheck = [](GXCheckBox* box) {
        box->setChecked(false);
        // Unticking the box in code does not count as a click, so the value is written through the
        // binding explicitly. There is no binding while no window is served, and then only the box
        // changes.
        if (Binding* binding = freeInspectorBindingOf(box, "value"))
            binding->setValue(false);
    };
    // The values written through the bindings make one undo step.
    GXGeneralWindowController* served = m_windowController;
    // Null for the colourise tag, whose branch opens its own group, and null when there is no
    // document. The same pointer is tested at the end, so the group is closed exactly when it was
    // opened.
    GXUndoManager* servedUndo = (tag == kResetColorTag || tag == kResetColor3DTag) && served && served->document()
                                    ? served->document()->undoManager()
                                    : nullptr;
    if (servedUndo)
        servedUndo->beginUndoGrouping();
    if (tag == kResetColorTag) {
        m_colorMatrix->setSelectedTag(0);
        if (Binding* binding = freeInspectorBindingOf(m_colorMatrix, "selectedTag"))
            binding->setValue(0);
        // Called directly because setSelectedTag(0) says nothing when the tag was 0 already.
        updateColorControls();
        reset(m_colorHueSlider, m_colorSaturationSlider, m_colorBrightnessSlider);
        uncheck(m_colorizeCheckBox);
    } else if (tag == kResetColor3DTag) {
        reset(m_color3DHueSlider, m_color3DSaturationSlider, m_color3DBrightnessSlider);
        uncheck(m_colorize3DCheckBox);
    } else {
        reset(m_colorizeHueSlider, m_colorizeSaturationSlider, m_colorizeBrightnessSlider);
        // The colourise sliders write the document through their actions.
        if (GX3Document* document = m_colorizeDocument) {
            document->undoManager()->beginUndoGrouping();
            // The same numbers that the sliders were just set to: hue 0, saturation 1, brightness
            // 0.
            document->setHueAngle(0.0);
            document->setColorSaturation(1.0);
            document->setColorBrightness(0.0);
            document->undoManager()->endUndoGrouping();
            document->validateView();
        }
    }
    if (servedUndo)
        servedUndo->endUndoGrouping();
    GXGeneralWindowController* window = m_windowController;
    // The data() call gives both branches of the conditional the same plain pointer type.
    GX3Document* document = window ? window->document() : m_colorizeDocument.data();
    if (document)
        document->undoManager()->setActionName(StringAdditions::localizedString(QStringLiteral("Reset")));
}

// ---- Colourise --------------------------------------------------------------------------

void GXFreeInspectorController::bindColorizeSliders(GX3Document* document)
{
    // Ties the three colourise sliders to a document, or to none for null. The old connections go
    // first; otherwise a second call would leave each slider writing twice for one move.
    for (const QMetaObject::Connection& connection : std::as_const(m_colorizeConnections))
        disconnect(connection);
    m_colorizeConnections.clear();
    m_colorizeObserver.remove();
    // A drag may still be under way when the document changes. Its undo group is closed while
    // m_colorizeDocument still names the old document, since nothing could close it there
    // afterwards.
    if (m_colorizeGesture && m_colorizeDocument)
        m_colorizeDocument->undoManager()->endUndoGrouping();
    m_colorizeGesture = false;
    m_colorizeDocument = document;
    if (!document)
        return;

    using Setter = void (GX3Document::*)(double);
    // One slider for one setter of the document, passed as a member function pointer. The three
    // sliders share m_colorizeGesture, so the grouping works on the assumption that one of them is
    // dragged at a time.
    const auto tie = [this](GXSlider* slider, Setter setter) {
        m_colorizeConnections.append(connect(slider, &GXSlider::gestureStarted, this, [this] {
            if (m_colorizeDocument && !m_colorizeGesture) {
                m_colorizeDocument->undoManager()->beginUndoGrouping();
                m_colorizeGesture = true;
            }
        }));
        m_colorizeConnections.append(connect(slider, &GXSlider::gestureEnded, this, [this] {
            if (m_colorizeDocument && m_colorizeGesture)
                m_colorizeDocument->undoManager()->endUndoGrouping();
            // Cleared even when the document has gone during the drag, so that the next drag
            // starts afresh.
            m_colorizeGesture = false;
        }));
        m_colorizeConnections.append(connect(slider, &GXSlider::action, this, [this, slider, setter] {
            GX3Document* document = m_colorizeDocument;
            if (!document)
                return;
            // Outside a drag each change is a step of its own.
            GXUndoManager* undo = document->undoManager();
            // During a drag the group opened by gestureStarted is still open and takes in this
            // change, so the whole drag is one undo step.
            if (!m_colorizeGesture)
                undo->beginUndoGrouping();
            (document->*setter)(slider->doubleValue());
            if (!m_colorizeGesture)
                undo->endUndoGrouping();
            document->validateView();
        }));
    };
    tie(m_colorizeHueSlider, &GX3Document::setHueAngle);
    tie(m_colorizeSaturationSlider, &GX3Document::setColorSaturation);
    tie(m_colorizeBrightnessSlider, &GX3Document::setColorBrightness);
    // Hears the notification from this document alone and reads the values back, so the sliders
    // also follow changes that were not made with them.
    m_colorizeObserver = NotificationCenter::defaultCenter().addObserver(
        GX3Document::GXValidateView, document, this, [this](const Notification&) { readColorizeValues(); });
    // The sliders start from what the document holds now instead of waiting for its first
    // notification.
    readColorizeValues();
}

// The way back from the document to the sliders. With the signals blocked, a value read here does
// not run the action handler, which would write it to the document again and open another undo
// group.
void GXFreeInspectorController::readColorizeValues()
{
    if (!m_colorizeDocument)
        return;
    const QSignalBlocker hue(m_colorizeHueSlider);
    const QSignalBlocker saturation(m_colorizeSaturationSlider);
    const QSignalBlocker brightness(m_colorizeBrightnessSlider);
    m_colorizeHueSlider->setDoubleValue(m_colorizeDocument->hueAngle());
    m_colorizeSaturationSlider->setDoubleValue(m_colorizeDocument->colorSaturation());
    m_colorizeBrightnessSlider->setDoubleValue(m_colorizeDocument->colorBrightness());
}
