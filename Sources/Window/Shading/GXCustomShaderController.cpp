/*
 * Runs the dialog in which shader balls are picked, lit, coloured, renamed and saved, beside a
 * live preview and a shaded text sample. Edits go into one model, after which a redraw drops the
 * kept ball image so that the next paint builds it again. The ball library works on that same
 * model, so after a ball is chosen, added or deleted the controls have to be refilled from it. A
 * filling flag keeps values set by code from being taken for user input. Closing saves or reverts
 * the ball, then passes the tag and the ball's path to a callback that is used once.
 */
#include "Sources/Window/Shading/GXCustomShaderController.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIFilterConstants.h"
#include "Platform/CoreImage/CIImageConversions.h"
#include "Platform/Foundation/ApplicationFolders.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXImageBrowserView.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStepper.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Core3/Shading/GXShaderCalculator.h"
#include "Sources/Core3/Shading/GXShaderLightPoints.h"
#include "Sources/Environment/GXPreferencesController.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/StringAdditions.h"
#include "Sources/Window/Document/WindowAdditions.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QClipboard>
#include <QMimeData>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

Q_LOGGING_CATEGORY(lcCustomShaderSheet, "glyphex.window.customshader")

namespace {

// Turns null by itself when the dialog is destroyed, for instance along with the window it was
// last parented to. The shared accessor then creates a new dialog.
QPointer<GXCustomShaderController> g_sharedCustomShaderController;

const QString kCustomShaderImageFilter = QStringLiteral("Images (*.png *.jpg *.jpeg *.tif *.tiff *.bmp *.gif *.webp)");

// A picture file read with its declared size checked first.
QImage customShaderReadPicture(const QString& path)
{
    // size() comes from the picture's header, so an oversized file is refused before its pixels
    // are decoded. A side of 8192 passes and 8193 does not. A format that cannot tell its size is
    // refused as well, and each refusal, like a failed read, gives a null image.
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > 8192 || size.height() > 8192)
        return QImage();
    return reader.read();
}

// Keeps Return, Tab and Escape in the rename field for the editor.
class GXCustomShaderRenameKeys : public QObject
{
public:
    explicit GXCustomShaderRenameKeys(GXCustomShaderController* controller)
        : QObject(controller), m_controller(controller)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        // The cast is valid because both event types let through above are delivered as QKeyEvent.
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool handled = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab
                             || key == Qt::Key_Escape || key == Qt::Key_Backtab;
        if (!handled)
            return QObject::eventFilter(watched, event);
        // Accepting a ShortcutOverride tells Qt to deliver the key as an ordinary press instead of
        // running a shortcut. The KeyPress that follows is then handled below and swallowed, so
        // Escape ends the renaming without reaching the dialog, where it would mean Cancel.
        event->accept();
        if (event->type() == QEvent::ShortcutOverride)
            return true;
        // Tab and Backtab complete the name like Return does; they do not move the focus.
        if (key == Qt::Key_Escape)
            m_controller->cancelBallRenaming();
        else
            m_controller->completeBallRenaming();
        return true;
    }

private:
    // Not owned. The controller is this object's QObject parent, so it outlives the filter.
    GXCustomShaderController* m_controller;
};

GXSlider* customShaderSlider(double minimum, double maximum, QWidget* parent)
{
    auto* slider = new GXSlider(parent);
    slider->setMinValue(minimum);
    slider->setMaxValue(maximum);
    return slider;
}

// A number field of up to two decimals that announces its value when
// editing ends.
GXTextField* customShaderNumberField(QWidget* parent)
{
    auto* field = new GXTextField(parent);
    field->setNumeric(true, 2);
    QFont font = field->font();
    font.setPointSizeF(11);
    field->setFont(font);
    return field;
}

GXStepper* customShaderStepper(double minimum, double maximum, double increment, QWidget* parent)
{
    auto* stepper = new GXStepper(parent);
    stepper->setMinValue(minimum);
    stepper->setMaxValue(maximum);
    stepper->setIncrement(increment);
    return stepper;
}

// Places a widget by a y-up frame in a parent `height` points high; a
// widget of fixed height keeps it, standing on the frame's bottom.
void customShaderPlace(QWidget* widget, const QRectF& yUp, double height)
{
    // Example from the strip of a highlight box, 71 high: the frame (2, 48, 17, 17) has its bottom
    // at 71 - 48 = 23, so a 17-high widget gets its top at 23 - 17 = 6 in Qt's y-down coordinates.
    // A widget whose minimum and maximum heights are equal uses that height, and its top moves
    // while its bottom stays.
    const int h = widget->minimumHeight() == widget->maximumHeight() ? widget->minimumHeight() : qRound(yUp.height());
    const int bottom = qRound(height - yUp.y());
    widget->setGeometry(qRound(yUp.x()), bottom - h, qRound(yUp.width()), h);
}

} // namespace

// ---- The ball list ----------------------------------------------------------------------

GXShaderMatrixView::GXShaderMatrixView(GXCustomShaderController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("customShaderMatrix"));
    // A click on the list takes the keyboard focus, but Tab does not stop here.
    setFocusPolicy(Qt::ClickFocus);
}

// Cells run left to right and then down. Painting, hit testing and the placing of the rename field
// rely on this one formula, so a change here moves them together.
QRect GXShaderMatrixView::cellFrame(int cell) const
{
    const int row = cell / GXShaderListModel::columns;
    const int column = cell % GXShaderListModel::columns;
    return QRect(column * (cellWidth + spacingX), row * (cellHeight + spacingY), cellWidth, cellHeight);
}

// A strip 15 high that ends 3 above the bottom of the cell and is inset by 5 on both sides. It is
// where the title is drawn, where a click can start a renaming and where the rename field is laid.
QRect GXShaderMatrixView::rectTitleByFrame(const QRect& frame)
{
    return QRect(frame.x() + 5, frame.y() + frame.height() - 18, frame.width() - 10, 15);
}

// The search covers whole rows, so it can return a cell after the last ball in a partly filled
// row. Callers have to treat a cell without a path as empty. A point outside the frames gives -1.
int GXShaderMatrixView::cellAt(const QPoint& point) const
{
    const GXShaderListModel& list = m_controller->library().list();
    for (int cell = 0; cell < list.rowCount() * GXShaderListModel::columns; ++cell)
        if (cellFrame(cell).contains(point))
            return cell;
    return -1;
}

QSize GXShaderMatrixView::sizeHint() const
{
    const int rows = m_controller->library().list().rowCount();
    return QSize(GXShaderListModel::columns * cellWidth + spacingX, rows * (cellHeight + spacingY));
}

// The scroll area does not resize its widget, so the view sets its own size. This has to run
// whenever the number of rows may have changed.
void GXShaderMatrixView::refit()
{
    resize(sizeHint());
    update();
}

// The cache is keyed by path and does not notice changes on disk. Call this when a ball's file is
// rewritten or renamed, or the list goes on showing the old picture.
void GXShaderMatrixView::removePreview(const QString& path)
{
    m_miniatures.remove(path);
    update();
}

// A null picture is cached too, so a ball without a preview is not looked up on each paint;
// removePreview makes it be read again.
QImage GXShaderMatrixView::miniatureFor(const QString& path)
{
    auto found = m_miniatures.constFind(path);
    if (found != m_miniatures.constEnd())
        return *found;
    // The ball's stored preview; a ball is never rendered for the list.
    const QImage miniature = GXShaderCalculator::sharedShaderCalculator().getMiniImageForXmlFile(path).toQImage();
    m_miniatures.insert(path, miniature);
    return miniature;
}

// Each cell is painted in layers: the selection mark, then the round miniature, then the title on
// its pill. The order matters, as a filled mark covers nearly the whole cell.
void GXShaderMatrixView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const GXShaderListModel& list = m_controller->library().list();
    const QColor accent = palette().color(QPalette::Highlight);
    QFont font = painter.font();
    font.setPointSize(8);
    painter.setFont(font);
    for (int cell = 0; cell < list.cellCount(); ++cell) {
        const QRect frame = cellFrame(cell);
        // A 65-pixel square centred across the cell and raised by 8 from the middle, which leaves
        // room for the title below.
        const QRect ball((frame.x() + (frame.width() - 65) / 2), frame.y() + (frame.height() - 65) / 2 - 8, 65, 65);
        switch (list.markFor(cell)) {
        case GXShaderListModel::Mark::Filled: {
            QPainterPath mark;
            mark.addRoundedRect(QRectF(frame).adjusted(3, 2, -3, -2), 4, 4);
            painter.fillPath(mark, accent);
            break;
        }
        case GXShaderListModel::Mark::Outline:
            painter.setPen(QPen(accent, 1));
            painter.drawRoundedRect(QRectF(ball), 4, 4);
            break;
        case GXShaderListModel::Mark::None:
            break;
        }
        const QImage miniature = miniatureFor(list.fullPath(cell));
        if (!miniature.isNull()) {
            // The round clip has to be undone before the title is drawn, otherwise this title and
            // the cells that follow would be cut to this ball's circle.
            painter.save();
            QPainterPath oval;
            const QRectF picture = QRectF(ball).adjusted(3, 3, -3, -3);
            // The clip lies half a pixel inside the picture, so the straight edges of the square
            // miniature do not show on the rim.
            oval.addEllipse(picture.adjusted(0.5, 0.5, -0.5, -0.5));
            painter.setClipPath(oval);
            painter.drawImage(picture, miniature);
            painter.restore();
        }
        if (!list.showsTitle(cell))
            continue;
        const QRect title = rectTitleByFrame(frame);
        const QString text = list.displayTitle(cell);
        if (cell == list.selectedCell()) {
            // The pill follows the text but stops growing at the title strip: a text 40 wide gets
            // a pill of 40 + 16 = 56, while a longer text is limited to the strip's width plus 16
            // and elided.
            const int width = std::min(painter.fontMetrics().horizontalAdvance(text), title.width());
            const QRectF pill(title.center().x() - width / 2.0 - 8, title.y() - 2, width + 16, title.height());
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawRoundedRect(pill, 6, 6);
            painter.setPen(QColor::fromRgbF(0.98, 0.98, 0.98));
        } else {
            painter.setPen(palette().color(QPalette::Text));
        }
        painter.drawText(title, Qt::AlignCenter,
                         painter.fontMetrics().elidedText(text, Qt::ElideRight, title.width()));
    }
}

void GXShaderMatrixView::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int cell = cellAt(at);
    // The right button is passed on even beside the cells, with -1; the list model decides whether
    // there is something to show a menu for.
    if (event->button() == Qt::RightButton) {
        m_controller->rightClick(cell, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The test for a negative cell comes first, since a frame worked out for -1 would not belong
    // to a real cell.
    m_controller->selectMatrixBall(cell, cell >= 0 && rectTitleByFrame(cellFrame(cell)).contains(at));
}

// Qt sends the first press before this event, so mousePressEvent has already handled the ball
// under the pointer. This handler replaces the second press.
void GXShaderMatrixView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_controller->doubleClick(cellAt(event->position().toPoint()), event->modifiers());
}

// ---- The ball preview --------------------------------------------------------------------

GXShaderView::GXShaderView(GXCustomShaderController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_keepNumber(GXShaderLightPoints::noLight)
{
    setObjectName(QStringLiteral("customShaderPreview"));
    setFixedSize(previewSide, previewSide);
}

// Draws the ball at the resolution of the screen. `side` is in widget units, and `ratio` says how
// many pixels go to one of them.
QImage GXShaderView::renderBall(const CIImage& ball, int side, qreal ratio)
{
    // Rendered at the screen's pixels: 512 pixels squeezed into the view.
    const double scale = side * ratio / GXCustomShaderModel::ballPreviewSize;
    // With the ball at 512 pixels, a side of 128 on a screen of ratio 2 gives a scale of 128 * 2 /
    // 512 = 0.5, thus a picture of 256 pixels.
    const CIImage scaled = ball.imageByApplyingTransform(QTransform::fromScale(scale, scale));
    // Created on the first call and shared by later ones, instead of making a context for each
    // paint.
    static const CIContext previewContext;
    QImage pixels = previewContext.createImage(scaled, QRectF(0, 0, side * ratio, side * ratio));
    // Without the ratio, drawImage would take a 256-pixel picture as 256 units wide and overflow a
    // view of 128.
    pixels.setDevicePixelRatio(ratio);
    return pixels;
}

QPointF GXShaderView::centre() const
{
    return QPointF(width() / 2.0, height() / 2.0);
}

// The result starts with the main light, so point 0 belongs to it and point i + 1 to highlight i.
// Painting undoes this shift, and hit testing gets the points in the same order.
std::vector<QPointF> GXShaderView::markerPoints() const
{
    // The geometry is y-up about the centre; the widget is y-down.
    GXCustomShaderModel& model = m_controller->model();
    std::vector<QPointF> points;
    for (int i = GXShaderLightPoints::mainLight; i < model.countPoints(); ++i) {
        const QPointF p = GXShaderLightPoints::pointForLight(model.azimuthForNumPoint(i), model.elevationForNumPoint(i),
                                                             QPointF(0, 0));
        points.push_back(centre() + QPointF(p.x(), -p.y()));
    }
    return points;
}

// Draws the ball stretched to the view's width, and the light markers over it when the Light
// Points box is checked.
void GXShaderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CIImage ball = m_controller->ballImage();
    if (!ball.isEmpty())
        painter.drawImage(QPointF(0, 0), renderBall(ball, width(), devicePixelRatioF()));
    if (!m_controller->draggedMode())
        return;
    const std::vector<QPointF> points = markerPoints();
    const QColor accent = palette().color(QPalette::Highlight);
    for (int i = 0; i < int(points.size()); ++i) {
        // Back from the position in the list to the light's number: 0 becomes the main light, 1
        // becomes highlight 0.
        const int light = i - 1;
        painter.setPen(QPen(Qt::black, light == GXShaderLightPoints::mainLight ? 2 : 1));
        // The light being dragged takes the accent colour, a light that is on is white and one
        // that is off is black. The main light is told apart by its thicker outline.
        painter.setBrush(light == m_keepNumber                            ? accent
                         : m_controller->model().isVisibleForNum(light) ? QColor(Qt::white)
                                                                          : QColor(Qt::black));
        painter.drawEllipse(points.at(i), 2.5, 2.5);
    }
}

// Starts a drag when the press hits a marker. m_keepNumber holds the grabbed light until the
// release, and the move handler acts on that number, not on what lies under the pointer.
void GXShaderView::mousePressEvent(QMouseEvent* event)
{
    if (!m_controller->draggedMode() || event->button() != Qt::LeftButton)
        return;
    const int hit = GXShaderLightPoints::lightAt(event->position(), markerPoints());
    if (hit == GXShaderLightPoints::noLight)
        return;
    // The main light has no box in the highlight list; for it the scrolling does nothing and no
    // box is marked.
    m_keepNumber = hit;
    m_controller->scrollForNumber(hit);
    m_controller->setHighlight(hit);
    update();
}

void GXShaderView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_keepNumber == GXShaderLightPoints::noLight)
        return;
    // The pointer is taken relative to the centre and its y is turned round, the reverse of
    // markerPoints. With the centre at (64, 64), a pointer at (74, 54) gives (10, -10) and is
    // passed on as (10, 10), up and to the right.
    const QPointF at = event->position() - centre();
    const GXShaderLightPoints::LightDirection direction =
        GXShaderLightPoints::directionForDrag(QPointF(at.x(), -at.y()), QPointF(0, 0));
    m_controller->setElevationAzimuthForNumPoint(direction.elevation, direction.azimuth, m_keepNumber);
}

void GXShaderView::mouseReleaseEvent(QMouseEvent*)
{
    if (m_keepNumber == GXShaderLightPoints::noLight)
        return;
    m_keepNumber = GXShaderLightPoints::noLight;
    // -2 is no box's index, so the marked box loses its background.
    m_controller->setHighlight(-2);
    update();
}

// ---- The editor ------------------------------------------------------------------------------

GXCustomShaderController* GXCustomShaderController::sharedCustomShaderController()
{
    // The dialog is made without a parent on first use and attached to a window when it is shown.
    if (!g_sharedCustomShaderController)
        g_sharedCustomShaderController = new GXCustomShaderController();
    return g_sharedCustomShaderController;
}

GXCustomShaderController::GXCustomShaderController(QWidget* parent)
    : QDialog(parent)
    , m_library(m_model)
    , m_urlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    // The library was handed m_model itself in the initialiser list, so a ball it loads appears in
    // the very values the controls edit. Links are opened through m_urlOpener, which starts out as
    // the desktop's own opener.
    setObjectName(QStringLiteral("customShaderDialog"));
    setWindowTitle(StringAdditions::localizedString(QStringLiteral("Custom Shaders")));
    setWindowModality(Qt::WindowModal);
    auto* outer = new QHBoxLayout(this);

    // The list with its buttons.
    auto* listColumn = new QVBoxLayout();
    m_matrix = new GXShaderMatrixView(this);
    m_matrixScroll = new QScrollArea(this);
    m_matrixScroll->setWidget(m_matrix);
    m_matrixScroll->setWidgetResizable(false);
    m_matrixScroll->setFixedWidth(2 * GXShaderMatrixView::cellWidth + GXShaderMatrixView::spacingX + 24);
    listColumn->addWidget(m_matrixScroll, 1);
    // A child of the list view, not of the dialog: cell frames can be used for it unchanged, and
    // it scrolls along with its ball.
    m_renameField = new QLineEdit(m_matrix);
    m_renameField->setObjectName(QStringLiteral("customShaderRenameField"));
    m_renameField->setAlignment(Qt::AlignCenter);
    m_renameField->hide();
    m_renameField->installEventFilter(new GXCustomShaderRenameKeys(this));
    auto* listButtons = new QHBoxLayout();
    // Makes a push button with a translated title, an untranslated object name and a slot on the
    // dialog. Auto-default is off because a dialog otherwise lets Return press such a button.
    auto addButton = [this](QBoxLayout* row, const char* name, const char* title, auto slot) {
        auto* button = new QPushButton(StringAdditions::localizedString(QString::fromLatin1(title)), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, slot);
        row->addWidget(button);
        return button;
    };
    addButton(listButtons, "newBallButton", "New", &GXCustomShaderController::addNewBall);
    addButton(listButtons, "copyBallButton", "Duplicate", &GXCustomShaderController::copyBall);
    addButton(listButtons, "deleteBallButton", "Delete", &GXCustomShaderController::deleteBall);
    listColumn->addLayout(listButtons);
    auto* listButtons2 = new QHBoxLayout();
    addButton(listButtons2, "fromImageButton", "From Image...", &GXCustomShaderController::createFromImage);
    addButton(listButtons2, "openBallButton", "Open...", &GXCustomShaderController::openBallFile);
    listColumn->addLayout(listButtons2);
    outer->addLayout(listColumn);

    // The preview, the tabs and the samples.
    auto* editColumn = new QVBoxLayout();
    auto* previewRow = new QHBoxLayout();
    m_preview = new GXShaderView(this, this);
    previewRow->addWidget(m_preview);
    auto* sampleColumn = new QVBoxLayout();
    m_sample = new GXLetterView(this);
    m_sampleSmall = new GXLetterView(this);
    for (GXLetterView* view : {m_sample, m_sampleSmall}) {
        view->setMinimumSize(120, 60);
        // Both sample views fetch their picture from the same call, so they show one sample in two
        // sizes.
        view->setController([this] { return drawingText(); });
    }
    m_sampleSmall->setMaximumHeight(70);
    sampleColumn->addWidget(m_sample, 1);
    sampleColumn->addWidget(m_sampleSmall);
    m_draggedModeCheck = new QCheckBox(StringAdditions::localizedString(QStringLiteral("Light Points")), this);
    m_draggedModeCheck->setObjectName(QStringLiteral("draggedModeCheck"));
    // The stored choice is put in before the signal is connected, so restoring it does not write
    // the preference again.
    m_draggedModeCheck->setChecked(GXPreferencesController::shaderDialogDraggedMode());
    connect(m_draggedModeCheck, &QCheckBox::toggled, this, &GXCustomShaderController::draggedModeCheck);
    sampleColumn->addWidget(m_draggedModeCheck);
    auto* sampleButtons = new QHBoxLayout();
    addButton(sampleButtons, "openShapeButton", "Shape...", &GXCustomShaderController::openShape);
    addButton(sampleButtons, "closeShapeButton", "Text", &GXCustomShaderController::closeShape);
    sampleColumn->addLayout(sampleButtons);
    auto* textureButtons = new QHBoxLayout();
    addButton(textureButtons, "openTextureButton", "Texture...", &GXCustomShaderController::openTexture);
    addButton(textureButtons, "closeTextureButton", "No Texture", &GXCustomShaderController::closeTexture);
    sampleColumn->addLayout(textureButtons);
    auto* sampleSliders = new QFormLayout();
    auto* scale = customShaderSlider(0, 200, this);
    scale->setObjectName(QStringLiteral("scaleShadingSlider"));
    // Set before connecting, as with the radius below, so that the starting value does not count
    // as a change by the user.
    scale->setDoubleValue(m_shadingScale);
    connect(scale, &GXSlider::valueChanged, this, &GXCustomShaderController::setShadingScale);
    sampleSliders->addRow(StringAdditions::localizedString(QStringLiteral("Scale")), scale);
    auto* radius = customShaderSlider(0, 60, this);
    radius->setObjectName(QStringLiteral("radiusHFFMSlider"));
    radius->setDoubleValue(m_heightRadius);
    connect(radius, &GXSlider::valueChanged, this, &GXCustomShaderController::setHeightFieldRadius);
    sampleSliders->addRow(StringAdditions::localizedString(QStringLiteral("Radius")), radius);
    sampleColumn->addLayout(sampleSliders);
    previewRow->addLayout(sampleColumn, 1);
    editColumn->addLayout(previewRow);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("customShaderTabs"));
    auto* ballTab = new QWidget(m_tabs);
    buildMainControls(ballTab);
    m_tabs->addTab(ballTab, StringAdditions::localizedString(QStringLiteral("Ball")));
    auto* imageTab = new QWidget(m_tabs);
    auto* imageLayout = new QVBoxLayout(imageTab);
    m_imageWell = new GXSharpImageView(imageTab);
    m_imageWell->setObjectName(QStringLiteral("customShaderImageWell"));
    m_imageWell->setFixedSize(128, 128);
    m_imageWell->setEditorMode(false);
    m_imageWell->setAllowDragOperation(true);
    // The picture well has to be able to hold the focus, since the Paste key is caught by
    // eventFilter when it is sent to this widget.
    m_imageWell->setFocusPolicy(Qt::StrongFocus);
    m_imageWell->installEventFilter(this);
    connect(m_imageWell, &GXSharpImageView::completeDragOperationWithContent, this,
            [this](GXSharpImageView*, const Image& picture) { loadImageFromWell(picture); });
    imageLayout->addWidget(m_imageWell);
    auto* imageButtons = new QHBoxLayout();
    addButton(imageButtons, "loadImageButton", "Load Image...", &GXCustomShaderController::loadImage);
    imageLayout->addLayout(imageButtons);
    m_imageRotation = new GXSlider(imageTab);
    // The slider gives a fraction of a full turn, which ballImage converts to radians.
    m_imageRotation->setMinValue(0);
    m_imageRotation->setMaxValue(1);
    connect(m_imageRotation, &GXSlider::action, this, &GXCustomShaderController::reDraw);
    imageLayout->addWidget(new QLabel(StringAdditions::localizedString(QStringLiteral("Rotation")), imageTab));
    imageLayout->addWidget(m_imageRotation);
    imageLayout->addStretch(1);
    m_tabs->addTab(imageTab, StringAdditions::localizedString(QStringLiteral("Image")));
    // The tab bar follows the ball kind; the user switches through it too.
    connect(m_tabs, &QTabWidget::tabBarClicked, this, [this](int index) {
        // A click beside the tabs reports -1. The signal is sent before the bar switches its page,
        // so changeTabView still finds the old index as the current one and can adjust the window.
        if (index >= 0)
            changeTabView(index);
    });
    editColumn->addWidget(m_tabs, 1);

    auto* closing = new QHBoxLayout();
    auto* helpButton = addButton(closing, "helpButton", "?", &GXCustomShaderController::help);
    helpButton->setFixedWidth(28);
    closing->addStretch(1);
    auto* cancel = new QPushButton(StringAdditions::localizedString(QStringLiteral("Cancel")), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { close(0); });
    closing->addWidget(cancel);
    auto* apply = new QPushButton(StringAdditions::localizedString(QStringLiteral("Apply")), this);
    apply->setObjectName(QStringLiteral("applyButton"));
    apply->setAutoDefault(false);
    connect(apply, &QPushButton::clicked, this, [this] { close(applyTag); });
    closing->addWidget(apply);
    editColumn->addLayout(closing);
    outer->addLayout(editColumn, 1);
    // Room for the lighting controls, given up while the picture tab shows.
    resize(sizeHint().width() + tabWidthChange, sizeHint().height());
}

GXCustomShaderController::~GXCustomShaderController() = default;

// Builds the lighting page: the main light's direction, its three colours, the two groups for
// specular and diffuse light, and the scrolling list of highlight boxes. The values themselves are
// put in later by fromValuesToControls.
void GXCustomShaderController::buildMainControls(QWidget* tab)
{
    auto* layout = new QVBoxLayout(tab);
    auto* top = new QHBoxLayout();
    auto* form = new QFormLayout();
    m_azimuth = new GXCircularSlider(tab);
    m_azimuth->setObjectName(QStringLiteral("azimuthSlider"));
    m_azimuth->setClockwise(true);
    m_azimuth->setFixedSize(40, 40);
    // The three direction controls share one slot, which reads them together.
    connect(m_azimuth, &GXCircularSlider::action, this, &GXCustomShaderController::mainControlChanged);
    form->addRow(StringAdditions::localizedString(QStringLiteral("Azimuth")), m_azimuth);
    m_elevation = new GXSlider(tab);
    m_elevation->setObjectName(QStringLiteral("elevationSlider"));
    m_elevation->setMinValue(0);
    // Elevation runs over half a turn and rotation over a full one, both in radians.
    m_elevation->setMaxValue(std::numbers::pi);
    connect(m_elevation, &GXSlider::action, this, &GXCustomShaderController::mainControlChanged);
    form->addRow(StringAdditions::localizedString(QStringLiteral("Elevation")), m_elevation);
    m_rotate = new GXSlider(tab);
    m_rotate->setObjectName(QStringLiteral("rotateSlider"));
    m_rotate->setMinValue(0);
    m_rotate->setMaxValue(2 * std::numbers::pi);
    connect(m_rotate, &GXSlider::action, this, &GXCustomShaderController::mainControlChanged);
    form->addRow(StringAdditions::localizedString(QStringLiteral("Rotation")), m_rotate);
    top->addLayout(form, 1);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(4);
    // Makes a colour well bound to one colour member of the model. The pointer to member lets the
    // three wells share this handler.
    auto colourWell = [this, tab](const char* name, QColor GXCustomShaderModel::*target) {
        auto* well = new GXColorWell(tab);
        well->setObjectName(QString::fromLatin1(name));
        well->setFixedSize(37, 20);
        // The shared panel's picks arrive as the well's action; the colour
        // is kept in RGB.
        connect(well, &GXColorWell::action, this, [this, well, target] {
            if (m_filling)
                return;
            const QColor picked = well->color().toRgb();
            m_model.*target = picked;
            // Putting the converted colour back into the well may raise its action again; the flag
            // makes that second pass return at once.
            m_filling = true;
            well->setColor(picked);
            m_filling = false;
            reDraw();
        });
        return well;
    };
    m_colorBall = colourWell("ballColorWell", &GXCustomShaderModel::colorBall);
    m_colorDiffuse = colourWell("diffuseColorWell", &GXCustomShaderModel::colorDiffuse);
    m_colorSpec = colourWell("specularColorWell", &GXCustomShaderModel::colorSpec);
    auto* colours = new QHBoxLayout();
    colours->setSpacing(6);
    colours->addWidget(m_colorBall);
    colours->addWidget(m_colorDiffuse);
    colours->addWidget(m_colorSpec);
    colours->addStretch(1);
    grid->addWidget(new QLabel(StringAdditions::localizedString(QStringLiteral("Colors")) + QLatin1Char(':'), tab), 0, 0);
    grid->addLayout(colours, 0, 1, 1, 3);
    // buildLightPart fills four grid rows, a heading and three lines of controls, so specular
    // takes rows 1 to 4 and diffuse starts at row 5. Adding a line to a part means moving the
    // second one.
    buildLightPart(tab, grid, 1, QStringLiteral("Specular"), m_specular, &GXCustomShaderModel::specShine,
                   &GXCustomShaderModel::specSpot, &GXCustomShaderModel::specBorder);
    buildLightPart(tab, grid, 5, QStringLiteral("Diffuse"), m_diffuse, &GXCustomShaderModel::diffiseShine,
                   &GXCustomShaderModel::diffuseSpot, &GXCustomShaderModel::diffuseBorder);
    top->addLayout(grid, 1);
    layout->addLayout(top);

    auto* highlightsRow = new QHBoxLayout();
    m_highlightsCheck = new QCheckBox(StringAdditions::localizedString(QStringLiteral("Highlights")), tab);
    m_highlightsCheck->setObjectName(QStringLiteral("highlightsCheck"));
    // Connected to clicked, not toggled: setChecked in fromValuesToControls then does not come
    // back here as if the user had switched the group.
    connect(m_highlightsCheck, &QCheckBox::clicked, this, &GXCustomShaderController::desabledAllMiniSpecular);
    highlightsRow->addWidget(m_highlightsCheck);
    highlightsRow->addStretch(1);
    auto* add = new QToolButton(tab);
    add->setObjectName(QStringLiteral("addHighlightButton"));
    add->setText(QStringLiteral("+"));
    m_addHighlight = add;
    connect(add, &QToolButton::clicked, this, &GXCustomShaderController::addControls);
    highlightsRow->addWidget(add);
    layout->addLayout(highlightsRow);
    m_highlightScroll = new QScrollArea(tab);
    m_highlightList = new QWidget();
    m_highlightList->setObjectName(QStringLiteral("highlightList"));
    m_highlightScroll->setWidget(m_highlightList);
    // Leaves room for two boxes; further ones are reached by scrolling.
    m_highlightScroll->setMinimumSize(highlightBoxWidth + 24, 2 * (highlightBoxHeight + highlightBoxGap));
    layout->addWidget(m_highlightScroll, 1);
}

// Shows the dialog and returns at once. The outcome arrives later through `done`, which close()
// calls with the tag and the path of the selected ball.
bool GXCustomShaderController::showDialogWithDelegate(QWidget* window, SheetDidEnd done, const QString& title)
{
    m_done = std::move(done);
    // The shared dialog can move from one window to another. It is reparented with its window
    // flags passed along, because setParent without them would turn it into a plain child widget.
    if (window && parentWidget() != window) {
        setParent(window, windowFlags());
        setWindowModality(Qt::WindowModal);
    }
    // The title is selected first, since the steps after it read the list and the model that the
    // selection may have changed.
    m_library.showSelectTitle(title);
    refillList();
    fromValuesToControls();
    if (m_model.tab != m_tabs->currentIndex())
        changeTabView(m_model.tab);
    // The main light's wells do not keep the colour panel from an earlier opening.
    for (GXColorWell* well : mainColorWells())
        well->deactivate();
    reDraw();
    QDialog::open();
    m_highlightScroll->setFocus();
    return true;
}

// The common end of Apply, Cancel and reject. The renaming comes first because a new name changes
// the path that is saved to and reported. Any tag other than applyTag puts the saved values back.
void GXCustomShaderController::close(int tag)
{
    completeBallRenaming();
    if (tag == applyTag)
        saveBall();
    else
        revertToSaved();
    // Read after saving or reverting, so the caller gets the path as it stands at the end.
    m_resultPath = m_library.list().fullPath(m_library.list().selectedCell());
    hide();
    setResult(tag);
    // The document window takes the keys again (Undo at once).
    if (QWidget* window = parentWidget() ? parentWidget()->window() : nullptr) {
        window->activateWindow();
        window->setFocus(Qt::ActiveWindowFocusReason);
    }
    // The callback is taken out of the member before it runs. It may open the dialog again with a
    // callback of its own, which clearing the member afterwards would wipe out.
    SheetDidEnd done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(tag, m_resultPath);
}

// QDialog comes here for Escape and for the window's close button, so both revert the ball just as
// Cancel does.
void GXCustomShaderController::reject()
{
    close(0);
}

void GXCustomShaderController::refillList()
{
    m_matrix->refit();
}

// A click has three outcomes: another ball is loaded, the title of the ball already being edited
// starts a renaming, and a click elsewhere on that ball completes one. Cells without a path are
// ignored.
void GXCustomShaderController::selectMatrixBall(int cell, bool onTitle)
{
    GXShaderListModel& list = m_library.list();
    if (cell < 0 || list.fullPath(cell).isEmpty())
        return;
    list.dropRightClickedCell();
    if (cell != m_library.editedCell()) {
        completeBallRenaming();
        // The path of the ball being left is taken before the selection moves, as editedCell() may
        // name the new ball afterwards. Its miniature is dropped so that the list reads it afresh.
        const QString left = list.fullPath(m_library.editedCell());
        m_library.selectCell(cell);
        m_matrix->removePreview(left);
        // The model now holds the new ball: first the controls take its values, then the tab
        // follows its kind, then the pictures are redrawn.
        fromValuesToControls();
        if (m_model.tab != m_tabs->currentIndex())
            changeTabView(m_model.tab);
        reDraw();
        m_matrix->update();
        return;
    }
    if (onTitle)
        startRenamingBall();
    else
        completeBallRenaming();
}

// Acts with Ctrl held and does nothing otherwise. A double click beside the cells falls back to
// the active ball.
void GXCustomShaderController::doubleClick(int cell, Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::ControlModifier))
        return;
    const QString path = m_library.list().fullPath(cell >= 0 ? cell : m_library.list().activeCell());
    if (path.isEmpty())
        return;
    // The file manager shows the ball's folder; no shell is involved.
    m_urlOpener(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void GXCustomShaderController::rightClick(int cell, const QPoint& globalPosition)
{
    GXShaderListModel& list = m_library.list();
    // The list model can refuse the cell, and then no menu appears.
    if (!list.rightClick(cell))
        return;
    m_matrix->update();
    QMenu menu(this);
    menu.addAction(StringAdditions::localizedString(QStringLiteral("Rename")), this,
                   &GXCustomShaderController::startRenamingBall);
    menu.addAction(StringAdditions::localizedString(QStringLiteral("Duplicate")), this,
                   &GXCustomShaderController::copyBall);
    menu.addAction(StringAdditions::localizedString(QStringLiteral("Delete")), this,
                   &GXCustomShaderController::deleteBall);
    // exec() returns after the menu is closed and the chosen action has run. The right-clicked
    // mark therefore stays in place while the action looks up the active ball, and is dropped
    // afterwards.
    menu.exec(globalPosition);
    list.dropRightClickedCell();
    m_matrix->update();
}

// When the library cannot add a ball, the method leaves before it touches the controls. A new ball
// is shown on the lighting tab.
void GXCustomShaderController::addNewBall()
{
    completeBallRenaming();
    const QString left = m_library.list().fullPath(m_library.editedCell());
    if (!m_library.addNewBall())
        return;
    m_matrix->removePreview(left);
    refillList();
    fromValuesToControls();
    changeTabView(0);
    reDraw();
}

void GXCustomShaderController::copyBall()
{
    completeBallRenaming();
    // A failed copy is logged, and the list and controls are refreshed in either case, so they
    // agree with the library again.
    if (!m_library.copyBall())
        qCWarning(lcCustomShaderSheet) << "I can't duplicate the ball"
                                       << m_library.list().fullPath(m_library.list().activeCell());
    refillList();
    fromValuesToControls();
    reDraw();
}

void GXCustomShaderController::deleteBall()
{
    // Cancelled, not completed as in the other list actions: a half-typed name should not rename a
    // ball that is about to be deleted.
    cancelBallRenaming();
    if (!m_library.deleteBall())
        qCWarning(lcCustomShaderSheet) << "File isn't removed";
    refillList();
    fromValuesToControls();
    if (m_model.tab != m_tabs->currentIndex())
        changeTabView(m_model.tab);
    reDraw();
}

// Lays the edit field over the title of the active ball. m_renamingCell remembers which cell is
// being renamed, because the active one may change before the name is completed.
void GXCustomShaderController::startRenamingBall()
{
    completeBallRenaming();
    GXShaderListModel& list = m_library.list();
    const int cell = list.activeCell();
    if (cell < 0)
        return;
    m_renamingCell = cell;
    list.setEditingCell(cell);
    // In the list view's coordinates, and larger than the title by 4 at the sides and 3 above and
    // below, so that the field's border does not crowd the text.
    m_renameField->setGeometry(GXShaderMatrixView::rectTitleByFrame(m_matrix->cellFrame(cell)).adjusted(-4, -3, 4, 3));
    // The last extension is not offered for editing: "Gold.v2.xml" appears as "Gold.v2".
    m_renameField->setText(QFileInfo(list.fileName(cell)).completeBaseName());
    m_renameField->show();
    m_renameField->selectAll();
    m_renameField->setFocus();
    m_matrixScroll->ensureWidgetVisible(m_renameField);
    m_matrix->update();
}

// Ends a renaming and applies the new name. The other actions call this first, so with no renaming
// under way it has to do nothing. After an improper name the field is still open on return, and
// m_renamingCell stays set.
void GXCustomShaderController::completeBallRenaming()
{
    if (m_renamingCell < 0 || !m_renameField->isVisible())
        return;
    const QString text = m_renameField->text();
    const QString title = QFileInfo(m_library.list().fileName(m_renamingCell)).completeBaseName();
    if (text != title) {
        // A name that is not a plain file name keeps the field open to be
        // corrected; a taken one puts the old title back.
        if (!GXCustomShaderLibrary::isPlainBallName(text)) {
            m_renameField->selectAll();
            return;
        }
        // Taken before the renaming, because the miniature is cached under the old path and the
        // cell answers with the new one afterwards.
        const QString oldPath = m_library.list().fullPath(m_renamingCell);
        if (!m_library.renameBall(m_renamingCell, text))
            m_renameField->setText(title);
        else
            m_matrix->removePreview(oldPath);
    }
    // The field is hidden and the editing cell cleared together. With m_renamingCell left set, a
    // later call could take the next visible field for the old cell's.
    m_renameField->hide();
    m_renameField->setGeometry(QRect());
    m_library.list().setEditingCell(-1);
    m_renamingCell = -1;
    refillList();
}

// Puts the old title back and completes: the text then equals the title, so no file is renamed and
// the usual tidying up takes place.
void GXCustomShaderController::cancelBallRenaming()
{
    if (m_renamingCell < 0)
        return;
    m_renameField->setText(QFileInfo(m_library.list().fileName(m_renamingCell)).completeBaseName());
    completeBallRenaming();
}

// The renaming is completed first so that the path read next is the current one. Without a
// selected ball nothing is written.
void GXCustomShaderController::saveBall()
{
    completeBallRenaming();
    const QString path = m_library.list().fullPath(m_library.list().selectedCell());
    if (path.isEmpty())
        return;
    m_library.saveBall();
    // The saved ball may look different now; the next paint of the list reads its miniature again.
    m_matrix->removePreview(path);
}

void GXCustomShaderController::revertToSaved()
{
    completeBallRenaming();
    // The library works on the shared model, so the controls and pictures have to be brought into
    // line after it.
    m_library.revertToSaved();
    fromValuesToControls();
    reDraw();
}

// Asks m_filePicker when one is set, and shows the file dialog otherwise. A cancelled dialog gives
// an empty path, which the callers check.
QString GXCustomShaderController::pickFile(const QString& caption, const QString& filter)
{
    if (m_filePicker)
        return m_filePicker(caption, filter);
    return QFileDialog::getOpenFileName(this, caption, QString(), filter);
}

// Puts a picture file into the current ball and turns it into a picture ball. A cancelled choice
// or an unreadable file leaves the model as it was.
void GXCustomShaderController::loadImage()
{
    const QString path = pickFile(StringAdditions::localizedString(QStringLiteral("Load Image")),
                                  kCustomShaderImageFilter);
    if (path.isEmpty())
        return;
    const QImage picture = customShaderReadPicture(path);
    if (picture.isNull())
        return;
    m_model.picture = Image::imageWithQImage(picture);
    m_model.imageMode = true;
    fromValuesToControls();
    reDraw();
}

void GXCustomShaderController::loadImageFromWell(const Image& picture)
{
    if (picture.isNull())
        return;
    // A copy of the well's picture.
    m_model.picture = Image::imageWithQImage(picture.toQImage().copy());
    m_model.imageMode = true;
    fromValuesToControls();
    reDraw();
}

// Catches the platform's Paste keys while the picture well has the focus; other events go on to
// QDialog.
bool GXCustomShaderController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_imageWell && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        // A pasted picture, under the same limits as a dropped one.
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        const QImage pasted = data && data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
        if (pasted.isNull() || pasted.width() > 8192 || pasted.height() > 8192)
            qCWarning(lcCustomShaderSheet) << "The clipboard holds no picture to paste";
        else
            loadImageFromWell(Image::imageWithQImage(pasted));
        // Swallowed even when there was nothing to paste, so the key does not travel on to another
        // widget.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void GXCustomShaderController::createFromImage()
{
    completeBallRenaming();
    const QString path = pickFile(StringAdditions::localizedString(QStringLiteral("Create from Image")),
                                  kCustomShaderImageFilter);
    if (path.isEmpty())
        return;
    const QImage picture = customShaderReadPicture(path);
    // The library is asked for a new ball once the picture has been read, so an unreadable file
    // adds nothing to the list.
    if (picture.isNull() || !m_library.createFromImage(Image::imageWithQImage(picture), QFileInfo(path).fileName()))
        return;
    refillList();
    fromValuesToControls();
    // A ball made from a picture opens on the picture tab.
    changeTabView(1);
    reDraw();
}

void GXCustomShaderController::openBallFile()
{
    const QString path = pickFile(StringAdditions::localizedString(QStringLiteral("Open")),
                                  QStringLiteral("Shader (*.xml)"));
    if (path.isEmpty())
        return;
    // The file is first read into a scratch model. If that fails the ball being edited keeps its
    // values, which a failed read straight into m_model might have changed halfway.
    GXCustomShaderModel read;
    if (!read.openXMLFile(path))
        return;
    // Replaces the values being edited, while the selection in the list stays where it was.
    m_model.openXMLFile(path);
    fromValuesToControls();
    if (m_model.tab != m_tabs->currentIndex())
        changeTabView(m_model.tab);
    reDraw();
}

QUrl GXCustomShaderController::helpPageUrl()
{
    const QString path = ApplicationFolders::resourcePath(helpPage);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

// A missing page is logged and nothing else happens. When the page exists but the opener reports
// failure, the user is told as well.
void GXCustomShaderController::help()
{
    const QUrl url = helpPageUrl();
    if (url.isEmpty()) {
        qCWarning(lcCustomShaderSheet) << "The help page is missing from the resources:" << helpPage;
        return;
    }
    if (!m_urlOpener(url)) {
        qCWarning(lcCustomShaderSheet) << "Could not open the help page" << url.toString();
        WindowAdditions::tellHelpPageNotShown(this, url);
    }
}

// Switches between the lighting page, 0, and the picture page, 1, and resizes the window to suit.
// Asking for the current page does nothing, so the width is not given up twice in a row.
void GXCustomShaderController::changeTabView(int index)
{
    if (index == m_tabs->currentIndex() || index < 0 || index > 1)
        return;
    // The picture tab needs less room: the window narrows about its centre
    // and widens again by what it gave up.
    QRect frame = geometry();
    // The hidden page of lighting controls asks for no room meanwhile.
    QWidget* lighting = m_tabs->widget(0);
    if (index == 1) {
        m_tabs->setCurrentIndex(1);
        // A tab widget sizes itself for its largest page, hidden or not. With the lighting page
        // ignored and the layout activated, minimumSizeHint below describes the picture page.
        lighting->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        m_tabs->updateGeometry();
        layout()->activate();
        // The width given up is limited by what the window can spare and by tabWidthChange, and it
        // is remembered so that the way back restores that same amount.
        m_tabWidthTaken = std::clamp(frame.width() - minimumSizeHint().width(), 0, tabWidthChange);
        // An odd amount is split without loss: for 101 the left edge moves in by 50 and the right
        // by 51. The other branch moves them out by the same 50 and 51, so repeated switching does
        // not make the window drift.
        frame.adjust(m_tabWidthTaken / 2, 0, -(m_tabWidthTaken - m_tabWidthTaken / 2), 0);
    } else {
        frame.adjust(-(m_tabWidthTaken / 2), 0, m_tabWidthTaken - m_tabWidthTaken / 2, 0);
        m_tabWidthTaken = 0;
        lighting->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        m_tabs->setCurrentIndex(0);
    }
    setGeometry(frame);
    // The model keeps the tab too, and callers compare it with the visible page after a ball has
    // been loaded.
    m_model.tab = index;
}


// Builds one group of shininess, spot and border controls. The pointers to members say which model
// values it edits, so the specular and diffuse groups share this code.
void GXCustomShaderController::buildLightPart(QWidget* tab, QGridLayout* grid, int row, const QString& title,
                                              LightPartControls& part, double GXCustomShaderModel::*shine,
                                              double GXCustomShaderModel::*spot, double GXCustomShaderModel::*border)
{
    // Taken from the untranslated title, so object names do not depend on the language: "Specular"
    // gives "specularShineSlider".
    const QString prefix = title.toLower();
    auto* heading = new QLabel(StringAdditions::localizedString(title), tab);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    grid->addWidget(heading, row, 0, 1, 4);
    auto label = [tab](const char* text) {
        return new QLabel(StringAdditions::localizedString(QString::fromLatin1(text)) + QLatin1Char(':'), tab);
    };
    part.shineSlider = customShaderSlider(0, 20, tab);
    part.shineField = customShaderNumberField(tab);
    part.shineStepper = customShaderStepper(0, 20, 1, tab);
    part.spotSlider = customShaderSlider(0, 1, tab);
    part.spotField = customShaderNumberField(tab);
    part.borderField = customShaderNumberField(tab);
    part.borderStepper = customShaderStepper(0, 1, 0.1, tab);
    part.shineSlider->setObjectName(prefix + QStringLiteral("ShineSlider"));
    part.shineField->setObjectName(prefix + QStringLiteral("ShineTextField"));
    part.shineStepper->setObjectName(prefix + QStringLiteral("ShineStepper"));
    part.spotSlider->setObjectName(prefix + QStringLiteral("SpotSlider"));
    part.spotField->setObjectName(prefix + QStringLiteral("SpotTextField"));
    part.borderField->setObjectName(prefix + QStringLiteral("BorderTextField"));
    part.borderStepper->setObjectName(prefix + QStringLiteral("BorderStepper"));
    for (GXTextField* field : {part.shineField, part.spotField, part.borderField})
        field->setFixedWidth(50);
    grid->addWidget(label("Shininess"), row + 1, 0);
    grid->addWidget(part.shineSlider, row + 1, 1);
    grid->addWidget(part.shineField, row + 1, 2);
    grid->addWidget(part.shineStepper, row + 1, 3);
    grid->addWidget(label("Spot Size"), row + 2, 0);
    grid->addWidget(part.spotSlider, row + 2, 1);
    grid->addWidget(part.spotField, row + 2, 2);
    grid->addWidget(label("Border"), row + 3, 0);
    grid->addWidget(part.borderField, row + 3, 2);
    grid->addWidget(part.borderStepper, row + 3, 3);

    // Whichever member of a group the user moves, the value goes to the
    // model and the group's other members follow.
    const LightPartControls* controls = &part;
    // The common path for a change in this group. Typing 7 as the shininess stores 7 in the model,
    // fillLightPart moves the slider and the stepper to 7, and the flag it sets stops those moves
    // from storing again. Values that are not finite are dropped before they reach the model.
    auto store = [this, controls, shine, spot, border](double GXCustomShaderModel::*member, double value) {
        if (m_filling || !std::isfinite(value))
            return;
        m_model.*member = value;
        fillLightPart(*controls, m_model.*shine, m_model.*spot, m_model.*border);
        reDraw();
    };
    connect(part.shineSlider, &GXSlider::action, this,
            [store, controls, shine] { store(shine, controls->shineSlider->doubleValue()); });
    connect(part.shineField, &GXTextField::valueChanged, this,
            [store, controls, shine] { store(shine, controls->shineField->value().toDouble()); });
    connect(part.shineStepper, &GXStepper::action, this,
            [store, controls, shine] { store(shine, controls->shineStepper->doubleValue()); });
    connect(part.spotSlider, &GXSlider::action, this,
            [store, controls, spot] { store(spot, controls->spotSlider->doubleValue()); });
    connect(part.spotField, &GXTextField::valueChanged, this,
            [store, controls, spot] { store(spot, controls->spotField->value().toDouble()); });
    connect(part.borderField, &GXTextField::valueChanged, this,
            [store, controls, border] { store(border, controls->borderField->value().toDouble()); });
    connect(part.borderStepper, &GXStepper::action, this,
            [store, controls, border] { store(border, controls->borderStepper->doubleValue()); });
}

// Shows three values in seven controls without this counting as input.
void GXCustomShaderController::fillLightPart(const LightPartControls& part, double shine, double spot, double border)
{
    // The earlier state is put back, not simply cleared: fromValuesToControls calls this with the
    // flag already set and goes on to fill further controls.
    const bool wasFilling = m_filling;
    m_filling = true;
    part.shineSlider->setDoubleValue(shine);
    part.shineField->setValue(shine);
    part.shineStepper->setDoubleValue(shine);
    part.spotSlider->setDoubleValue(spot);
    part.spotField->setValue(spot);
    part.borderField->setValue(border);
    part.borderStepper->setDoubleValue(border);
    m_filling = wasFilling;
}

QList<GXColorWell*> GXCustomShaderController::mainColorWells() const
{
    return {m_colorBall, m_colorDiffuse, m_colorSpec};
}

// ---- Lighting and highlights -------------------------------------------------------------

QRect GXCustomShaderController::highlightBoxFrame(int index)
{
    // Boxes are stacked downwards from the top of the list, with one gap after each.
    return QRect(0, index * (highlightBoxHeight + highlightBoxGap), highlightBoxWidth, highlightBoxHeight);
}

// Gives null for the main light's number and for an index without a box, so callers can pass
// either without testing it first.
QWidget* GXCustomShaderController::highlightBox(int index) const
{
    return index >= 0 && index < m_boxes.size() ? m_boxes.at(index) : nullptr;
}

// Draws the symbol for a box's side button. A name it does not know leaves the picture
// transparent.
QImage GXCustomShaderController::highlightButtonPicture(const QString& name, int side)
{
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 90, 90), std::max(1.5, side / 9.0), Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(QColor(90, 90, 90));
    // The symbol keeps a quarter of the side free around it: for 17 it runs from 4.25 to 12.75,
    // drawn with a pen of 17 / 9, about 1.9 wide.
    const double m = side * 0.25, e = side - m;
    if (name == QLatin1String("shader_spot_delete")) {
        painter.drawLine(QPointF(m, m), QPointF(e, e));
        painter.drawLine(QPointF(m, e), QPointF(e, m));
    } else if (name == QLatin1String("shader_spot_up")) {
        painter.drawPolygon(QPolygonF({QPointF(side / 2.0, m), QPointF(e, e), QPointF(m, e)}));
    } else if (name == QLatin1String("shader_spot_down")) {
        painter.drawPolygon(QPolygonF({QPointF(m, m), QPointF(e, m), QPointF(side / 2.0, e)}));
    }
    return picture;
}

namespace {

// From the switch's origin to the slider beside it.
constexpr int kHighlightSwitchRoom = 78;

} // namespace

// The layout of a highlight box in y-up coordinates, which customShaderPlace turns round. The keys
// double as the object names of the controls. The close, up and down buttons are measured inside
// the side strip, the others inside the box. An unknown key gives an empty frame.
QRectF GXCustomShaderController::highlightBoxMemberFrame(const QString& key)
{
    static const QHash<QString, QRectF> frames = {
        {QStringLiteral("shineSlider"), QRectF(81, 42, 88, 19)},
        {QStringLiteral("shineTextField"), QRectF(175, 42, 38, 19)},
        {QStringLiteral("color"), QRectF(270, 40, 37, 20)},
        {QStringLiteral("spotSlider"), QRectF(81, 13, 88, 19)},
        {QStringLiteral("spotTextField"), QRectF(175, 12, 38, 19)},
        {QStringLiteral("borderTextField"), QRectF(270, 12, 25, 19)},
        {QStringLiteral("borderStepper"), QRectF(296, 8, 13, 20)},
        {QStringLiteral("sideStrip"), QRectF(312, 1, 20, 71)},
        {QStringLiteral("closeButton"), QRectF(2, 48, 17, 17)},
        {QStringLiteral("upButton"), QRectF(2, 23, 17, 17)},
        {QStringLiteral("downButton"), QRectF(2, 5, 17, 17)},
        // Sized to fit from their origins.
        {QStringLiteral("switchButton"), QRectF(3, 43, 76, 19)},
        {QStringLiteral("shineLabel"), QRectF(210, 44, 56, 17)},
        {QStringLiteral("spotLabel"), QRectF(0, 16, 80, 17)},
        {QStringLiteral("borderLabel"), QRectF(210, 16, 56, 17)},
    };
    return frames.value(key);
}

// Throws the boxes away and makes one for each highlight in the model. Handlers capture the index
// of their box, so adding, removing or reordering highlights has to be followed by this call, or a
// control would edit its neighbour.
void GXCustomShaderController::buildHighlightBoxes()
{
    // A box's own check box may be the sender of this rebuild: the old
    // boxes go once their events are over.
    for (QWidget* box : std::as_const(m_boxes)) {
        box->hide();
        box->deleteLater();
    }
    m_boxes.clear();
    const bool groupOn = m_model.highlightsOn;
    const double boxHeight = highlightBoxHeight;
    for (int i = 0; i < m_model.countPoints(); ++i) {
        const QVariantMap values = m_model.highlights.at(i).toMap();
        // A highlight without an "enabled" entry counts as on; a stored 0 turns it off.
        const bool on = !values.contains(QStringLiteral("enabled")) || values.value(QStringLiteral("enabled")).toLongLong() != 0;
        // The controls of a box can be used when both the group switch and the highlight's own
        // switch are on.
        const bool live = groupOn && on;
        auto* box = new GXBackgroundView(m_highlightList);
        box->setObjectName(QStringLiteral("highlightBox%1").arg(i));
        box->setBordered(true);
        box->setBorderColor(ColorAdditions::sharpSeparatorColor());
        box->setCornerRadius(4);
        box->setGeometry(highlightBoxFrame(i));
        // Names the control after its key as well as placing it; highlightValueChanged later finds
        // the controls by these names.
        auto place = [boxHeight](QWidget* member, const QString& key) {
            member->setObjectName(key);
            customShaderPlace(member, highlightBoxMemberFrame(key), boxHeight);
        };
        auto label = [box, place](const char* title, const QString& key) {
            auto* text = new QLabel(StringAdditions::localizedString(QString::fromLatin1(title)) + QLatin1Char(':'), box);
            text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            QFont font = text->font();
            font.setPointSizeF(11);
            text->setFont(font);
            place(text, key);
            return text;
        };
        auto* check = new QCheckBox(StringAdditions::localizedString(QStringLiteral("Shininess:")), box);
        place(check, QStringLiteral("switchButton"));
        // Sized to fit, short of the slider beside it: the title in the
        // system font of 11 points, or smaller where the toolkit's box and
        // text need more room, never cut.
        QFont small = check->font();
        // Tries 11, 10.5, 10 and so on, and stops at the first size whose check box fits into 78,
        // the distance from the switch at x = 3 to the slider at x = 81. If none fits, 7 points
        // remain.
        for (double points = 11; points >= 7; points -= 0.5) {
            small.setPointSizeF(points);
            check->setFont(small);
            if (check->sizeHint().width() <= kHighlightSwitchRoom)
                break;
        }
        check->resize(check->sizeHint().width(), check->height());
        check->setChecked(on);
        // Depends on the group switch alone, so that a highlight that is off can be turned on
        // again here.
        check->setEnabled(groupOn);
        // Uses clicked, which setChecked does not send. The drag code can therefore tick this box
        // without starting a rebuild.
        connect(check, &QCheckBox::clicked, this, [this, i](bool state) { desableControls(i, state); });

        auto* shineSlider = customShaderSlider(0, 20, box);
        place(shineSlider, QStringLiteral("shineSlider"));
        auto* shineField = customShaderNumberField(box);
        place(shineField, QStringLiteral("shineTextField"));
        auto* shineLabel = label("Color", QStringLiteral("shineLabel"));
        auto* colour = new GXColorWell(box);
        place(colour, QStringLiteral("color"));
        auto* spotLabel = label("Spot Size", QStringLiteral("spotLabel"));
        auto* spotSlider = customShaderSlider(0, 1, box);
        place(spotSlider, QStringLiteral("spotSlider"));
        auto* spotField = customShaderNumberField(box);
        place(spotField, QStringLiteral("spotTextField"));
        auto* borderLabel = label("Border", QStringLiteral("borderLabel"));
        auto* borderField = customShaderNumberField(box);
        place(borderField, QStringLiteral("borderTextField"));
        auto* borderStepper = customShaderStepper(0, 1, 0.1, box);
        place(borderStepper, QStringLiteral("borderStepper"));

        m_filling = true;
        const double shine = values.value(QStringLiteral("shine")).toDouble();
        const double spot = values.value(QStringLiteral("spot")).toDouble();
        const double border = values.value(QStringLiteral("border")).toDouble();
        shineSlider->setDoubleValue(shine);
        shineField->setValue(shine);
        spotSlider->setDoubleValue(spot);
        spotField->setValue(spot);
        borderField->setValue(border);
        borderStepper->setDoubleValue(border);
        colour->setColor(values.value(QStringLiteral("color")).value<QColor>());
        m_filling = false;

        for (QWidget* member : std::initializer_list<QWidget*>{shineSlider, shineField, colour, spotSlider, spotField,
                                                               borderField, borderStepper})
            member->setEnabled(live);
        // The labels themselves stay enabled, so they are greyed by giving them the palette's
        // disabled text colour.
        const QColor labelColour = live ? palette().color(QPalette::WindowText)
                                        : palette().color(QPalette::Disabled, QPalette::WindowText);
        for (QLabel* text : {shineLabel, spotLabel, borderLabel}) {
            QPalette colours = text->palette();
            colours.setColor(QPalette::WindowText, labelColour);
            text->setPalette(colours);
        }

        // These handlers pass the new value on with the box's index. highlightValueChanged stores
        // it and brings the other controls of the same value into line.
        connect(shineSlider, &GXSlider::action, this,
                [this, i, shineSlider] { highlightValueChanged(i, QStringLiteral("shine"), shineSlider->doubleValue()); });
        connect(shineField, &GXTextField::valueChanged, this,
                [this, i, shineField] { highlightValueChanged(i, QStringLiteral("shine"), shineField->value().toDouble()); });
        connect(spotSlider, &GXSlider::action, this,
                [this, i, spotSlider] { highlightValueChanged(i, QStringLiteral("spot"), spotSlider->doubleValue()); });
        connect(spotField, &GXTextField::valueChanged, this,
                [this, i, spotField] { highlightValueChanged(i, QStringLiteral("spot"), spotField->value().toDouble()); });
        connect(borderField, &GXTextField::valueChanged, this,
                [this, i, borderField] { highlightValueChanged(i, QStringLiteral("border"), borderField->value().toDouble()); });
        connect(borderStepper, &GXStepper::action, this,
                [this, i, borderStepper] { highlightValueChanged(i, QStringLiteral("border"), borderStepper->doubleValue()); });
        connect(colour, &GXColorWell::action, this, [this, i, colour] {
            if (!m_filling)
                highlightColorChanged(i, colour->color());
        });

        // The side strip: delete, up, down.
        auto* strip = new GXBackgroundView(box);
        strip->setColorName(QStringLiteral("sharpContentViewColor"));
        strip->setCornerRadius(4);
        place(strip, QStringLiteral("sideStrip"));
        // The buttons are children of the strip, so their frames are turned round by its height
        // and not by that of the box.
        const double stripHeight = highlightBoxMemberFrame(QStringLiteral("sideStrip")).height();
        const char* names[] = {"shader_spot_delete", "shader_spot_up", "shader_spot_down"};
        const char* keys[] = {"closeButton", "upButton", "downButton"};
        for (int k = 0; k < 3; ++k) {
            auto* button = new QToolButton(strip);
            const QString key = QString::fromLatin1(keys[k]);
            button->setObjectName(key);
            button->setAutoRaise(true);
            button->setIconSize(QSize(13, 13));
            button->setIcon(QIcon(QPixmap::fromImage(highlightButtonPicture(QString::fromLatin1(names[k]), 17))));
            customShaderPlace(button, highlightBoxMemberFrame(key), stripHeight);
            // Deleting needs the group switched on, while moving up and down works without it.
            button->setEnabled(k != 0 || groupOn);
            connect(button, &QToolButton::clicked, this, [this, i, k] {
                // The box goes with its buttons: act once the click is over.
                QMetaObject::invokeMethod(
                    this,
                    [this, i, k] {
                        if (k == 0)
                            deleteControls(i);
                        else if (k == 1)
                            upButton(i);
                        else
                            downButton(i);
                    },
                    Qt::QueuedConnection);
            });
        }
        // A widget added to a parent that is already on screen stays hidden until it is shown,
        // which is the case in a rebuild while the dialog is open.
        box->show();
        m_boxes.append(box);
    }
    // The scroll area takes the list's size as it is, so the list is sized by hand to end with its
    // last box. QRect::bottom() is the last row inside the frame, hence the + 1: a box at y 80 and
    // 72 high has its bottom at 151 and needs 152. Without highlights the height is 0.
    const QRect last = highlightBoxFrame(std::max(0, m_model.countPoints() - 1));
    m_highlightList->resize(highlightBoxWidth, m_model.countPoints() > 0 ? last.bottom() + 1 : 0);
    m_addHighlight->setEnabled(groupOn);
    // The mark was on a box that is gone now, so it is applied again to the new ones.
    setHighlight(m_highlighted);
}

// Copies the model into the controls, the opposite way to the change handlers. It has to follow
// whatever replaces the model's values as a whole. The highlight boxes are made anew here, so
// pointers to the old ones must not be kept across this call.
void GXCustomShaderController::fromValuesToControls()
{
    m_filling = true;
    m_azimuth->setDoubleValue(m_model.azimuth);
    m_elevation->setDoubleValue(m_model.elevation);
    m_rotate->setDoubleValue(m_model.rotate);
    fillLightPart(m_specular, m_model.specShine, m_model.specSpot, m_model.specBorder);
    fillLightPart(m_diffuse, m_model.diffiseShine, m_model.diffuseSpot, m_model.diffuseBorder);
    m_colorBall->setColor(m_model.colorBall);
    m_colorDiffuse->setColor(m_model.colorDiffuse);
    m_colorSpec->setColor(m_model.colorSpec);
    m_highlightsCheck->setChecked(m_model.highlightsOn);
    buildHighlightBoxes();
    m_imageWell->setImage(m_model.picture);
    m_filling = false;
}

// Reads the three direction controls together. If a refill were let through, setting the azimuth
// would write the elevation and rotation of the ball shown before into the model, hence the flag.
void GXCustomShaderController::mainControlChanged()
{
    if (m_filling)
        return;
    m_model.azimuth = m_azimuth->doubleValue();
    m_model.elevation = m_elevation->doubleValue();
    m_model.rotate = m_rotate->doubleValue();
    reDraw();
}

// Stores one number of a highlight and updates its box in place. The box is not rebuilt, as the
// slider that sent the change may still be held by the mouse.
void GXCustomShaderController::highlightValueChanged(int index, const QString& key, double value)
{
    if (m_filling || !std::isfinite(value) || index < 0 || index >= m_model.countPoints() || index >= m_boxes.size())
        return;
    // toMap() gives a copy, so the changed map has to be written back into the list.
    QVariantMap entry = m_model.highlights.at(index).toMap();
    entry.insert(key, value);
    m_model.highlights[index] = entry;
    // The box's slider, field and stepper agree again.
    QWidget* box = m_boxes.at(index);
    m_filling = true;
    const double shine = entry.value(QStringLiteral("shine")).toDouble();
    const double spot = entry.value(QStringLiteral("spot")).toDouble();
    const double border = entry.value(QStringLiteral("border")).toDouble();
    // The names are the keys given by buildHighlightBoxes, and the results are used without a
    // check. Renaming a control there means renaming it here.
    box->findChild<GXSlider*>(QStringLiteral("shineSlider"))->setDoubleValue(shine);
    box->findChild<GXTextField*>(QStringLiteral("shineTextField"))->setValue(shine);
    box->findChild<GXSlider*>(QStringLiteral("spotSlider"))->setDoubleValue(spot);
    box->findChild<GXTextField*>(QStringLiteral("spotTextField"))->setValue(spot);
    box->findChild<GXTextField*>(QStringLiteral("borderTextField"))->setValue(border);
    box->findChild<GXStepper*>(QStringLiteral("borderStepper"))->setDoubleValue(border);
    m_filling = false;
    reDraw();
}

// Unlike a changed number this needs no refilling: the well already shows the colour, and the
// model gets it converted to RGB.
void GXCustomShaderController::highlightColorChanged(int index, const QColor& color)
{
    if (index < 0 || index >= m_model.countPoints())
        return;
    QVariantMap entry = m_model.highlights.at(index).toMap();
    entry.insert(QStringLiteral("color"), color.toRgb());
    m_model.highlights[index] = entry;
    reDraw();
}

// Ignored while the highlights are switched off, in step with the disabled add button.
void GXCustomShaderController::addControls()
{
    if (!m_model.highlightsOn)
        return;
    m_model.addHighlight();
    buildHighlightBoxes();
    reDraw();
}

// Later highlights move down by one, so with 0, 1 and 2 present, deleting 1 turns 2 into 1. The
// rebuild gives the boxes their new indexes.
void GXCustomShaderController::deleteControls(int index)
{
    if (index < 0 || index >= m_model.countPoints())
        return;
    m_model.highlights.removeAt(index);
    buildHighlightBoxes();
    reDraw();
}

void GXCustomShaderController::upButton(int index)
{
    // The first highlight cannot move further up. The call arrives queued, so the index is checked
    // against the list as it is now.
    if (index <= 0 || index >= m_model.countPoints())
        return;
    m_model.highlights.swapItemsAt(index, index - 1);
    buildHighlightBoxes();
    reDraw();
}

void GXCustomShaderController::downButton(int index)
{
    // The last highlight has no neighbour below to change places with.
    if (index < 0 || index >= m_model.countPoints() - 1)
        return;
    m_model.highlights.swapItemsAt(index, index + 1);
    buildHighlightBoxes();
    reDraw();
}

// The refill replaces the very box whose check box sent this signal, which is why
// buildHighlightBoxes removes old boxes with deleteLater.
void GXCustomShaderController::desableControls(int index, bool on)
{
    m_model.setEnabledForNum(on, index);
    fromValuesToControls();
    reDraw();
}

// Sets the group through the model and refills the controls, so the boxes and the add button are
// greyed or freed along with it.
void GXCustomShaderController::desabledAllMiniSpecular(bool on)
{
    m_model.setAllHighlightsEnabled(on);
    fromValuesToControls();
    reDraw();
}

// Marks one box with a background and gives the others an invalid colour, which means none. An
// index without a box unmarks them all. The number is kept because a rebuild has to mark the new
// box.
void GXCustomShaderController::setHighlight(int index)
{
    m_highlighted = index;
    for (int k = 0; k < m_boxes.size(); ++k) {
        // The cast holds because m_boxes is filled in buildHighlightBoxes, with views of this
        // class.
        auto* box = static_cast<GXBackgroundView*>(m_boxes.at(k));
        box->setBackgroundColor(k == index ? ColorAdditions::comboPanelHighlightColor() : QColor());
    }
}

void GXCustomShaderController::scrollForNumber(int index)
{
    if (QWidget* box = highlightBox(index))
        m_highlightScroll->ensureWidgetVisible(box);
}

// Called for each mouse move while a light is dragged on the preview. The main light is numbered
// below the highlights and has its own sliders; a highlight's direction has no control in its box.
void GXCustomShaderController::setElevationAzimuthForNumPoint(double elevation, double azimuth, int index)
{
    if (index < GXShaderLightPoints::mainLight || index >= m_model.countPoints())
        return;
    // Asked before the model is changed, since the dragging can switch the light on and the old
    // state would be lost.
    const bool wasOn = index < 0 || (m_model.highlightsOn && m_model.isVisibleForNum(index));
    m_model.setElevationAzimuthForNumPoint(elevation, azimuth, index);
    if (index == GXShaderLightPoints::mainLight) {
        // The direction sliders follow the drag. The flag keeps mainControlChanged from writing
        // back a mix of the new azimuth and the old elevation.
        m_filling = true;
        m_azimuth->setDoubleValue(m_model.azimuth);
        m_elevation->setDoubleValue(m_model.elevation);
        m_filling = false;
    } else if (!wasOn) {
        // The dragged highlight comes on, and the group switch with it; the
        // add button and the other boxes stay as they are.
        m_highlightsCheck->setChecked(true);
        // The box is freed in place instead of being rebuilt. Ticking its check box by code does
        // not send clicked, so desableControls is not run.
        if (QWidget* box = highlightBox(index))
            for (QWidget* control : box->findChildren<QWidget*>()) {
                control->setEnabled(true);
                if (auto* check = qobject_cast<QCheckBox*>(control))
                    check->setChecked(true);
            }
    }
    reDraw();
}

bool GXCustomShaderController::draggedMode() const
{
    return m_draggedModeCheck->isChecked();
}

// Remembers the choice for the next time. The ball itself is the same with or without markers, so
// a repaint of the preview is enough and the kept image stays valid.
void GXCustomShaderController::draggedModeCheck(bool on)
{
    GXPreferencesController::setShaderDialogDraggedMode(on);
    m_preview->update();
}

// Gives the ball image, building it on the first request after a redraw. The preview and both
// samples share the result, so a change to the model shows up once reDraw has dropped the kept
// image.
CIImage GXCustomShaderController::ballImage()
{
    if (m_ballImageKept)
        return m_ballImage;
    CIImage image = m_model.cimage();
    if (m_model.imageMode && !image.isEmpty()) {
        // The picture ball turned by the image rotation (not stored).
        const double angle = 2 * 3.14159 * m_imageRotation->doubleValue();
        const double half = GXCustomShaderModel::ballPreviewSize / 2;
        QTransform turn;
        // QTransform applies these steps to a point in reverse: the centre is moved to the origin,
        // the turn is made and the centre is moved back. For a 512-pixel ball the centre is (256,
        // 256). A turned square reaches beyond its old edges, so the result is cropped to the
        // ball's frame.
        turn.translate(half, half);
        turn.rotateRadians(angle);
        turn.translate(-half, -half);
        image = image.imageByApplyingTransform(turn).imageByCroppingToRect(
            QRectF(0, 0, GXCustomShaderModel::ballPreviewSize, GXCustomShaderModel::ballPreviewSize));
    }
    m_ballImage = image;
    // A flag of its own is needed because an empty image is a valid result too and should not be
    // computed again on each paint.
    m_ballImageKept = true;
    return m_ballImage;
}

// Has to follow each change that affects the ball or the sample. It does no drawing itself:
// update() asks for a paint later, and several requests before that are merged, so calling it for
// each step of a slider is cheap.
void GXCustomShaderController::reDraw()
{
    m_ballImageKept = false;
    m_ballImage = CIImage();
    m_preview->update();
    m_sample->update();
    m_sampleSmall->update();
}

// ---- Sample text ------------------------------------------------------------------------------

QImage GXCustomShaderController::sampleTextPicture()
{
    // Drawn once and reused. White letters on a transparent ground give the filters a mask in
    // which the alpha marks the letters.
    static const QImage picture = [] {
        QImage text(480, 200, QImage::Format_ARGB32_Premultiplied);
        text.fill(Qt::transparent);
        QPainter painter(&text);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(150);
        font.setWeight(QFont::Black);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(text.rect(), Qt::AlignCenter, QStringLiteral("Abc"));
        return text;
    }();
    return picture;
}

// Shades the sample as the ball would shade a layer: the mask becomes a height field, and the ball
// supplies the light for each slope. An empty image is returned when there is no bounded ball or
// when one of the two main filters is missing; the later steps fall back to what was reached
// before them.
CIImage GXCustomShaderController::drawingText()
{
    const CIImage ball = ballImage();
    if (ball.isEmpty() || CIImage::isInfinite(ball.extent()))
        return CIImage();
    // A shape opened by the user takes the place of the letters.
    const QImage mask = m_shape.isNull() ? sampleTextPicture() : m_shape;
    const CIImage text = ciImageFromQImage(mask);
    auto height = CIFilter::filterWithName(QStringLiteral("CIHeightFieldFromMask"));
    auto shaded = CIFilter::filterWithName(QStringLiteral("CIShadedMaterial"));
    if (!height || !shaded)
        return CIImage();
    height->setValue(QVariant::fromValue(text), kCIInputImageKey);
    height->setValue(m_heightRadius, kCIInputRadiusKey);
    shaded->setValue(QVariant::fromValue(height->outputImage()), kCIInputImageKey);
    shaded->setValue(QVariant::fromValue(ball), kCIInputShadingImageKey);
    shaded->setValue(m_shadingScale, kCIInputScaleKey);
    CIImage sample = shaded->outputImage();
    // Only the letters: the flat ground around them is left clear.
    auto sourceIn = CIFilter::filterWithName(QStringLiteral("CISourceInCompositing"));
    if (!sourceIn || sample.isEmpty())
        return sample;
    // Source-in keeps the shaded picture where the mask has alpha and drops it elsewhere.
    sourceIn->setValue(QVariant::fromValue(sample), kCIInputImageKey);
    sourceIn->setValue(QVariant::fromValue(text), kCIInputBackgroundImageKey);
    sample = sourceIn->outputImage();
    if (m_texture.isNull() || sample.isEmpty())
        return sample;
    // The texture kept inside the letters, laid over the shaded letters
    // with multiply so the lighting shows through it.
    auto multiply = CIFilter::filterWithName(QStringLiteral("CIMultiplyCompositing"));
    if (!multiply)
        return sample;
    // Stretched to the mask's size without regard to its proportions, so that it covers the mask
    // from edge to edge.
    const QImage texture = m_texture.scaled(mask.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The same filter is used again for the texture. The shaded letters were taken from it before
    // its inputs change, so this order has to stay.
    sourceIn->setValue(QVariant::fromValue(ciImageFromQImage(texture)), kCIInputImageKey);
    sourceIn->setValue(QVariant::fromValue(text), kCIInputBackgroundImageKey);
    multiply->setValue(QVariant::fromValue(sourceIn->outputImage()), kCIInputImageKey);
    multiply->setValue(QVariant::fromValue(sample), kCIInputBackgroundImageKey);
    const CIImage textured = multiply->outputImage();
    // Cropped to the shaded letters so that the texture does not enlarge the sample. An empty
    // product gives the letters without texture.
    return textured.isEmpty() ? sample : textured.imageByCroppingToRect(sample.extent());
}

// Replaces the sample's letters with a picture from disk. A cancelled choice or an unreadable
// picture keeps the shape shown so far.
void GXCustomShaderController::openShape()
{
    const QString path = pickFile(StringAdditions::localizedString(QStringLiteral("Shape")), kCustomShaderImageFilter);
    const QImage picture = path.isEmpty() ? QImage() : customShaderReadPicture(path);
    if (picture.isNull())
        return;
    m_shape = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    reDraw();
}

// Returns to the built-in letters; with no shape loaded there is nothing to redraw.
void GXCustomShaderController::closeShape()
{
    if (m_shape.isNull())
        return;
    m_shape = QImage();
    reDraw();
}

// Works like openShape, but the picture is laid over the shaded sample. It belongs to the dialog
// and is not put into the ball's model.
void GXCustomShaderController::openTexture()
{
    const QString path = pickFile(StringAdditions::localizedString(QStringLiteral("Texture")), kCustomShaderImageFilter);
    const QImage picture = path.isEmpty() ? QImage() : customShaderReadPicture(path);
    if (picture.isNull())
        return;
    m_texture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    reDraw();
}

// A null texture makes drawingText stop after the shading step.
void GXCustomShaderController::closeTexture()
{
    if (m_texture.isNull())
        return;
    m_texture = QImage();
    reDraw();
}

// Changes how strongly the sample is shaded. The value stays in the dialog and out of the model,
// so it does not count as an edit to the ball.
void GXCustomShaderController::setShadingScale(double scale)
{
    m_shadingScale = scale;
    reDraw();
}

// Sets the radius from which the height field is made. Like the scale it affects the sample alone,
// though reDraw drops the kept ball image as well.
void GXCustomShaderController::setHeightFieldRadius(double radius)
{
    m_heightRadius = radius;
    reDraw();
}
