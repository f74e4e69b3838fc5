/*
 * Fills a pop-over with a grid of envelope pictures, factor sliders, a segment count and buttons,
 * and turns their use into undoable edits of the selected layers. The grid keeps its own cells and
 * emits action() when one is clicked; the controller then reads the selected cell back and writes
 * its tag to the document as the transform type. Edits from the grid, sliders, segment controls
 * and Reset pass through transformControls(), which tells them apart by sender. updateControls()
 * goes the other way, from layers to controls, and rebuilds the grid's cells, so no cell pointer
 * may be kept across it. Drags hold an undo group open on the document they began on.
 */
#include "Sources/Window/StyleInspector/GXTransformController.h"

#include "Platform/Graphics/Image.h"
#include "Sources/Canvas/GXView.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStepper.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Controls/GXVisualEffectView.h"
#include "Sources/Core3/Content/GX3DataSource.h"
#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Core3/Envelope/GX3TransformUnit2D.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style3D/GX3TransformUnit3D.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Window/Document/GXWindowController.h"
#include "Sources/Window/Document/WindowAdditions.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---- GXTransformCell ------------------------------------------------------------------

int GXTransformCell::frameIndexForTag(qint64 tag)
{
    // Both sheets are stacked in the order of the tag tables, so the result equals the tag's
    // position in its table. Tags 23 and 24 sit right after 15, which pushes 16 to 21 down by two:
    // 16 gives 18 and 21 gives 23. In the 3D set 100 gives 20 and 103 gives 23.
    if (tag < 0 || tag == GXTransformMatrix::kNoTransform)
        return -1;
    qint64 index;
    // The branches depend on their order: 23 and 24 must be taken out before the "up to 25" test,
    // which would send them to 25 and 26. Tag 22 does reach that test, becomes 24 and is turned
    // into -1 by the final range check, as is 26, which becomes -54.
    if (tag <= 15)
        index = tag;
    else if (tag == 23)
        index = 16;
    else if (tag == 24)
        index = 17;
    else if (tag <= 25)
        index = tag + 2;
    else
        index = tag - 80;
    // The sheets hold 24 frames: nothing is read from outside them.
    return index >= 0 && index < kFrameCount ? int(index) : -1;
}

QString GXTransformCell::sheetName(bool is3D, bool darkAppearance)
{
    QString name = is3D ? QStringLiteral("transforms_3D") : QStringLiteral("transforms_2D");
    // The dark pictures have the plain name and the light ones a suffix, so a 3D grid in a light
    // appearance asks for "transforms_3D_light".
    if (!darkAppearance)
        name += QStringLiteral("_light");
    return name;
}

QString GXTransformCell::sheetName() const
{
    return sheetName(m_is3D, GXEnvironment::isDarkAppearance());
}

// Draws the selection ring first and the picture over it. A tag without a frame, or a sheet that
// can't be loaded, leaves just the ring, and a disabled cell gets no ring even when it is
// selected.
void GXTransformCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame, const QWidget* view) const
{
    if (m_enabled && (m_state || m_highlighted)) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(ColorAdditions::accentColor(), 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame.adjusted(4, 4, -4, -4));
        painter.restore();
    }
    const int frameIndex = frameIndexForTag(m_tag);
    if (frameIndex < 0)
        return;
    // The ratio comes from the device being painted on, so the sheet is requested at that device's
    // resolution; a painter without a device counts as 1.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const Image sheet = GXWorkspace::templateImageNamed(sheetName(), QColor(), QSizeF(), QString(), ratio);
    if (sheet.isNull())
        return;
    // One frame's size in the sheet's own units. It sets how large the picture is drawn, while the
    // source rectangle below is cut with the fixed frame constants.
    const QSizeF size(sheet.size().width(), sheet.size().height() / kFrameCount);
    // The picture's own coordinates grow upwards: frame 0, the top one,
    // starts 23 frames above the bottom.
    const QRectF source(0, (kFrameCount - 1 - frameIndex) * kFrameHeight, kFrameWidth, kFrameHeight);
    QRectF destination(frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
    // On whole device pixels, so the preview stays sharp.
    const double scale = view ? view->devicePixelRatioF() : ratio;
    // Each value is rounded in device pixels and scaled back: at a scale of 2, an x of 10.3
    // becomes 20.6, then 21, and is drawn at 10.5.
    destination = QRectF(std::round(destination.x() * scale) / scale, std::round(destination.y() * scale) / scale,
                         std::round(destination.width() * scale) / scale,
                         std::round(destination.height() * scale) / scale);
    sheet.drawInRect(painter, destination, source, QPainter::CompositionMode_SourceOver, 1.0, true);
}

// ---- GXTransformMatrix ----------------------------------------------------------------

const std::array<qint32, 24> GXTransformMatrix::transforms_2D = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 23, 24, 16, 17, 18, 19, 20, 21};
// The order here is the order on screen and must match the frames on the sheet, because
// frameIndexForTag() computes a position from the tag without looking at these tables. The first
// twenty entries are the same in both sets; only the last four differ.
const std::array<qint32, 24> GXTransformMatrix::transforms_3D = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 23, 24, 16, 17, 100, 101, 102, 103};

GXTransformMatrix::GXTransformMatrix(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("matrixTransform"));
    fillCellsWith3DContent(false);
}

QString GXTransformMatrix::titleByNumber(qint64 type)
{
    // The index is the transform type itself, not the place in the grid, so an entry can't be
    // moved or removed without renaming the types after it. Type 22 has a title although neither
    // grid offers it.
    static const char* const titles2D[] = {
        "Slant",     "Parallelogram", "Trapezium", "Concave",  "Convex",       "Bottom-Curved", "Top-Curved",
        "Bow",       "Anti-Slope",    "Slope",     "Roof",     "Anti-Roof",    "V-shape",       "Perspective",
        "Ring",      "Semi-Ring",     "Wave",      "Chamfer",  "Frame",        "Spline-Curve",  "One-Line",
        "Along_Line", "Free-Points",  "Flipped Ring", "Flipped Semi-Ring"};
    static const char* const titles3D[] = {"Cylinder", "Cylinder Horizontal", "Letters", "Shear"};
    if (type >= 0 && type < qint64(std::size(titles2D)))
        return QString::fromLatin1(titles2D[type]);
    if (type >= 100 && type < 100 + qint64(std::size(titles3D)))
        return QString::fromLatin1(titles3D[type - 100]);
    return QString();
}

// Throws all cells away and builds new ones, so selection and highlight are lost and pointers from
// cellAtPosition() or selectedCell() become invalid. Callers that want a selection have to set it
// again afterwards.
void GXTransformMatrix::fillCellsWith3DContent(bool is3D)
{
    const std::array<qint32, 24>& set = is3D ? transforms_3D : transforms_2D;
    // An exclusive limit that clickAtPoint() checks: 25 lets the highest 2D tag, 24, through, and
    // 300 leaves room for the 3D tags from 100 to 103.
    m_maxTag = is3D ? 300 : 25;
    m_cells.clear();
    m_cells.reserve(set.size());
    for (qint32 type : set) {
        GXTransformCell cell;
        cell.setIs3D(is3D);
        cell.setTag(type);
        cell.setEnabled(isEnabled());
        const QString title = titleByNumber(type);
        // The title is the English key and is translated only here; a type without a title simply
        // gets no tool tip.
        if (!title.isEmpty())
            cell.setToolTip(QCoreApplication::translate("GXTransformMatrix", title.toUtf8().constData()));
        m_cells.push_back(cell);
    }
    // A press that began on the old cells must not be completed on the new ones.
    m_pressed = -1;
    setFixedSize(sizeHint());
    update();
}

const GXTransformCell* GXTransformMatrix::cellAtPosition(int index) const
{
    // Index -1 is allowed and gives null, so the result of cellIndexAtPoint() can be passed in
    // unchecked.
    return index >= 0 && index < int(m_cells.size()) ? &m_cells[size_t(index)] : nullptr;
}

const GXTransformCell* GXTransformMatrix::selectedCell() const
{
    // The pointer leads into m_cells and is good only until the next fill.
    for (const GXTransformCell& cell : m_cells)
        if (cell.state())
            return &cell;
    return nullptr;
}

// Selects at most one cell, the first with this tag, and clears the others. A tag that no cell
// carries leaves the grid with nothing selected and returns false. It doesn't emit action(), so
// refreshing the controls from a layer never starts an edit.
bool GXTransformMatrix::selectCellWithTag(qint64 tag)
{
    bool found = false;
    for (GXTransformCell& cell : m_cells) {
        const bool on = !found && cell.tag() == tag;
        cell.setState(on);
        found = found || on;
    }
    update();
    return found;
}

void GXTransformMatrix::deselectAllCells()
{
    for (GXTransformCell& cell : m_cells)
        cell.setState(false);
    update();
}

QRectF GXTransformMatrix::cellFrame(int index) const
{
    // Cells run left to right, then down. With two columns, index 5 lands in column 1 of row 2,
    // counted from zero.
    return QRectF((index % kColumns) * kCellWidth, (index / kColumns) * kCellHeight, kCellWidth, kCellHeight);
}

int GXTransformMatrix::cellIndexAtPoint(const QPointF& point) const
{
    // Negative points are refused before the division because int() rounds towards zero: a point
    // slightly left of the grid would otherwise count as column 0.
    if (point.x() < 0 || point.y() < 0)
        return -1;
    const int column = int(point.x() / kCellWidth);
    const int row = int(point.y() / kCellHeight);
    if (column >= kColumns || row >= kRows)
        return -1;
    const int index = row * kColumns + column;
    return index < int(m_cells.size()) ? index : -1;
}

bool GXTransformMatrix::clickAtPoint(const QPointF& point)
{
    const int index = cellIndexAtPoint(point);
    // The index is tested before the tag is read. A negative tag is raised to 0 first, since its
    // unsigned form would be a huge number and fail the limit.
    if (!isEnabled() || index < 0 || quint64(std::max<qint64>(m_cells[size_t(index)].tag(), 0)) >= m_maxTag)
        return false;
    // Works like a group of radio buttons: clicking the selected cell keeps it on, and action() is
    // emitted again all the same.
    for (size_t i = 0; i < m_cells.size(); ++i)
        m_cells[i].setState(int(i) == index);
    update();
    // Emitted last because the controller's handler may refill the grid, which replaces m_cells
    // while this method is still running.
    emit action();
    return true;
}

QSize GXTransformMatrix::sizeHint() const
{
    return QSize(int(kColumns * kCellWidth), int(kRows * kCellHeight));
}

void GXTransformMatrix::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (size_t i = 0; i < m_cells.size(); ++i)
        m_cells[i].drawInteriorWithFrame(painter, cellFrame(int(i)), this);
}

// A press only marks the cell; the choice is made on release. Other buttons go to the base class,
// and a disabled grid records nothing.
void GXTransformMatrix::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int index = cellIndexAtPoint(event->position());
    if (index >= 0 && isEnabled()) {
        m_pressed = index;
        m_cells[size_t(index)].setHighlighted(true);
        update();
    }
}

void GXTransformMatrix::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressed >= 0 && m_pressed < int(m_cells.size()))
        m_cells[size_t(m_pressed)].setHighlighted(false);
    // Releasing over another cell, or outside the grid, cancels the click. The comparison is made
    // before m_pressed is cleared, and m_pressed is cleared before clickAtPoint(), whose listeners
    // may rebuild the cells.
    const bool sameCell = m_pressed >= 0 && cellIndexAtPoint(event->position()) == m_pressed;
    m_pressed = -1;
    update();
    if (sameCell)
        clickAtPoint(event->position());
}

void GXTransformMatrix::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Cells hold their own enabled flag, which decides whether the ring is drawn, so it has to
        // be copied whenever the widget's state changes. Fresh cells take it in
        // fillCellsWith3DContent().
        for (GXTransformCell& cell : m_cells)
            cell.setEnabled(isEnabled());
        update();
    }
    QWidget::changeEvent(event);
}

bool GXTransformMatrix::event(QEvent* event)
{
    // The cells aren't widgets, so the tip is looked up by position here. Returning true ends the
    // event, and the base class doesn't add a tip of its own; moving to a cell without a title
    // hides the old one.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const GXTransformCell* cell = cellAtPosition(cellIndexAtPoint(help->pos()));
        if (cell && !cell->toolTip().isEmpty())
            QToolTip::showText(help->globalPos(), cell->toolTip(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// ---- GXTransformController ------------------------------------------------------------

namespace {

QString translatedTransformText(const char* key)
{
    return QCoreApplication::translate("GXTransformController", key);
}

// A layer's envelope as the pop-over reads it: the live unit (3D for a 3D
// layer).
struct Envelope
{
    // The defaults stand for "no envelope" and are what envelopeOf() returns for a null layer or
    // one without a live unit.
    qint32 type = GXTransformMatrix::kNoTransform;
    double factor1 = 0.0;
    double factor2 = 0.0;
    quint32 segmentCount = 0;
    bool isSpline = false;
};

Envelope envelopeOf(const GX3Layer* layer)
{
    Envelope envelope;
    if (!layer)
        return envelope;
    // A 3D layer fills in only type and factors. Its segment count stays 0 and isSpline stays
    // false, even if its 2D unit is a spline.
    if (layer->is3D()) {
        if (const GX3TransformUnit3D* unit = layer->transformUnit3D()) {
            envelope.type = unit->transformType();
            envelope.factor1 = unit->factor1();
            envelope.factor2 = unit->factor2();
        }
    } else if (const GX3TransformUnit2D* unit = layer->transformUnit2D()) {
        envelope.type = unit->transformType();
        envelope.factor1 = unit->factor1();
        envelope.factor2 = unit->factor2();
        envelope.segmentCount = unit->segmentCount();
        envelope.isSpline = unit->isSplineTransform();
    }
    return envelope;
}

// Has three outcomes: true shows, false hides, and an empty value leaves the widget as it was.
void setShown(QWidget* widget, const std::optional<bool>& shown)
{
    if (widget && shown)
        widget->setVisible(*shown);
}

} // namespace

GXTransformController::GXTransformController(GXWindowController* window)
    : QObject(window)
    , m_windowController(window)
{
    // The order matters: awakeFromNib() adjusts widgets that buildPopover() creates.
    buildPopover();
    awakeFromNib();
}

GXTransformController::~GXTransformController()
{
    // A drag may still be in progress at this point; its undo group has to be closed, or the
    // document would be left with an open one.
    if (m_gestureDocument)
        m_gestureDocument->undoManager()->endUndoGrouping();
    // The pop-over is a window of the document window's and goes with it;
    // one that outlives this controller goes now.
    delete m_transformPopover.data();
}

void GXTransformController::buildPopover()
{
    // A window that closes on a click outside it, as a pop-over does; a
    // click on the button that opened it only closes it.
    m_transformPopover = new QFrame(m_windowController, Qt::Popup);
    m_transformPopover->setObjectName(QStringLiteral("transformPopover"));
    m_transformPopover->setAttribute(Qt::WA_NoMouseReplay);
    m_transformPopover->setFrameShape(QFrame::StyledPanel);
    m_containerView = new GXVisualEffectView(m_transformPopover);
    m_containerView->setFollowsParent();

    auto* layout = new QVBoxLayout(m_transformPopover);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);

    m_matrixContainerView = new GXBackgroundView(m_transformPopover);
    m_matrixContainerView->setObjectName(QStringLiteral("matrixContainerView"));
    auto* matrixLayout = new QVBoxLayout(m_matrixContainerView);
    matrixLayout->setContentsMargins(4, 4, 4, 4);
    // The twelve rows are taller than the pop-over: they scroll.
    auto* scroll = m_matrixScrollView = new QScrollArea(m_matrixContainerView);
    scroll->setObjectName(QStringLiteral("matrixScrollView"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAlignment(Qt::AlignHCenter);
    scroll->viewport()->setAutoFillBackground(false);
    m_matrixTransform = new GXTransformMatrix;
    // setWidget() takes ownership of the grid, which was created without a parent, and switches
    // its background filling on. Turning the filling off therefore has to come after this call.
    scroll->setWidget(m_matrixTransform);
    // The container's colour shows through the rows.
    m_matrixTransform->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    // The grid fixed its size in its constructor, so its width is already valid. The scroll bar's
    // width is added because horizontal scrolling is off and a narrower area would cut off the
    // last column.
    scroll->setMinimumWidth(m_matrixTransform->width() + scroll->verticalScrollBar()->sizeHint().width());
    // Two rows are the least that stays visible. The pop-over's minimum height includes this, and
    // the stretch given to the container hands any extra height to the grid.
    scroll->setMinimumHeight(int(2 * GXTransformMatrix::kCellHeight));
    matrixLayout->addWidget(scroll);
    layout->addWidget(m_matrixContainerView, 1);

    m_label3 = new QLabel(translatedTransformText("Factors"), m_transformPopover);
    layout->addWidget(m_label3);
    // The label and slider are passed as references to pointers, so the lambda fills in the
    // members themselves.
    const auto addFactor = [&](QLabel*& label, GXSlider*& slider, const char* caption, const char* name) {
        auto* row = new QHBoxLayout;
        label = new QLabel(translatedTransformText(caption), m_transformPopover);
        slider = new GXSlider(m_transformPopover);
        slider->setObjectName(QLatin1String(name));
        slider->setMinValue(kFactorMin);
        slider->setMaxValue(kFactorMax);
        row->addWidget(label);
        row->addWidget(slider, 1);
        layout->addLayout(row);
    };
    addFactor(m_label1, m_sliderFactor1, "Factor 1", "sliderFactor1");
    addFactor(m_label2, m_sliderFactor2, "Factor 2", "sliderFactor2");

    auto* segments = new QHBoxLayout;
    m_labelSegments = new QLabel(translatedTransformText("Segments"), m_transformPopover);
    m_textFieldTransform = new GXTextField(m_transformPopover);
    m_textFieldTransform->setObjectName(QStringLiteral("textFieldTransform"));
    m_textFieldTransform->setNumeric(true, 0);
    m_textFieldTransform->setFixedWidth(48);
    m_stepperTransform = new GXStepper(m_transformPopover);
    m_stepperTransform->setObjectName(QStringLiteral("stepperTransform"));
    m_stepperTransform->setMinValue(kSegmentsMin);
    m_stepperTransform->setMaxValue(kSegmentsMax);
    m_stepperTransform->setDoubleValue(kSegmentsMin);
    segments->addWidget(m_labelSegments);
    segments->addStretch(1);
    segments->addWidget(m_textFieldTransform);
    segments->addWidget(m_stepperTransform);
    layout->addLayout(segments);

    const auto addButton = [&](const char* title, const char* name) {
        auto* button = new QPushButton(translatedTransformText(title), m_transformPopover);
        button->setObjectName(QLatin1String(name));
        return button;
    };
    m_resetButton = addButton("Reset", "resetButton");
    m_useFontSizeButton = addButton("Use Font Size", "useFontSizeButton");
    m_resizeModeButton = addButton("Resize Mode", "resizeModeButton");
    m_resizeModeButton->setCheckable(true);
    m_fitToDocumentButton = addButton("Fit to Document", "fitToDocumentButton");
    m_fixAspectCheck = new QCheckBox(translatedTransformText("Fix Aspect"), m_transformPopover);
    m_fixAspectCheck->setObjectName(QStringLiteral("fixAspectCheck"));
    auto* buttons = new QGridLayout;
    buttons->addWidget(m_resetButton, 0, 0);
    buttons->addWidget(m_useFontSizeButton, 0, 1);
    buttons->addWidget(m_resizeModeButton, 1, 0);
    buttons->addWidget(m_fitToDocumentButton, 1, 1);
    buttons->addWidget(m_fixAspectCheck, 2, 0, 1, 2);
    layout->addLayout(buttons);

    // Sliders and the stepper can be dragged or held and need undo grouping around the whole
    // gesture. The text field and the buttons below report single changes and connect directly.
    connectGestures(m_sliderFactor1);
    connectGestures(m_sliderFactor2);
    connectGestures(m_stepperTransform);
    // The field announces numbers only; other text goes back to the last one.
    connect(m_textFieldTransform, &GXTextField::valueChanged, this,
            [this] { transformControls(m_textFieldTransform); });
    connect(m_matrixTransform, &GXTransformMatrix::action, this, [this] { transformControls(m_matrixTransform); });
    connect(m_resetButton, &QAbstractButton::clicked, this, [this] { transformControls(m_resetButton); });
    // clicked() comes from a click and not from setChecked(), so setResizeMode() can reset the
    // button without calling back into transformControls().
    connect(m_resizeModeButton, &QAbstractButton::clicked, this, [this] { transformControls(m_resizeModeButton); });
    connect(m_useFontSizeButton, &QAbstractButton::clicked, this,
            [this] { resetToRespectSizeFont(m_useFontSizeButton); });
    connect(m_fitToDocumentButton, &QAbstractButton::clicked, this,
            [this] { m_windowController->performCommand("fitToDoc:", m_fitToDocumentButton); });
}

void GXTransformController::awakeFromNib()
{
    // The backdrop draws the title-bar and sidebar materials alike, in the
    // appearance's panel colour, so the tinted-window choice changes nothing.
    m_matrixContainerView->setRoundedEdge(5);
    m_matrixContainerView->setColorName(QStringLiteral("sharpBackgroundViewColor"));
    // "Fix Aspect" has no command behind it: it shows, disabled.
    m_fixAspectCheck->setEnabled(false);
    m_matrixTransform->setAllowsEmptySelection(true);
}

template <typename Control>
void GXTransformController::connectGestures(Control* control)
{
    // A drag, or a held stepper, is one undo step of the document it started
    // on.
    connect(control, &Control::gestureStarted, this, [this] {
        // The document is remembered because the window may show another one by the time the
        // gesture ends. A second start while one is open is ignored, so each begin has exactly one
        // matching end.
        GX3Document* document = m_windowController->document();
        if (!document || m_gestureDocument)
            return;
        m_gestureDocument = document;
        document->undoManager()->beginUndoGrouping();
    });
    connect(control, &Control::gestureEnded, this, [this] {
        // Without a document at the start no group was opened, and none is closed here.
        if (m_gestureDocument)
            m_gestureDocument->undoManager()->endUndoGrouping();
        m_gestureDocument = nullptr;
    });
    // Each step of the gesture still runs transformControls(), whose own undo group then lies
    // inside the one opened at the start.
    connect(control, &Control::action, this, [this, control] { transformControls(control); });
}

// The factor a newly picked type starts with, before the slider is touched. The ring types 14 and
// 23 start at -0.5, the semi-ring types 15 and 24 at -0.8, and the rest at 0.2.
double GXTransformController::initialFactorForType(qint64 type)
{
    if (type == 14 || type == 23)
        return -0.5;
    if (type == 15 || type == 24)
        return -0.8;
    return 0.2;
}

double GXTransformController::factorFromSliderValue(double value)
{
    // Makes zero easy to hit from both sides. The limit itself is outside the zone: if kDeadZone
    // were 0.05, then 0.03 and -0.03 would give 0.0 while 0.05 would pass unchanged.
    return std::fabs(value) < kDeadZone ? 0.0 : value;
}

// Decides which controls a type needs. Types 14, 16, 23 and 103 use both factors; 19 shows the
// segment count and the resize-mode button but no factor; 21 shows nothing.
GXTransformController::Visibility GXTransformController::visibilityForType(qint64 type)
{
    switch (type) {
    case 14:
    case 16:
    case 23:
    case 103:
        return {true, true, true, false, false};
    case 18:
    case 20:
        return {false, false, false, false, true};
    case 21:
        return {false, false, false, false, false};
    case 19:
        return {false, false, false, true, true};
    default:
        break;
    }
    if ((type >= 0 && type <= 13) || type == 15 || type == 17 || type == 24)
        return {true, false, true, false, false};
    // 22 and every other value: the captions stay as they are.
    return {true, false, std::nullopt, false, true};
}

void GXTransformController::showOrHideControls(qint64 type)
{
    const Visibility visibility = visibilityForType(type);
    setShown(m_sliderFactor1, visibility.factor1);
    setShown(m_sliderFactor2, visibility.factor2);
    // Has to run before the second caption is treated separately below. For type 5 the captions
    // are switched on as a group, then the second one is hidden because there is no second factor;
    // for type 14 all three stay.
    for (QLabel* label : {m_label1, m_label2, m_label3})
        setShown(label, visibility.labels);
    // The second factor's caption goes with its slider: a caption with no
    // control beside it would name a setting the kind does not have.
    if (visibility.factor2 == false)
        m_label2->setVisible(false);
    for (QWidget* control : {static_cast<QWidget*>(m_stepperTransform), static_cast<QWidget*>(m_textFieldTransform),
                             static_cast<QWidget*>(m_labelSegments)})
        setShown(control, visibility.segments);
    setShown(m_resizeModeButton, visibility.resizeMode);
}

void GXTransformController::showOrHideControls3D(qint64)
{
    m_sliderFactor1->setVisible(true);
    m_sliderFactor2->setVisible(true);
    for (QLabel* label : {m_label1, m_label2, m_label3})
        label->setVisible(true);
    m_stepperTransform->setVisible(false);
    m_textFieldTransform->setVisible(false);
    m_labelSegments->setVisible(false);
    m_resizeModeButton->setVisible(false);
}

bool GXTransformController::resizeMode() const
{
    return m_resizeModeButton->isChecked();
}

void GXTransformController::setResizeMode(bool on)
{
    m_resizeModeButton->setChecked(on);
}

void GXTransformController::setEditingControlsEnabled(bool enabled)
{
    // The grid and "Fix Aspect" are left out: updateControls() enables the grid itself, and the
    // check box stays disabled. A later updateControls() sets the sliders and Reset again
    // according to the current layer.
    const QList<QWidget*> controls{m_sliderFactor1,  m_sliderFactor2,      m_label1,           m_label2,
                                   m_label3,         m_stepperTransform,   m_textFieldTransform, m_labelSegments,
                                   m_resetButton,    m_resizeModeButton,   m_fitToDocumentButton,
                                   m_useFontSizeButton};
    for (QWidget* control : controls)
        control->setEnabled(enabled);
}

void GXTransformController::setCanvasModeForLayer(const GX3Layer* layer)
{
    // Reads the layer's live envelope at the time of the call, so it has to follow a type change.
    // A null layer gives the plain transform mode.
    if (GXView* view = m_windowController->editView())
        view->setMode(envelopeOf(layer).isSpline ? kCanvasModeSplineGrid : kCanvasModeTransform);
}

bool GXTransformController::isShown() const
{
    // The pointer is tested as well because the pop-over belongs to the document window and can be
    // destroyed with it.
    return m_transformPopover && m_transformPopover->isVisible();
}

void GXTransformController::close()
{
    if (m_transformPopover)
        m_transformPopover->hide();
}

// Opens the pop-over, or closes it if it is open; the point and the object are not used. Controls
// and canvas mode are refreshed first in either case, so a call without a sender still brings them
// up to date without showing anything.
void GXTransformController::showTransformPanelAtPoint(const QPointF&, QObject*, QWidget* sender)
{
    GXView* view = m_windowController->editView();
    const QList<GX3Layer*> selected = view ? view->selectedLayers() : QList<GX3Layer*>();
    GX3Layer* first = selected.isEmpty() ? nullptr : selected.first();
    // Sets the grid by the first selected layer. updateControls() fills it again from the current
    // layer, so this choice lasts only when there is no current layer.
    m_matrixTransform->fillCellsWith3DContent(first && first->is3D());
    updateControls();
    // The grid shows for the 2D envelope, whichever provider is live.
    if (GXView* canvas = m_windowController->editView()) {
        const GX3TransformUnit2D* unit = first ? first->transformUnit2D() : nullptr;
        canvas->setMode(unit && unit->isSplineTransform() ? kCanvasModeSplineGrid : kCanvasModeTransform);
    }
    if (isShown()) {
        close();
        return;
    }
    if (!sender)
        return;
    // The pop-over follows the application's appearance through its palette.
    m_transformPopover->setPalette(m_windowController->palette());
    // The controls just shown or hidden count in the size.
    m_transformPopover->layout()->activate();
    m_transformPopover->adjustSize();
    const QScreen* screen = sender->screen() ? sender->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // Four fifths of the window's height, within the screen.
    int height = int(std::round(0.8 * m_windowController->frameGeometry().height()));
    // The order of the limits decides: a window 900 high asks for 720, a minimum of 760 raises
    // that to 760, and a screen with 700 available brings it down to 700. The screen has the last
    // word.
    height = std::max(height, m_transformPopover->minimumSizeHint().height());
    if (!area.isEmpty())
        height = std::min(height, area.height());
    m_transformPopover->resize(m_transformPopover->sizeHint().width(), height);
    // Under its toolbar button, on the screen and clear of the toolbar.
    WindowAdditions::placePopover(*m_transformPopover, *sender, WindowAdditions::PopoverEdge::Below);
    m_transformPopover->show();
    // Comes after show(), when the layout has given the scroll area its real height; scrolling
    // needs that height to know what is already visible.
    scrollToSelectedCell();
}

void GXTransformController::scrollToSelectedCell()
{
    const GXTransformCell* selected = m_matrixTransform->selectedCell();
    const std::vector<GXTransformCell>& cells = m_matrixTransform->cells();
    if (!selected || cells.empty())
        return;
    // Subtracting pointers gives the index because selectedCell() points into this same vector.
    const int index = int(selected - cells.data());
    const int margin = int(GXTransformMatrix::kCellHeight / 2);
    // Aims at the cell's centre with half a cell of margin above and below, so the whole cell
    // comes into view. In two columns, index 5 has its centre 2.5 cells down, and the span from 2
    // to 3 is made visible.
    m_matrixScrollView->ensureVisible(int((index % GXTransformMatrix::kColumns + 0.5) * GXTransformMatrix::kCellWidth),
                                      int((index / GXTransformMatrix::kColumns + 0.5) * GXTransformMatrix::kCellHeight),
                                      0, margin);
}

// Brings the controls in line with the current layer and the selection. Type and factors come from
// the current layer; the other selected layers only decide whether those values can be shown as
// common to all.
void GXTransformController::updateControls()
{
    GX3Document* document = m_windowController->document();
    GXView* view = m_windowController->editView();
    GX3Layer* current =
        document && view ? document->layerAtIndex(qsizetype(view->currentLayerIndex())) : nullptr;
    if (!current) {
        // Without a current layer only the grid is switched off; the other controls keep their
        // last values and states.
        m_matrixTransform->setEnabled(false);
        return;
    }
    m_matrixTransform->setEnabled(true);
    // Has to come before any selectCellWithTag() below, since filling clears the selection. The
    // grid was enabled just before, so the new cells start out enabled.
    m_matrixTransform->fillCellsWith3DContent(current->is3D());
    const Envelope envelope = envelopeOf(current);
    const qint32 type = envelope.type;
    const QList<GX3Layer*> selected = view->selectedLayers();

    if (selected.size() <= 1) {
        showOrHideControls(type);
        m_matrixTransform->selectCellWithTag(type);
        m_sliderFactor1->setDoubleValue(envelope.factor1);
        m_sliderFactor2->setDoubleValue(envelope.factor2);
        // Only a 2D layer of type 19 has a count to show. Otherwise the two controls keep the old
        // number, and visibilityForType() hides them for other types.
        if (!current->is3D() && type == 19) {
            m_stepperTransform->setDoubleValue(envelope.segmentCount);
            m_textFieldTransform->setValue(envelope.segmentCount);
        }
    } else {
        std::vector<Envelope> envelopes;
        for (const GX3Layer* layer : selected)
            envelopes.push_back(envelopeOf(layer));
        // Compares one field of all envelopes with that of the first. The list is never empty
        // here, as this branch needs at least two selected layers, and factors must match exactly.
        const auto allEqual = [&](auto member) {
            return std::all_of(envelopes.begin(), envelopes.end(),
                               [&](const Envelope& e) { return e.*member == envelopes.front().*member; });
        };
        if (allEqual(&Envelope::type)) {
            if (current->is3D())
                showOrHideControls3D(type);
            else
                showOrHideControls(type);
            m_matrixTransform->selectCellWithTag(type);
            // A factor that differs between the layers shows as 0.0: with 0.2, 0.2 and 0.3 the
            // slider goes to the middle value zero instead of picking one layer's number.
            m_sliderFactor1->setDoubleValue(allEqual(&Envelope::factor1) ? envelope.factor1 : 0.0);
            m_sliderFactor2->setDoubleValue(allEqual(&Envelope::factor2) ? envelope.factor2 : 0.0);
        } else {
            m_matrixTransform->deselectAllCells();
            m_sliderFactor1->setVisible(false);
            m_sliderFactor2->setVisible(false);
            for (QLabel* label : {m_label1, m_label2, m_label3})
                label->setVisible(false);
        }
    }
    m_matrixTransform->update();
    showOrHideControls(type);
    // Without an envelope there is nothing to reset and no factor to change, so these controls are
    // disabled even where they are visible.
    const bool hasTransform = type != GXTransformMatrix::kNoTransform;
    m_resetButton->setEnabled(hasTransform);
    m_sliderFactor1->setEnabled(hasTransform);
    m_sliderFactor2->setEnabled(hasTransform);
}

// Called while transformControls() still has its undo group open, after the edits have been made.
void GXTransformController::finishUndoStep(GX3Document* document, const QString& actionName)
{
    document->validateViewAndControlsWithUndoWithSender(this);
    document->undoManager()->setActionName(actionName);
}

// The single entry for edits from the pop-over; the sender's identity selects the branch and which
// control is read. Sliders, grid and Reset act on the whole selection, the segment count on the
// current layer only. No branch returns early, so the undo group opened here is always closed at
// the end.
void GXTransformController::transformControls(QObject* sender)
{
    GX3Document* document = m_windowController->document();
    GXView* view = m_windowController->editView();
    if (!document || !view || !sender)
        return;
    const qsizetype index = qsizetype(view->currentLayerIndex());
    const QList<GX3Layer*> layers = view->selectedLayers();
    GX3Layer* first = layers.isEmpty() ? nullptr : layers.first();
    GXUndoManager* undo = document->undoManager();

    // Each change is a step of its own, but inside a slider's drag; undo
    // ends in a refresh. The resize-mode button and unknown senders change
    // nothing and leave no step behind.
    const bool changesLayers = sender == m_sliderFactor1 || sender == m_sliderFactor2 || sender == m_matrixTransform
                               || sender == m_stepperTransform || sender == m_textFieldTransform
                               || sender == m_resetButton;
    undo->beginUndoGrouping();
    if (changesLayers) {
        QPointer<GX3Document> guarded(document);
        QPointer<GXTransformController> self(this);
        // Registered before the edits because undo plays a group backwards, which makes this
        // refresh run last, once the old values are back. The step can outlive both objects:
        // without the document nothing happens, and without the controller the refresh gets a null
        // sender.
        undo->prepareWithInvocationTarget(document, [guarded, self] {
            if (guarded)
                guarded->validateViewAndControlsWithUndoWithSender(self.data());
        });
    }

    if (sender == m_sliderFactor1 || sender == m_sliderFactor2) {
        // The cast is sound because the sender has just been compared with the two sliders.
        const double value = factorFromSliderValue(static_cast<GXSlider*>(sender)->doubleValue());
        if (sender == m_sliderFactor1)
            document->setFactor1ForLayers(layers, value);
        else
            document->setFactor2ForLayers(layers, value);
        finishUndoStep(document, translatedTransformText("CHANGE_TRANSFORM"));
    } else if (sender == m_matrixTransform) {
        if (const GXTransformCell* cell = m_matrixTransform->selectedCell()) {
            // The tag is copied now because updateControls() below rebuilds the cells and leaves
            // this pointer invalid.
            const qint32 type = qint32(cell->tag());
            // Clicking the type the first selected layer already has keeps its factors; only the
            // mode, the controls and the view are refreshed.
            if (first && type != envelopeOf(first).type) {
                // Going from type 3 with factor 0.7 to type 14 writes factor 1 as 0.0 under the
                // old type, then the type, then -0.5 and a second factor of 0.0. The old factor is
                // thus never combined with the new type.
                document->setFactor1ForLayers(layers, 0.0);
                document->setTransformTypeForLayers(type, layers);
                document->setFactor1ForLayers(layers, initialFactorForType(type));
                document->setFactor2ForLayers(layers, 0.0);
            }
            setResizeMode(false);
            setCanvasModeForLayer(first);
            updateControls();
            finishUndoStep(document, translatedTransformText("CHANGE_TRANSFORM_TYPE"));
        }
    } else if (sender == m_stepperTransform || sender == m_textFieldTransform) {
        // Text that isn't a number reads as 0, and NaN or infinity is replaced by the minimum
        // before rounding. A value of 7.6 is rounded to 8 and then held to the limits.
        const double given = sender == m_stepperTransform ? m_stepperTransform->doubleValue()
                                                          : m_textFieldTransform->value().toDouble();
        // Outside input is held to the counts the grid is made for.
        const int count = std::clamp(int(std::lround(std::isfinite(given) ? given : kSegmentsMin)), kSegmentsMin,
                                     kSegmentsMax);
        document->setSegmentCountForLayerIndex(quint32(count), index);
        document->validateViewAndControlsWithUndoWithSender(this);
        updateControls();
        undo->setActionName(translatedTransformText("CHANGE_TRANSFORM"));
    } else if (sender == m_resetButton) {
        // The factor is cleared before the type is removed, as when the type is changed. The
        // second factor isn't written here; picking a type from the grid later sets it to 0.0.
        document->setFactor1ForLayers(layers, 0.0);
        document->setTransformTypeForLayers(GXTransformMatrix::kNoTransform, layers);
        updateControls();
        finishUndoStep(document, translatedTransformText("CHANGE_TRANSFORM"));
    } else if (sender == m_resizeModeButton) {
        // The button's checked state is itself the setting that resizeMode() reads, so only the
        // controls and the view need refreshing.
        document->validateControlsWithSender(this);
        document->validateView();
    }
    undo->endUndoGrouping();
}

// Removes the envelope, then gives each selected text layer the size of its own outline around its
// old centre. Layers that aren't text, or have no usable outline, lose the envelope but keep their
// size.
void GXTransformController::resetToRespectSizeFont(QObject*)
{
    GX3Document* document = m_windowController->document();
    GXView* view = m_windowController->editView();
    if (!document || !view)
        return;
    GXUndoManager* undo = document->undoManager();
    // An outer group around the one in transformControls(), so that the reset and the resizing are
    // undone together.
    undo->beginUndoGrouping();
    // Runs first so that the centres below are read after the envelope has been removed.
    transformControls(m_resetButton);

    // Three parallel lists: entry i of each belongs to the same layer, so a layer is either added
    // to all three or skipped before the first append.
    QList<QObject*> targets;
    QVariantList origins;
    QVariantList sizes;
    for (GX3Layer* layer : view->selectedLayers()) {
        GX3DataSource* source = layer->dataSource();
        if (!source || !source->isTextSource())
            continue;
        const std::shared_ptr<const GXBezierPathArray> outline = source->bezierPathArray();
        if (!outline)
            continue;
        // The text's own outline gives the size; the layer keeps its centre.
        const QSizeF size = outline->bounds().size();
        // Written as a negated test so that NaN is refused along with zero and negative sizes.
        if (!(size.width() > 0 && size.height() > 0))
            continue;
        const QPointF centre = layer->bounds().center();
        targets.append(layer);
        // Half the size is taken off the centre: a centre of (100, 50) and a size of 40 by 20 give
        // an origin of (80, 40).
        origins.append(centre - QPointF(size.width() / 2, size.height() / 2));
        sizes.append(size);
    }
    // If no layer qualifies, the step consists of the reset alone and keeps the action name set
    // there; otherwise the name is set anew after the resizing.
    if (!targets.isEmpty()) {
        document->prepareValidateViewAndLayersWithUndo();
        document->setValuesWithKeyPathForTargets(origins, QStringLiteral("originPoint"), targets);
        document->setValuesWithKeyPathForTargets(sizes, QStringLiteral("size"), targets);
        document->validateViewAndLayersWithUndo();
        undo->setActionName(translatedTransformText("USE_FONT_SIZE"));
    }
    undo->endUndoGrouping();
}
