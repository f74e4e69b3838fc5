#pragma once

#include "Platform/Foundation/Binding.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class GXCheckBox;
class GXCircularSlider;
class GXPopUpButton;
class GXSharpImageView;
class GXSlider;
class GXStepper;
class GXStereoSlider;
class GXTextField;
class QAbstractButton;

// A small panel of ready-made controls for one parameter, built by the
// factories below with fixed geometry. Figures are in the group's y-up
// coordinates (it is not flipped): each control is placed once by its
// bottom-left corner. A slider group is a slider, a number field and a
// stepper bound as one; a picture group is a well with offset pad, rotation
// dial, "Inverse" check box and an extra area of offset fields, rotation
// field and placement pop-up.
class GXGroupControlView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kShownHeight = 129;
    static constexpr double kHiddenHeight = 72;
    static constexpr double kExtraHeight = 57;
    static constexpr double kPictureGroupWidth = 200;

    explicit GXGroupControlView(QWidget* parent = nullptr);

    // ---- Factories -----------------------------------------------------------------
    static GXGroupControlView* groupControlsView(double minValue, double maxValue, bool sliderControl,
                                                 QWidget* parent = nullptr);
    static GXGroupControlView* groupControlsView(const QSizeF& size, double minValue, double maxValue,
                                                 bool sliderControl, QWidget* parent = nullptr);
    // `expandAction`: the command the expand button names in its "action"
    // property (none: no expand button). With the rotate flag the group is
    // widened so that the rotation field lies inside it.
    static GXGroupControlView* groupImageControlsView(bool showExpand, const QByteArray& expandAction,
                                                      bool panControls, bool rotateControls,
                                                      QWidget* parent = nullptr);

    // A number field with a caption (a label, else a template icon, else
    // none) right of `nextTo` (8 points after it), `offset` points up, in
    // `container` (the group when none). The field's accessible name is the
    // caption.
    GXTextField* addTextFieldLabeled(const QString& label, const QString& imageName, QWidget* nextTo,
                                     double offset = 0, QWidget* container = nullptr);

    // Shows or hides the extra area; the height becomes 129 or 72 and the
    // controls keep their distance to the top edge.
    void layoutWithShowExpandControls(bool show);
    // Follows the left anchor (see leftAnchorView, anchorSpace, fixedSize).
    void layoutView();

    // Binds every direct member that has the property; with no options the
    // dial gets the "DegreeValueTransformer" (its radians shown in degrees).
    void bind(const QByteArray& name, QObject* controller, const QString& keyPath,
              const std::optional<Binding::Options>& options = std::nullopt);

    // The caption people hear for the slider, field and stepper of a slider group.
    void setCaption(const QString& caption);

    bool fixedSize() const { return m_fixedSize; }
    void setFixedSize(bool fixed) { m_fixedSize = fixed; }
    QWidget* leftAnchorView() const { return m_leftAnchorView; }
    void setLeftAnchorView(QWidget* view) { m_leftAnchorView = view; }
    double anchorSpace() const { return m_anchorSpace; }
    void setAnchorSpace(double space) { m_anchorSpace = space; }
    // The group reaches to anchorSpace before its parent's right edge when
    // anchored (the platform's flexible width).
    bool flexibleWidth() const { return m_flexibleWidth; }
    void setFlexibleWidth(bool flexible) { m_flexibleWidth = flexible; }

    GXSlider* slider() const { return m_slider; }
    GXTextField* textField() const { return m_textField; }
    GXStepper* stepper() const { return m_stepper; }
    GXSharpImageView* imageView() const { return m_imageView; }
    GXStereoSlider* stereoSlider() const { return m_stereoSlider; }
    GXCircularSlider* circularSlider() const { return m_circularSlider; }
    GXCheckBox* checkBoxButton() const { return m_checkBox; }
    GXTextField* xPanTextField() const { return m_xPan; }
    GXTextField* yPanTextField() const { return m_yPan; }
    GXTextField* rotationTextField() const { return m_rotation; }
    GXPopUpButton* placementPopupButton() const { return m_placement; }
    QAbstractButton* expandControlsButton() const { return m_expandButton; }
    QWidget* expandControlsContentView() const { return m_extraArea; }

protected:
    // A slider group's slider takes a change of the group's width, its
    // field and stepper keep their distance to the right edge.
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places `widget` in `container` by a y-up rectangle; controls of a
    // fixed height keep theirs, standing on the rectangle's bottom.
    static void place(QWidget* widget, QWidget* container, const QRectF& yUp);
    // The y-up rectangle of a member.
    static QRectF frameOf(const QWidget* widget);

    // The width a slider group's members are laid out for; -1 before.
    int m_laidOutWidth = -1;
    bool m_fixedSize = false;
    QPointer<QWidget> m_leftAnchorView;
    double m_anchorSpace = 8;
    bool m_flexibleWidth = false;
    GXSlider* m_slider = nullptr;
    GXTextField* m_textField = nullptr;
    GXStepper* m_stepper = nullptr;
    GXSharpImageView* m_imageView = nullptr;
    GXStereoSlider* m_stereoSlider = nullptr;
    GXCircularSlider* m_circularSlider = nullptr;
    GXCheckBox* m_checkBox = nullptr;
    GXTextField* m_xPan = nullptr;
    GXTextField* m_yPan = nullptr;
    GXTextField* m_rotation = nullptr;
    GXPopUpButton* m_placement = nullptr;
    QAbstractButton* m_expandButton = nullptr;
    QPointer<QWidget> m_extraArea;
};
