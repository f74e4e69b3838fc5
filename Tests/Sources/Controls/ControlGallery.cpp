/*
 * Builds a single page widget that shows the custom controls in fixed states, one captioned row
 * per kind. makeControlGallery creates the page, wraps it in a Page helper that owns the row
 * counter, and then repeats one pattern: make the widgets, set their state, hand them to rows.row.
 * The rows appear in the order of those calls, and addViewRows continues the same counter for the
 * last ones. The small factories cover controls that are needed in several variants. Pictures and
 * models are made in memory, so the content is the same on each run.
 */
#include "Tests/Sources/Controls/ControlGallery.h"

#include "Platform/CoreImage/CIColor.h"
#include "Platform/Graphics/Gradient.h"
#include "Sources/Controls/GXBackgroundView.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXCollectionView.h"
#include "Sources/Controls/GXColorWell.h"
#include "Sources/Controls/GXGroupControlView.h"
#include "Sources/Controls/GXImageView.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXRadioButton.h"
#include "Sources/Controls/GXSharpButton.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXSharpScrollView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStepper.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Controls/GXTextView.h"
#include "Sources/Controls/GX3SourceMatrix.h"
#include "Sources/Controls/GXCGCIImageView.h"
#include "Sources/Controls/GXGradientBox.h"
#include "Sources/Controls/GXImageBrowserView.h"
#include "Sources/Controls/GXLayersTableView.h"
#include "Sources/Controls/GXMenuItemView.h"
#include "Sources/Controls/GXStrokeTableCellView.h"
#include "Sources/Controls/GXVisualEffectView.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Controls/GXAssistantTabButtonsView.h"
#include "Sources/Controls/GXFlatButton.h"
#include "Sources/Controls/GXIconButton.h"
#include "Sources/Controls/GXRangeSlider.h"
#include "Sources/Controls/GXSmartButton.h"
#include "Sources/Controls/GXStrokeStyleCell.h"
#include "Sources/Controls/GXGradientControl.h"
#include "Sources/Controls/GXSphericalLocatorControl.h"
#include "Sources/Controls/GXRadioButtons.h"
#include "Sources/Controls/GXLinkView.h"
#include "Sources/Controls/GXSolidButton.h"
#include "Sources/Controls/GXSwitchButton.h"
#include "Sources/Controls/SwitcherMatrix.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPainter>
#include <QStandardItemModel>

namespace {

// One row of the page: a caption and the controls in their states.
class Page
{
public:
    // The grid is installed on the given widget and belongs to it. A Page is therefore just a
    // handle for adding rows: it can go out of scope while the layout and its controls live on.
    explicit Page(QWidget* page)
        : m_layout(new QGridLayout(page))
    {
        m_layout->setHorizontalSpacing(12);
        m_layout->setVerticalSpacing(10);
    }
    // Puts the caption in column 0 and the controls in the columns from 1 on, so a row of five
    // controls fills columns 1 to 5. The rows share one grid: a wide control widens its column for
    // the rows above and below as well.
    void row(const QString& caption, const QList<QWidget*>& controls)
    {
        auto* label = new GXUITextField(caption, m_layout->parentWidget());
        // A label is a line edit: narrower than its text it would scroll it.
        label->setMinimumWidth(label->sizeHint().width());
        m_layout->addWidget(label, m_row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        int column = 1;
        for (QWidget* control : controls)
            m_layout->addWidget(control, m_row, column++, Qt::AlignLeft | Qt::AlignVCenter);
        ++m_row;
    }
    QWidget* parent() const { return m_layout->parentWidget(); }

private:
    QGridLayout* m_layout;
    // The next free grid row. It only grows, one step per call of row, so no two rows can land on
    // the same cells.
    int m_row = 0;
};

// Gives a widget the same text as accessible name and tool tip. It returns the pointer with its
// own type T, so a constructor call can be wrapped in it and the result still offers the methods
// of the derived class.
template <typename T>
T* named(T* widget, const QString& name)
{
    widget->setAccessibleName(name);
    widget->setToolTip(name);
    return widget;
}

// Makes one button from four flags: toggle, on, down and enabled. For example "On pressed" passes
// true for all of them, while "Pressed" is a plain push button with only down and enabled set.
GXSharpButton* button(QWidget* parent, const QString& title, bool toggle, bool on, bool down, bool enabled)
{
    auto* b = new GXSharpButton(title, parent);
    // Set before the checked state: a Qt button that is not checkable ignores setChecked(true).
    b->setCheckable(toggle);
    b->setToggleType(toggle);
    b->setChecked(on);
    b->setDown(down);
    b->setEnabled(enabled);
    b->setMinimumSize(90, 22);
    return b;
}

// Makes a slider that runs up to 100, so the values passed in are on that scale.
GXSlider* slider(QWidget* parent, double value, bool enabled, const QString& name)
{
    auto* s = named(new GXSlider(parent), name);
    // The maximum is raised before the value is set, so that a value such as 60 already lies
    // inside the range when it arrives.
    s->setMaxValue(100);
    s->setDoubleValue(value);
    s->setEnabled(enabled);
    s->setMinimumWidth(140);
    return s;
}

// Makes a colour well of fixed size. The origin is passed to the constructor because it is part of
// how the well is made; colour, enabled state and swatch inset are set afterwards.
GXColorWell* well(QWidget* parent, const QColor& color, GXColorWell::Origin origin, bool enabled, double inset,
                  const QString& name)
{
    auto* w = named(new GXColorWell(parent, origin), name);
    w->setColor(color);
    w->setEnabled(enabled);
    w->setColorSwatchInset(inset);
    w->setFixedSize(44, 23);
    return w;
}

} // namespace

namespace {

// Menu items, ramps, backdrops, the picture matrix, the layers table,
// inspector rows, the image browser and the previews.
void addViewRows(Page& rows, QWidget* page)
{
    // One small badge serves both menu items, so the highlight is the only difference in look that
    // is set between them, apart from the title.
    QImage badge(14, 10, QImage::Format_ARGB32_Premultiplied);
    badge.fill(QColor(230, 120, 40));
    auto* plainItem = named(new GXMenuItemView(QRectF(0, 0, 135, 32), QStringLiteral("Logo"), badge, page), "Menu item");
    auto* activeItem = named(new GXMenuItemView(QRectF(0, 0, 135, 32), QStringLiteral("Banner"), badge, page),
                             "Highlighted menu item");
    activeItem->setHighlightLook(true);
    // The gradient box is not placed on the page. It lives on the stack and is only sampled,
    // column by column, into a picture that a label then shows.
    GXGradientBox ramp;
    ramp.addColor(QColor(220, 40, 40), 0.5);
    QImage rampPicture(160, 20, QImage::Format_ARGB32);
    for (int x = 0; x < rampPicture.width(); ++x) {
        // Maps the pixel column to 0..1 with both ends included: in a picture 160 wide, x = 0
        // gives 0, x = 80 gives about 0.503 and x = 159 gives 1. The cast to double matters, as
        // integer division would give 0 for each column but the last.
        const QColor color = ramp.colorForCoord(x / double(rampPicture.width() - 1));
        for (int y = 0; y < rampPicture.height(); ++y)
            rampPicture.setPixelColor(x, y, color);
    }
    auto* rampLabel = named(new QLabel(page), "Colour ramp");
    rampLabel->setPixmap(QPixmap::fromImage(rampPicture));
    rows.row(QStringLiteral("Menu items, ramp:"), {plainItem, activeItem, rampLabel});

    auto* backdrop = named(new GXVisualEffectView(page), "Pop-over backdrop");
    backdrop->setFixedSize(90, 50);
    auto* elliptic = named(new GXVisualEffectView(page, GXVisualEffectView::Fill::Dark), "Elliptic backdrop");
    elliptic->setEllipticMask(true);
    elliptic->setFixedSize(90, 50);
    rows.row(QStringLiteral("Pop-over backdrops:"), {backdrop, elliptic});

    // A plain blue square, reused below for the matrix cells, the layer previews and the icons of
    // the browser.
    QImage quarter(60, 60, QImage::Format_ARGB32_Premultiplied);
    quarter.fill(QColor(90, 140, 200));
    auto* matrix = named(new GX3SourceMatrix(page), "Materials");
    // Two columns for three pictures, so a single row cannot hold them all.
    matrix->setColumnsCount(2);
    // The three lists run in parallel: entry i of each describes the same cell. Cell 1 has a title
    // much longer than its neighbours, and the paths name two folders, Custom once and Metals
    // twice.
    matrix->loadImageArray({quarter, quarter, quarter},
                           {QStringLiteral("Gold"), QStringLiteral("A very long material title"), QStringLiteral("Chrome")},
                           {QStringLiteral("/m/Custom/Gold"), QStringLiteral("/m/Metals/Long"), QStringLiteral("/m/Metals/Chrome")});
    // Follows loadImageArray, since there is no cell to select before the pictures are loaded.
    matrix->selectCell(0);

    // The model is a child of the page and not of the table, as a Qt view does not take ownership
    // of its model.
    auto* layersModel = new QStandardItemModel(3, 5, page);
    const QStringList identifiers{QStringLiteral("title"), QStringLiteral("preview"), QStringLiteral("visibility_check"),
                                  QStringLiteral("locked_check"), QStringLiteral("color")};
    // Each column is tagged in the header data with a string under IdentifierRole. The order of
    // this list has to match the column numbers used for the items below: 0 title, 1 preview, 2
    // and 3 the checks, 4 the colour.
    for (int column = 0; column < identifiers.size(); ++column)
        layersModel->setHeaderData(column, Qt::Horizontal, identifiers[column], GXLayersTableView::IdentifierRole);
    for (int row = 0; row < 3; ++row) {
        layersModel->setItem(row, 0, new QStandardItem(QStringLiteral("Layer %1").arg(row + 1)));
        auto* preview = new QStandardItem;
        preview->setData(quarter, Qt::DecorationRole);
        layersModel->setItem(row, 1, preview);
        for (int column : {2, 3}) {
            auto* check = new QStandardItem;
            // Row 1 is unchecked in both check columns and rows 0 and 2 are checked, so both
            // states are on view.
            check->setData(row == 1 ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            layersModel->setItem(row, column, check);
        }
        auto* colour = new QStandardItem;
        // The hue steps by 100 degrees per row, giving 0, 100 and 200: three clearly different
        // colours. The QColor itself is stored as the display value, not its name.
        colour->setData(QColor::fromHsv(row * 100, 160, 220), Qt::DisplayRole);
        layersModel->setItem(row, 4, colour);
    }
    auto* layersTable = named(new GXLayersTableView(page), "Layers");
    // The model comes before the widths and the selection: without it the table has no columns to
    // size and no row to select.
    layersTable->setModel(layersModel);
    layersTable->verticalHeader()->setDefaultSectionSize(30);
    layersTable->setColumnWidth(0, 110);
    layersTable->setColumnWidth(1, 50);
    // The widths add up to 110 + 50 + 3 x 30 = 250, within the fixed width of 260.
    for (int column : {2, 3, 4})
        layersTable->setColumnWidth(column, 30);
    layersTable->selectRow(1);
    layersTable->setFixedSize(260, 96);
    rows.row(QStringLiteral("Matrix, layers:"), {matrix, layersTable});

    auto* selectedRow = named(new GXSharpTableRowView(page), "Selected row");
    selectedRow->setSelected(true);
    selectedRow->setFixedSize(120, 30);
    auto* stroke = named(new GXStrokeTableCellView(page), "Stroke row");
    stroke->colorWell()->setColor(QColor(40, 40, 200));
    // Slider and text field are given the same 3.5 one by one, so the row is consistent without
    // relying on either control to update the other.
    stroke->widthSlider()->setDoubleValue(3.5);
    stroke->widthTextField()->setValue(3.5);
    stroke->setFixedSize(240, 32);
    auto* effect = named(new GXEffectTableCellView(page), "Effect row");
    effect->titleTextField()->setText(QStringLiteral("Glow"));
    effect->setFixedSize(160, 30);
    auto* footer = named(new GXStrokeTableFooterView(page), "Stroke footer");
    footer->setFixedSize(100, 30);
    rows.row(QStringLiteral("Inspector rows:"), {selectedRow, stroke, effect, footer});

    auto* browser = named(new GXImageBrowserView(page), "Gallery browser");
    // The browser is the parent of its model, so the two go away together.
    auto* pictures = new QStandardItemModel(browser);
    for (const char* title : {"Brick", "Sand", "Slate"}) {
        auto* item = new QStandardItem(QString::fromLatin1(title));
        item->setIcon(QIcon(QPixmap::fromImage(quarter)));
        pictures->appendRow(item);
    }
    browser->setModel(pictures);
    // Called by hand because this browser is made in code and no interface file is loaded that
    // would wake it. The model is already in place at this point.
    browser->awakeFromNib();
    browser->setRepresentationMode(1);
    browser->setFixedSize(270, 100);
    auto* letter = named(new GXLetterView(page), "Letter preview");
    // The view gets a function that makes the picture, not the picture itself. The lambda captures
    // nothing, so it stays valid after this function has returned.
    letter->setController([] {
        // An image of one colour has no bounds of its own in Core Image, so it is cropped to a
        // finite 100 x 40 before use.
        return CIImage::imageWithColor(CIColor(0.9, 0.6, 0.1, 1)).imageByCroppingToRect(QRectF(0, 0, 100, 40));
    });
    letter->setFixedSize(60, 60);
    auto* depth = named(new GXCGCIImageView(page), "Depth preview");
    // Ignores both arguments and returns the same 200 x 100 picture for each call, so the preview
    // does not depend on depth data or on the point passed in.
    depth->preview().setRenderer([](const GXDepthMapPreview&, const QPointF&) {
        return CIImage::imageWithColor(CIColor(0.2, 0.5, 0.3, 1)).imageByCroppingToRect(QRectF(0, 0, 200, 100));
    });
    depth->setFixedSize(100, 80);
    rows.row(QStringLiteral("Browser, previews:"), {browser, letter, depth});
}

} // namespace

// Returns the finished page. With a parent the page belongs to that widget; with a null parent it
// is a top-level widget and the caller has to delete it. The page is not shown here.
QWidget* makeControlGallery(QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("controlGallery"));
    // Lets Qt fill the page with the Window colour of its palette, which is set just below.
    page->setAutoFillBackground(true);
    // palette() is read into a copy, so the changed colour takes effect only once setPalette hands
    // it back.
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, ColorAdditions::contentPanelBackgroundColor());
    page->setPalette(palette);
    // Installs the grid on the page, so it has to come before the first row is added.
    Page rows(page);

    // Backdrops.
    auto* filled = named(new GXBackgroundView(page), "Rounded backdrop");
    filled->setColorName(QStringLiteral("sharpBackgroundViewColor"));
    filled->setCornerRadius(6);
    filled->setBordered(true);
    filled->setFixedSize(90, 40);
    // A title sits on the top or the bottom line (with both, it is drawn twice).
    auto* separated = named(new GXBackgroundView(page), "Section with title");
    separated->setDrawTopLine(true);
    separated->setSeparatorInset(4);
    separated->setTitle(QStringLiteral("Shadow"));
    separated->setFixedSize(140, 40);
    auto* closing = named(new GXBackgroundView(page), "Section closing with title");
    closing->setDrawBottomLine(true);
    closing->setSeparatorInset(4);
    closing->setTitle(QStringLiteral("Glow"));
    closing->setFixedSize(140, 40);
    // Has a label but no title, and the label is marked as a placeholder, unlike the two titled
    // sections before it.
    auto* caption = named(new GXBackgroundView(page), "Empty area");
    caption->setLabel(QStringLiteral("Drop pictures here"));
    caption->setPlaceholderLabel(true);
    caption->setBordered(true);
    caption->setFixedSize(180, 40);
    auto* clickable = named(new GXBackgroundView(page), "Clickable backdrop");
    clickable->setColorName(QStringLiteral("sharpContentViewColor"));
    clickable->setMouseDownResponds(true);
    clickable->setFixedSize(60, 40);
    rows.row(QStringLiteral("Backdrops:"), {filled, separated, closing, caption, clickable});

    // The flags after the title are toggle, on, down and enabled. The last button is switched on
    // and disabled at once, to show that the checked look has a disabled form too.
    rows.row(QStringLiteral("Buttons:"),
             {button(page, "Push", false, false, false, true), button(page, "Pressed", false, false, true, true),
              button(page, "On", true, true, false, true), button(page, "On pressed", true, true, true, true),
              button(page, "Disabled", true, true, false, false)});

    auto* plain = new GXCheckBox(QStringLiteral("Glow"), page);
    auto* checked = new GXCheckBox(QStringLiteral("Shadow"), page);
    checked->setChecked(true);
    // Made with the constructor that takes no title, so the title is set separately after the
    // colour name.
    auto* accent = new GXCheckBox(page);
    accent->setColorName(QStringLiteral("accentColor"));
    accent->setTitle(QStringLiteral("Accent"));
    auto* disabledBox = new GXCheckBox(QStringLiteral("Disabled"), page);
    disabledBox->setChecked(true);
    disabledBox->setEnabled(false);
    rows.row(QStringLiteral("Check boxes:"), {plain, checked, accent, disabledBox});

    // Radio buttons of one parent exclude each other: each group has its own.
    auto* radios = new QWidget(page);
    auto* radioLayout = new QHBoxLayout(radios);
    // No margins, so the pair lines up with controls that sit directly in the grid.
    radioLayout->setContentsMargins(0, 0, 0, 0);
    auto* square = new GXRadioButton(QStringLiteral("Square"), radios);
    auto* round = new GXRadioButton(QStringLiteral("Round"), radios);
    round->setChecked(true);
    radioLayout->addWidget(square);
    radioLayout->addWidget(round);
    // A direct child of the page, while Square and Round are children of radios. Checking it
    // therefore does not clear Round, and both rows of state can be seen together.
    auto* disabledRadio = new GXRadioButton(QStringLiteral("Disabled"), page);
    disabledRadio->setChecked(true);
    disabledRadio->setEnabled(false);
    rows.row(QStringLiteral("Radio buttons:"), {radios, disabledRadio});

    // The hue sliders are made directly and not through slider(), which sets a maximum of 100.
    // Their values, 0.4 and 0.7, are fractions.
    auto* hue = named(new GXColorSlider(page, GXSlider::Origin::InterfaceFile), "Hue");
    hue->setDoubleValue(0.4);
    hue->setMinimumWidth(140);
    auto* hueDisabled = named(new GXColorSlider(page, GXSlider::Origin::InterfaceFile), "Hue, disabled");
    hueDisabled->setDoubleValue(0.7);
    hueDisabled->setEnabled(false);
    hueDisabled->setMinimumWidth(140);
    // Covers a middle value, both ends of the range (0 and 100) and the disabled state.
    rows.row(QStringLiteral("Sliders:"), {slider(page, 35, true, "Depth"), slider(page, 0, true, "Minimum"),
                                          slider(page, 100, true, "Maximum"), slider(page, 60, false, "Disabled"),
                                          hue, hueDisabled});

    auto* stepper = named(new GXStepper(page), "Passes");
    stepper->setDoubleValue(3);
    auto* disabledStepper = named(new GXStepper(page), "Disabled stepper");
    disabledStepper->setEnabled(false);
    auto* dial = named(new GXCircularSlider(page), "Angle");
    dial->setAngleDegree(60);
    dial->setFixedSize(40, 40);
    auto* turned = named(new GXCircularSlider(page), "Azimuth, counter-clockwise");
    // Direction and origin are set before the angle, so the 30 degrees are given to a dial that
    // already has its final orientation.
    turned->setClockwise(false);
    turned->setOriginOrientation(1);
    turned->setAngleDegree(30);
    turned->setFixedSize(42, 42);
    auto* disabledDial = named(new GXCircularSlider(page), "Disabled angle");
    disabledDial->setAngleDegree(200);
    disabledDial->setEnabled(false);
    disabledDial->setFixedSize(40, 40);
    // Makes one pad; the arguments are style, largest radius, offset and enabled state. The page
    // pointer is captured by value and used as the parent.
    const auto pad = [page](const QString& name, int style, double maxRadius, QPointF offset, bool enabled) {
        auto* p = named(new GXStereoSlider(page), name);
        p->setStereoSliderStyle(style);
        // The radius is set before the offset that is measured against it. For "Shadow offset" the
        // point (40, 60) is about 72 from the centre, within 100. For "Texture pan" the point (30,
        // -10) is about 32 away, well beyond its radius of 10.
        p->setMaxRadius(maxRadius);
        p->setOffset(offset);
        p->setEnabled(enabled);
        p->setFixedSize(42, 42);
        return p;
    };
    rows.row(QStringLiteral("Steppers and dials:"),
             {stepper, disabledStepper, dial, turned, disabledDial,
              pad(QStringLiteral("Shadow offset"), GXStereoSlider::RoundPicture, 100, QPointF(40, 60), true),
              pad(QStringLiteral("Texture pan"), GXStereoSlider::SquarePicture, 10, QPointF(30, -10), true),
              pad(QStringLiteral("Drawn pad"), GXStereoSlider::SquareDrawn, 10, QPointF(-4, 3), true),
              pad(QStringLiteral("Disabled offset"), GXStereoSlider::RoundPicture, 5, QPointF(0, 0), false)});

    auto* field = named(new GXTextField(page), "Name");
    field->setText(QStringLiteral("Editable"));
    auto* number = named(new GXTextField(page), "Size");
    // The field is switched to numbers before it gets its value, so 12.5 arrives in a field that
    // is already numeric.
    number->setNumeric(true, 2);
    number->setValue(12.5);
    auto* selected = named(new GXTextField(page), "Selected field");
    selected->setText(QStringLiteral("Selected"));
    selected->setReadOnly(true);
    selected->setSelected(true);
    auto* disabledField = named(new GXTextField(page), "Disabled field");
    disabledField->setText(QStringLiteral("Disabled"));
    disabledField->setEnabled(false);
    rows.row(QStringLiteral("Text fields:"), {field, number, selected, disabledField});

    auto* gradient = named(new GXGradientWell(page), "Gradient");
    // The gradient travels inside a QVariant, so it has to be wrapped with fromValue. Each stop is
    // a colour with its position, 0.0 for the start and 1.0 for the end.
    gradient->setObjectValue(QVariant::fromValue(Gradient({{QColor(20, 40, 200), 0.0}, {QColor(250, 220, 30), 1.0}})));
    gradient->setFixedSize(44, 23);
    auto* gradientSelected = named(new GXGradientWell(page), "Gradient, selected");
    // Takes the value back out of the first well, so this line must follow the one that sets it
    // there. Both wells then show the same gradient and differ in the selected state.
    gradientSelected->setObjectValue(gradient->objectValue());
    gradientSelected->setSelected(true);
    gradientSelected->setFixedSize(44, 23);
    // The second colour has an alpha of 128 out of 255, about half transparent. The fourth well is
    // the one with an inset, 6 instead of 0, to set against the first.
    rows.row(QStringLiteral("Wells:"),
             {well(page, QColor(220, 60, 40), GXColorWell::Origin::Code, true, 0, "Fill colour"),
              well(page, QColor(40, 160, 90, 128), GXColorWell::Origin::InterfaceFile, true, 0, "Shadow colour"),
              well(page, QColor(40, 60, 220), GXColorWell::Origin::Code, false, 0, "Disabled colour"),
              well(page, QColor(250, 200, 0), GXColorWell::Origin::Code, true, 6, "Inset colour"), gradient,
              gradientSelected});

    // A four-colour picture drawn here: the gallery needs no files.
    QImage quadrants(64, 48, QImage::Format_ARGB32_Premultiplied);
    {
        // The painter lives in a block of its own so that it is destroyed, and painting on the
        // image has ended, before the image is used below.
        QPainter painter(&quadrants);
        // Four rectangles of 32 x 24 tile the 64 x 48 image exactly, so no pixel is left
        // uninitialised. Different corner colours make a flipped or cropped picture easy to spot.
        painter.fillRect(0, 0, 32, 24, QColor(220, 60, 40));
        painter.fillRect(32, 0, 32, 24, QColor(40, 160, 90));
        painter.fillRect(0, 24, 32, 24, QColor(40, 60, 220));
        painter.fillRect(32, 24, 32, 24, QColor(250, 200, 0));
    }
    // The flags after the name are rounded corners, enabled and editor mode. Capturing by
    // reference is fine as the lambda is only called inside this function.
    const auto imageWell = [&](const QString& name, bool rounded, bool enabled, bool editor) {
        auto* w = named(new GXSharpImageView(page), name);
        w->setImage(Image::imageWithQImage(quadrants));
        w->setRoundedCorners(rounded);
        w->setEnabled(enabled);
        w->setEditorMode(editor);
        w->setFixedSize(72, 72);
        // The handler does nothing. The widget is also the context object, so the connection ends
        // when the widget is destroyed.
        QObject::connect(w, &GXSharpImageView::action, w, [] {});
        return w;
    };
    // Gets no image, unlike the wells made by imageWell, to show the look without a picture.
    auto* emptyWell = named(new GXSharpImageView(page), "Empty texture");
    emptyWell->setFixedSize(72, 72);
    rows.row(QStringLiteral("Image wells:"),
             {imageWell(QStringLiteral("Texture"), false, true, true),
              imageWell(QStringLiteral("Rounded texture"), true, true, false),
              imageWell(QStringLiteral("Disabled texture"), false, false, true), emptyWell});

    // Makes one image view from a corner radius, a fit flag, a selected flag and an oval mask
    // flag. The picture is 64 x 48 and the view 60 x 60, so stretching and fitting cannot look the
    // same.
    const auto imageView = [&](const QString& name, double radius, bool fit, bool selected, bool oval) {
        auto* v = named(new GXClickImageView(page), name);
        v->setImage(quadrants);
        v->setCornerRadius(radius);
        v->setResizeToFit(fit);
        v->setSelected(selected);
        v->setRoundedMask(oval);
        v->setFixedSize(60, 60);
        return v;
    };
    // No picture is set here, so the view stays in its state without an image.
    auto* placeholder = named(new GXImageView(page), "Loading picture");
    placeholder->setFixedSize(60, 60);
    auto* icon = named(new GXIconImageView(QStringLiteral("create_2d_text"), page), "Text icon");
    icon->setFixedSize(32, 32);
    rows.row(QStringLiteral("Image views:"),
             {imageView(QStringLiteral("Stretched"), 0, false, false, false),
              imageView(QStringLiteral("Fitted, selected"), 0, true, true, false),
              imageView(QStringLiteral("Rounded crop"), 8, false, false, false),
              imageView(QStringLiteral("Oval"), 0, false, false, true), placeholder, icon});

    auto* depth = GXGroupControlView::groupControlsView(0, 100, true, page);
    depth->setCaption(QStringLiteral("Depth"));
    // Pins the group to the size it has after its caption is set, so the grid cannot squeeze or
    // stretch it. The qualified name calls the QWidget version of setFixedSize directly.
    depth->QWidget::setFixedSize(depth->size());
    auto* blur = GXGroupControlView::groupControlsView(0, 10, true, page);
    blur->setCaption(QStringLiteral("Blur"));
    blur->QWidget::setFixedSize(blur->size());
    // The third group holds an image view in place of a value range; it is given the same
    // four-colour picture as the wells above.
    auto* picture = GXGroupControlView::groupImageControlsView(true, "toggleExpand", true, true, page);
    picture->imageView()->setImage(Image::imageWithQImage(quadrants));
    picture->QWidget::setFixedSize(picture->size());
    rows.row(QStringLiteral("Control groups:"), {depth, blur, picture});

    auto* browser = named(new GXCollectionView(page), "Textures");
    // The model is a child of the view and is deleted with it.
    auto* items = new QStandardItemModel(browser);
    for (const char* title : {"Marble", "Oak", "Rust", "Linen"}) {
        auto* item = new QStandardItem(QString::fromLatin1(title));
        item->setIcon(QIcon(QPixmap::fromImage(quadrants)));
        items->appendRow(item);
    }
    browser->setModel(items);
    // Called once the model is set, and before the representation mode and the fixed size.
    browser->setupLayout();
    browser->setRepresentationMode(1);
    browser->setFixedSize(440, 150);
    rows.row(QStringLiteral("Collection:"), {browser});

    auto* popUp = named(new GXPopUpButton(page), "Placement");
    popUp->addItems({QStringLiteral("Stretch"), QStringLiteral("Tile"), QStringLiteral("Fit")});
    auto* disabledPopUp = named(new GXPopUpButton(page), "Disabled placement");
    disabledPopUp->addItem(QStringLiteral("Tile"));
    disabledPopUp->setEnabled(false);
    rows.row(QStringLiteral("Pop-ups:"), {popUp, disabledPopUp});

    auto* scroll = named(new GXSharpScrollView(page), "Pictures");
    // Made without a parent: setWidget below places it in the scroll view, which takes it over.
    auto* strip = new GXBackgroundView;
    strip->setColorName(QStringLiteral("sharpBackgroundViewColor"));
    strip->setLabel(QStringLiteral("A long strip of pictures"));
    // The strip is 600 x 120 and the scroll view 180 x 60, so the content overflows in both
    // directions and there is something to scroll.
    strip->resize(600, 120);
    scroll->setWidget(strip);
    scroll->setPreferHorizontalScrolling(true);
    scroll->setOverlayScrollers(true);
    // Called after the overlay setting has been changed, so that it runs with the new value.
    scroll->preferredScrollerStyleDidChange();
    scroll->setFixedSize(180, 60);
    auto* split = new GXSplitView(page);
    // The labels need no parent of their own, since adding them to the splitter makes them its
    // children.
    split->addWidget(new QLabel(QStringLiteral("Left")));
    split->addWidget(new QLabel(QStringLiteral("Right")));
    split->setFixedSize(140, 40);
    rows.row(QStringLiteral("Scrolling:"), {scroll, split});

    auto* text = named(new GXTextView(page), "Text");
    text->setPlainText(QStringLiteral("Glyphex"));
    text->setFixedSize(140, 44);
    auto* rename = named(new GXRenameTextView(page), "Rename");
    rename->setPlainText(QStringLiteral("Material 1"));
    rename->setFixedSize(120, 26);
    auto* table = new GXTableView(page);
    // Two columns but items only in column 0, so column 1 stays empty.
    auto* model = new QStandardItemModel(2, 2, table);
    model->setItem(0, 0, new QStandardItem(QStringLiteral("Roboto")));
    model->setItem(1, 0, new QStandardItem(QStringLiteral("Lato")));
    table->setModel(model);
    table->setFixedSize(160, 70);
    rows.row(QStringLiteral("Text views:"), {text, rename, table});

    QList<QWidget*> switches;
    // The two loops give four switches: state 0 enabled, 0 disabled, 1 enabled, 1 disabled. The
    // second %2 in the name is an empty text for the enabled ones, so they read "Switch 0" and
    // "Switch 1".
    for (int state : {0, 1}) {
        for (bool enabled : {true, false}) {
            auto* s = named(new GXSwitchButton(page), QStringLiteral("Switch %1%2").arg(state).arg(enabled ? "" : ", disabled"));
            s->setState(state);
            s->setEnabled(enabled);
            s->setFixedSize(42, 24);
            switches << s;
        }
    }
    auto* tabSwitch = named(new GXSwitchButton(page), "Tab-mode switch");
    tabSwitch->setIsTabMode(true);
    tabSwitch->setFixedSize(42, 24);
    // The stream operator appends the tab-mode switch to the list and returns the same list, so it
    // becomes the fifth control of the row.
    rows.row(QStringLiteral("Switches:"), switches << tabSwitch);

    QList<QWidget*> icons;
    // One icon per tag; the tag is also part of the accessible name, so the three can be told
    // apart.
    for (qint64 tag : {0, 100, 101}) {
        auto* icon = named(new GXIconButton(page), QStringLiteral("Icon, tag %1").arg(tag));
        icon->setTag(tag);
        icon->setFixedSize(28, 28);
        icons << icon;
    }
    auto* marked = named(new GXIconButton(page), "Icon with mark");
    marked->setMarkColor(Qt::red);
    marked->setBackgroundColor(ColorAdditions::sharpBackgroundViewColor());
    marked->setFixedSize(28, 28);
    auto* flat = named(new GXFlatButton(page), "Flat");
    flat->setImageName(QStringLiteral("addLayerTableItem"));
    // Comes before setChecked, as a button that is not checkable would stay unchecked.
    flat->setCheckable(true);
    flat->setChecked(true);
    flat->setFixedSize(32, 32);
    auto* switcher = named(new SwitcherMatrix(4, page), "Switcher");
    switcher->setDrawSeparator(true);
    // The cells are named for people, counting from 1: column 0 is "Page 1". The column selected
    // below, 1, is therefore "Page 2".
    for (int column = 0; column < 4; ++column)
        switcher->cellAt(column)->setAccessibleName(QStringLiteral("Page %1").arg(column + 1));
    switcher->selectColumn(1);
    rows.row(QStringLiteral("Icon buttons:"), icons << marked << flat << switcher);

    auto* tabs = named(new GXAssistantTabButtonsView(page), "Sections");
    tabs->setTabCaptions({QStringLiteral("Recent"), QStringLiteral("Online Store"), QStringLiteral("Tutorials")});
    tabs->setDrawTabSeparator(true);
    // The index counts from 0, so the middle tab, "Online Store", is selected. The captions are
    // set first, as the index refers to them.
    tabs->setSelectedIndex(1);
    tabs->setFixedSize(360, 30);
    rows.row(QStringLiteral("Tab strip:"), {tabs});

    QList<QWidget*> solids;
    for (bool enabled : {true, false}) {
        auto* solid = new GXSolidButton(enabled ? QStringLiteral("Create") : QStringLiteral("Disabled"), page);
        solid->setEnabled(enabled);
        solid->setTextColor(Qt::white);
        solid->setFixedSize(110, 28);
        solids << solid;
    }
    auto* outlined = new GXSolidButton(QStringLiteral("Outline"), page);
    // QColor() is an invalid colour and not black, so this button is given an outline colour but
    // no usable fill.
    outlined->setBackgroundColor(QColor());
    outlined->setOutlineColor(ColorAdditions::accentColor());
    outlined->setFixedSize(110, 28);
    // Drawn at 110 x 28, the same size as the button that shows it, so the picture and the button
    // match without scaling.
    QImage backdrop(110, 28, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(ColorAdditions::sharpBlueColor());
    auto* progress = new GXSolidButton(QStringLiteral("Rendering"), page);
    progress->setBackgroundImage(backdrop);
    progress->setIsProgress(true);
    progress->setProgressPercentage(0.4);
    progress->setTextColor(Qt::white);
    progress->setFixedSize(110, 28);
    rows.row(QStringLiteral("Solid buttons:"), solids << outlined << progress);

    auto* ranges = named(new GXRangeSlider(page), "Depth ranges");
    // Each segment is a map. A range has fromValue and toValue; the dot has isDot and only a
    // fromValue. The segments are in ascending order and do not overlap: 0.1 to 0.35, the dot at
    // 0.5, then 0.65 to 0.95.
    ranges->setSegments({QVariantMap{{"fromValue", 0.1}, {"toValue", 0.35}},
                         QVariantMap{{"fromValue", 0.5}, {"isDot", true}},
                         QVariantMap{{"fromValue", 0.65}, {"toValue", 0.95}}});
    ranges->setFixedSize(216, 24);
    rows.row(QStringLiteral("Range slider:"), {ranges});

    QList<QWidget*> keyFrames;
    for (bool selected : {false, true}) {
        auto* frame = named(new GXSmartButton(page), selected ? "Key frame, selected" : "Key frame");
        frame->setTag(1);
        // The returned field is not used, so this call can matter only through what it does inside
        // the button. Keep it before setTitle.
        frame->textField();
        frame->setTitle(selected ? QStringLiteral("0:02") : QStringLiteral("0:01"));
        frame->setSelected(selected);
        frame->setFixedSize(60, 30);
        keyFrames << frame;
    }
    // Takes a second constructor argument that the key frames leave out, and gets no title.
    auto* arrow = named(new GXSmartButton(page, true), "Next key frame");
    arrow->setFixedSize(30, 30);
    auto* link = named(new GXLinkView(page), "Licence link");
    link->setURL(QUrl(QStringLiteral("https://example.org/licence")));
    link->setTitle(QStringLiteral("Open Font License"));
    link->setFixedSize(160, 22);
    rows.row(QStringLiteral("Smart buttons, link:"), keyFrames << arrow << link);

    auto* strokes = named(new GXTableView(page), "Strokes");
    auto* strokeModel = new QStandardItemModel(2, 2, strokes);
    // Column 1 holds width and style together in one map, stored under the edit role; column 0 is
    // left without data.
    strokeModel->setData(strokeModel->index(0, 1), QVariantMap{{"width", 4.0}, {"style", 0}}, Qt::EditRole);
    strokeModel->setData(strokeModel->index(1, 1), QVariantMap{{"width", 12.0}, {"style", 1}}, Qt::EditRole);
    strokes->setModel(strokeModel);
    // The table is made the parent because setItemDelegateForColumn does not take ownership of a
    // delegate.
    auto* strokeCell = new GXStrokeStyleCell(strokes);
    // The largest width is 20, so the two strokes, 4 and 12, lie at a fifth and three fifths of
    // it.
    strokeCell->setMaxValue(20);
    // The data and the column width use the number 1, while the delegate goes to
    // GXStrokeStyleCell::column. Both have to mean the same column, or the delegate would not get
    // the maps.
    strokes->setItemDelegateForColumn(GXStrokeStyleCell::column, strokeCell);
    strokes->setColumnWidth(1, 160);
    strokes->setFixedSize(240, 100);
    rows.row(QStringLiteral("Stroke styles:"), {strokes});

    auto* stops = named(new GXGradientControl(page), "Gradient stops");
    stops->setFixedSize(60, 160);
    stops->setObjectValue(QVariant::fromValue(Gradient({{QColor(20, 40, 200), 0.0}, {QColor(250, 220, 30), 0.6},
                                                          {QColor(240, 240, 240), 1.0}})));
    // Set after the gradient, since the index refers to its stops: 1 is the yellow one at 0.6, the
    // only stop here that is not at an end.
    stops->setActiveIndex(1);
    rows.row(QStringLiteral("Stop editor:"), {stops});

    auto* lights = named(new GXSphericalLocatorControl(page), "Lights");
    lights->setFixedSize(160, 160);
    // No items are added here, so this relies on a new control already having at least three, with
    // indexes 0 to 2. One item gets its state set to false and another its opposite-side flag set
    // to true, so they differ from the one left alone.
    lights->locatorItemAtIndex(2)->setObjectForKey(false, QStringLiteral("state"));
    lights->locatorItemAtIndex(1)->setObjectForKey(true, QStringLiteral("OppositeSide"));
    auto* fills = named(new GXRadioButtons(page), "Picture kinds");
    fills->selectTag(1);
    rows.row(QStringLiteral("Light locator:"), {lights, fills});

    // Passes the same Page, so these rows follow the light locator in the grid. The page widget is
    // passed too, as the parent of the new controls.
    addViewRows(rows, page);
    return page;
}
