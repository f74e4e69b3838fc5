/*
 * Builds and lays out two kinds of control group: a number row with an optional slider, a field
 * and a stepper, and a picture group with a pad, a dial, a check box and an extra area that can be
 * hidden. The static builders position members in coordinates that grow upwards; place() turns
 * these into Qt's and frameOf() turns them back, so one member can be set against another.
 * Afterwards resizeEvent() stretches number rows and layoutWithShowExpandControls() changes the
 * height of picture groups. bind() connects the members that have a given property to a
 * controller.
 */
#include "Sources/Controls/GXGroupControlView.h"

#include "Sources/Controls/ControlSkin.h"
#include "Sources/Controls/GXCheckBox.h"
#include "Sources/Controls/GXCircularSlider.h"
#include "Sources/Controls/GXImageView.h"
#include "Sources/Controls/GXPopUpButton.h"
#include "Sources/Controls/GXSharpImageView.h"
#include "Sources/Controls/GXSlider.h"
#include "Sources/Controls/GXStepper.h"
#include "Sources/Controls/GXStereoSlider.h"
#include "Sources/Controls/GXTextField.h"
#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QIcon>
#include <QPixmap>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Marks the bindings bind() made, which its next call replaces.
const char* const kGroupControlBindingMark = "groupControlBinding";

// A template icon in the secondary text colour, at 1x and 2x.
QIcon templateIcon(const QString& name)
{
    QIcon icon;
    for (double ratio : {1.0, 2.0}) {
        const Image image = GXWorkspace::templateImageNamed(name, ColorAdditions::sharpAlternateTextColor(), QSizeF(),
                                                            QString(), ratio);
        // A size without an image is left out, so a name with no picture at all gives an empty
        // icon.
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image.toQImage(ratio)));
    }
    return icon;
}

GXTextField* numberField(QWidget* parent, double pointSize, int decimals)
{
    auto* field = new GXTextField(parent);
    field->setFont(GXEnvironment::defaultFontWithSize(pointSize));
    field->setNumeric(true, decimals);
    return field;
}

} // namespace

GXGroupControlView::GXGroupControlView(QWidget* parent)
    : QWidget(parent)
{
}

// Turns a rectangle measured from the container's bottom into Qt's top-down geometry. In a
// container 27 high, a rectangle at y = 1 with height 23 gets the top 27 - 1 - 23 = 3. The
// container needs its final height before this is called.
void GXGroupControlView::place(QWidget* widget, QWidget* container, const QRectF& yUp)
{
    // The height is set first and read back below, because a fixed-height control may not take the
    // one it is given.
    widget->setGeometry(qRound(yUp.x()), 0, qRound(yUp.width()), qRound(yUp.height()));
    // A control of fixed height keeps it and stands on the rectangle's bottom.
    widget->move(widget->x(), qRound(container->height() - yUp.y() - widget->height()));
}

// The inverse of place(): the result is in the parent's upward coordinates, where QRectF's
// bottom() is the upper edge.
QRectF GXGroupControlView::frameOf(const QWidget* widget)
{
    const QWidget* container = widget->parentWidget();
    const double height = container ? container->height() : widget->height();
    return QRectF(widget->x(), height - widget->y() - widget->height(), widget->width(), widget->height());
}

GXGroupControlView* GXGroupControlView::groupControlsView(double minValue, double maxValue, bool sliderControl,
                                                          QWidget* parent)
{
    return groupControlsView(QSizeF(200, 27), minValue, maxValue, sliderControl, parent);
}

GXGroupControlView* GXGroupControlView::groupControlsView(const QSizeF& size, double minValue, double maxValue,
                                                          bool sliderControl, QWidget* parent)
{
    auto* group = new GXGroupControlView(parent);
    group->setGeometry(0, 0, qRound(size.width()), qRound(size.height()));
    // At width 200 this is 133: the slider is given 3 to 136, the field 140 to 176 and the stepper
    // 176 to 195. Without a slider, the other two keep these places.
    const double w = size.width() - 8 - 36 - 15 - 8;
    const double range = maxValue - minValue;
    if (sliderControl) {
        group->m_slider = new GXSlider(group);
        group->m_slider->setMinValue(minValue);
        group->m_slider->setMaxValue(maxValue);
        place(group->m_slider, group, QRectF(3, 1, w, 23));
    }
    // Short ranges show two decimals (in the user's locale), others whole numbers.
    group->m_textField = numberField(group, 11, range <= 10 ? 2 : 0);
    place(group->m_textField, group, QRectF(w + 7, 2, 36, 19));
    group->m_stepper = new GXStepper(group);
    group->m_stepper->setMinValue(minValue);
    group->m_stepper->setMaxValue(maxValue);
    group->m_stepper->setValueWraps(false);
    // The step has its own limit, apart from the decimals: a range of 1 steps by 0.1, while a
    // range of 8 shows two decimals but steps by 1.
    group->m_stepper->setIncrement(range > 5 ? 1.0 : 0.1);
    place(group->m_stepper, group, QRectF(w + 7 + 36, 0, 19, 23));
    // resizeEvent() measures the next change of width from here.
    group->m_laidOutWidth = group->width();
    return group;
}

void GXGroupControlView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Picture groups lay themselves out (layoutWithShowExpandControls).
    // A group not shown yet hears of its size only when it shows, without
    // the old one: the width its members were laid out for is kept.
    const int change = event->size().width() - m_laidOutWidth;
    if (change == 0 || m_laidOutWidth < 0 || m_imageView || !m_textField)
        return;
    m_laidOutWidth = event->size().width();
    // The slider takes up the whole change and the other members move along with the right edge.
    // From 200 to 260, a slider of 133 becomes 193 and the field moves from 140 to 200.
    if (m_slider)
        m_slider->resize(std::max(0, m_slider->width() + change), m_slider->height());
    for (QWidget* member : {static_cast<QWidget*>(m_textField), static_cast<QWidget*>(m_stepper)})
        if (member)
            member->move(member->x() + change, member->y());
}

// Puts a caption and a number field side by side and returns the field. A text label wins over an
// image name. `nextTo` has to be in the same container, since its frame is read in its parent's
// coordinates.
GXTextField* GXGroupControlView::addTextFieldLabeled(const QString& label, const QString& imageName, QWidget* nextTo,
                                                     double offset, QWidget* container)
{
    if (!container)
        container = this;
    double x = 0;
    double captionHeight = 16;
    if (nextTo) {
        x = frameOf(nextTo).right() + 8;
        captionHeight = 22;
    }
    QWidget* caption = nullptr;
    QString spoken = label;
    if (!label.isEmpty()) {
        auto* text = new GXUITextField(container);
        text->setFont(GXEnvironment::defaultFontWithSize(10));
        place(text, container, QRectF(x, offset + 2, 54, captionHeight));
        // The caption keeps its 54 points, its text against the field.
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        text->setLabel(label);
        // Read back from the caption, so that the field's spoken name matches the text shown.
        spoken = text->text();
        caption = text;
    } else if (!imageName.isEmpty()) {
        const QSizeF size = GXWorkspace::templateImageNamed(imageName).size();
        auto* icon = new GXIconImageView(imageName, container);
        place(icon, container, QRectF(x, offset + 2, size.width(), size.height()));
        caption = icon;
    }
    auto* field = numberField(container, 10, 2);
    // For the first field of a row with a text label this gives 0 to 54 for the caption and 58 to
    // 95 for the field; the next caption then starts at 103.
    place(field, container, QRectF(caption ? frameOf(caption).right() + 4 : 4, offset, 37, 19));
    if (caption)
        field->setTitleObject(caption);
    // A field with an icon for its caption gets no name here, so the caller has to set one, as the
    // rotation field's does.
    if (!spoken.isEmpty())
        field->setAccessibleName(spoken);
    return field;
}

GXGroupControlView* GXGroupControlView::groupImageControlsView(bool showExpand, const QByteArray& expandAction,
                                                               bool panControls, bool rotateControls, QWidget* parent)
{
    auto* group = new GXGroupControlView(parent);
    const double width = kPictureGroupWidth;
    const double height = showExpand ? kShownHeight : kHiddenHeight;
    group->setGeometry(0, 0, int(width), int(height));

    // The extra area is built even when it starts hidden, so it can be shown later without
    // creating anything. Its members are placed against the area and not the group, and they hide
    // and move with it.
    auto* extra = new QWidget(group);
    place(extra, group, QRectF(0, 0, width, kExtraHeight));
    group->m_xPan = group->addTextFieldLabeled(QStringLiteral("X"), QString(), nullptr, 28, extra);
    group->m_yPan = group->addTextFieldLabeled(QStringLiteral("Y"), QString(), group->m_xPan, 28, extra);
    group->m_rotation =
        group->addTextFieldLabeled(QString(), QStringLiteral("angle_icon"), group->m_yPan, 28, extra);
    group->m_rotation->setAccessibleName(ControlSkin::localized(QStringLiteral("Rotation")));
    auto* placementCaption = new GXUITextField(extra);
    place(placementCaption, extra, QRectF(0, 4, 32, 19));
    placementCaption->setLabel(QStringLiteral("Placement"));
    // The caption is cut to the width of its text before the pop-up is placed, so the gap stays 4
    // points however long the text is.
    placementCaption->resize(placementCaption->sizeHint().width(), placementCaption->height());
    const double popUpX = frameOf(placementCaption).right() + 4;
    group->m_placement = new GXPopUpButton(extra);
    place(group->m_placement, extra, QRectF(popUpX, 0, width - popUpX - 20, 22));
    for (const auto& [title, tag] : {std::pair{"Tile", 4}, std::pair{"Fit", 1}, std::pair{"Stretch", 3}})
        group->m_placement->addItem(ControlSkin::localized(QLatin1String(title)), tag);
    group->m_placement->setAccessibleName(placementCaption->text());
    extra->setVisible(showExpand);
    group->m_extraArea = extra;

    // The picture stands on top of the extra area when that is shown, and on the group's bottom
    // when it is not.
    const double pictureY = showExpand ? kExtraHeight : 0;
    group->m_imageView = new GXSharpImageView(group);
    group->m_imageView->setAccessibleName(ControlSkin::localized(QStringLiteral("Picture")));
    place(group->m_imageView, group, QRectF(0, pictureY, 72, 72));
    const QRectF picture = frameOf(group->m_imageView);

    group->m_stereoSlider = new GXStereoSlider(group);
    group->m_stereoSlider->setStereoSliderStyle(GXStereoSlider::SquarePicture);
    group->m_stereoSlider->setMaxRadius(10000);
    group->m_stereoSlider->setAccessibleName(ControlSkin::localized(QStringLiteral("Offset")));
    // picture.bottom() is the picture's upper edge here, so subtracting 42 lines up the tops of
    // the pad and the picture.
    place(group->m_stereoSlider, group, QRectF(picture.right() + 8, picture.bottom() - 42, 42, 42));
    const QRectF pad = frameOf(group->m_stereoSlider);

    group->m_circularSlider = new GXCircularSlider(group);
    group->m_circularSlider->setAccessibleName(ControlSkin::localized(QStringLiteral("Rotation")));
    // Without pan controls the dial takes the place of the hidden pad. The pad is still created
    // and placed, because the check box is set from its frame.
    place(group->m_circularSlider, group,
          QRectF(panControls ? pad.right() + 8 : pad.x(), picture.bottom() - 42, 42, 42));
    group->m_stereoSlider->setVisible(panControls);
    group->m_rotation->setVisible(rotateControls);

    group->m_checkBox = new GXCheckBox(group);
    group->m_checkBox->setTitle(ControlSkin::localized(QStringLiteral("Inverse")));
    place(group->m_checkBox, group,
          QRectF(picture.right() + 8, pad.y() - 20 - 8, group->m_checkBox->width(), group->m_checkBox->height()));

    // Without an action there is nothing for the button to run, so none is made.
    if (!expandAction.isEmpty()) {
        auto* expand = new QToolButton(group);
        expand->setAutoRaise(true);
        expand->setIcon(templateIcon(QStringLiteral("expand_icon")));
        expand->setIconSize(QSize(16, 16));
        expand->setAccessibleName(ControlSkin::localized(QStringLiteral("More")));
        // Like the menus' items, the button names its command and the window runs it.
        expand->setProperty("action", expandAction);
        place(expand, group, QRectF(width - 20 - 24, frameOf(group->m_checkBox).y() - 3, 24, 24));
        group->m_expandButton = expand;
    }

    // The rotation field lies past the 200-point area: with the rotate flag
    // the group and its extra area grow so that it is seen and reached.
    if (rotateControls) {
        // Both have to grow, because Qt clips a child to its parent: a wider group around the old
        // extra area would still cut off the field.
        const int reach = int(std::ceil(frameOf(group->m_rotation).right())) + 4;
        if (reach > group->width()) {
            group->resize(reach, group->height());
            extra->resize(reach, extra->height());
        }
    }
    return group;
}

void GXGroupControlView::layoutWithShowExpandControls(bool show)
{
    // Number rows have no extra area and keep their height.
    if (!m_extraArea)
        return;
    m_extraArea->setVisible(show);
    const int height = int(show ? kShownHeight : kHiddenHeight);
    // The members keep their distance to the top edge (y down: their place);
    // the extra area stays at the bottom.
    resize(width(), height);
    // resize() keeps the group's top left corner, so the bottom edge moves and the extra area has
    // to be put back against it.
    m_extraArea->move(0, height - m_extraArea->height());
}

void GXGroupControlView::layoutView()
{
    QRect frame = geometry();
    if (m_leftAnchorView) {
        const QRect anchor = m_leftAnchorView->geometry();
        // The distance from the group's left edge to its new place, m_anchorSpace past the
        // anchor's right edge. Both are read in parent coordinates, so the anchor has to be a
        // sibling of the group.
        const int d = qRound(anchor.x() + anchor.width() + m_anchorSpace) - frame.x();
        frame.moveLeft(frame.x() + d);
        // Taking the shift off the width keeps the right edge in place: a group at 100 with width
        // 200 that moves by 30 ends up at 130 with width 170.
        if (m_fixedSize)
            frame.setWidth(frame.width() - d);
        if (m_flexibleWidth && parentWidget()) {
            const QRect super = parentWidget()->geometry();
            frame.setWidth(qRound(super.x() + super.width() - frame.x() - m_anchorSpace));
        }
    }
    setGeometry(frame);
}

// Binds the property on each direct child widget that has it and passes over the others. The
// fields in the extra area are children of that area, so this call does not reach them. A property
// of QWidget itself, such as "enabled", matches all the members.
void GXGroupControlView::bind(const QByteArray& name, QObject* controller, const QString& keyPath,
                              const std::optional<Binding::Options>& options)
{
    for (QObject* child : children()) {
        auto* member = qobject_cast<QWidget*>(child);
        if (!member || member->metaObject()->indexOfProperty(name.constData()) < 0)
            continue;
        // A second call binds in place of the first: a group re-targeted to
        // another window must no longer show or edit the one before.
        for (Binding* earlier : member->findChildren<Binding*>(Qt::FindDirectChildrenOnly)) {
            // Bindings made elsewhere lack the mark and stay, as do those for another property.
            // findChildren() returned a list of its own, so deleting one does not disturb the
            // loop.
            if (earlier->property(kGroupControlBindingMark).toBool() && earlier->controlProperty() == name)
                delete earlier;
        }
        // The degree transformer is a default for dials when the caller passes no options. Options
        // that are passed, even empty ones, are used as they are.
        Binding::Options given = options.value_or(Binding::Options());
        if (!options && qobject_cast<GXCircularSlider*>(member))
            given.valueTransformerName = QStringLiteral("DegreeValueTransformer");
        auto* binding = new Binding(member, name, controller, keyPath, given);
        binding->setProperty(kGroupControlBindingMark, true);
    }
}

// Sets the name that assistive tools read and changes no visible text. A member the group was
// built without is skipped.
void GXGroupControlView::setCaption(const QString& caption)
{
    for (QWidget* member : {static_cast<QWidget*>(m_slider), static_cast<QWidget*>(m_textField),
                            static_cast<QWidget*>(m_stepper)})
        if (member)
            member->setAccessibleName(caption);
}
