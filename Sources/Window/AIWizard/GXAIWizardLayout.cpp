/*
 * Computes frames, visibility and enabled states for the wizard's controls from plain numbers and
 * flags, and holds no state between calls. The two frame functions build each row as a chain, with
 * most frames placed from the edge of one computed before, so the order of the assignments
 * matters. controlStates decides separately what is shown and usable, so a frame is computed even
 * for a control that ends up hidden. The remaining functions are independent rules for the
 * progress square, the panels, the size choice and the Generate button.
 */
#include "Sources/Window/AIWizard/GXAIWizardLayout.h"

#include "Sources/Controls/ControlSkin.h"

#include <QCoreApplication>

#include <algorithm>

namespace GXAIWizardLayout {

namespace {

QRectF wizardFrameAt(double x, double y, const QSizeF& size)
{
    return QRectF(QPointF(x, y), size);
}

} // namespace

ControlFrames normalWindowFrames(const QRectF& r, const ControlSizes& sizes, double devicePixelRatio)
{
    ControlFrames f;
    // The row grows rightwards with gaps of 8: for a picture at x = 0 and an info button 30 wide,
    // info spans 75 to 105 and zoom-out starts at 113.
    f.info = wizardFrameAt(r.x() + 75, r.y() + 42, sizes.info);
    f.zoomOut = wizardFrameAt(f.info.right() + 8, f.info.y(), sizes.zoomOut);
    f.zoom = wizardFrameAt(f.zoomOut.right() + 8, f.zoomOut.y(), sizes.zoom);
    // The right-hand row is built backwards from clear, whose right edge lies 35 beyond the
    // picture's width.
    f.clear = wizardFrameAt(r.x() + r.width() + 35 - sizes.clear.width(), f.zoom.y(), sizes.clear);
    f.save = wizardFrameAt(f.clear.x() - 8 - sizes.save.width(), f.clear.y(), sizes.save);
    f.cutMask = wizardFrameAt(f.save.x() - 8 - sizes.cutMask.width(), f.clear.y(), sizes.cutMask);
    f.status = ControlSkin::centerScanRect(QRectF(r.x() + 75, r.y() - 26, r.width() - 35, sizes.status.height()),
                                           devicePixelRatio);
    return f;
}

ControlFrames masterWindowFrames(const QRectF& r, const ControlSizes& sizes)
{
    ControlFrames f;
    // Previous takes the info button's size and clear copies it from previous, so the three match.
    f.previous = wizardFrameAt(r.x() + 97, r.y() + 97, sizes.info);
    f.info = wizardFrameAt(f.previous.right() + 12, r.y() + 97, sizes.info);
    f.clear = wizardFrameAt(f.info.right() + 12, f.info.y(), f.previous.size());
    f.next = wizardFrameAt(r.x() + r.width() + 13 - sizes.next.width(), f.previous.y(), sizes.next);
    f.save = wizardFrameAt(r.x() + 55 + (r.width() - sizes.save.width()) / 2, f.previous.y(), sizes.save);
    f.setPreview = wizardFrameAt(f.save.x() - 8 - sizes.setPreview.width(), f.save.y(), sizes.setPreview);
    f.zoom = wizardFrameAt(f.save.right() + 8, f.save.y(), sizes.cutMask);
    // Must follow zoom, whose size it copies; zoom itself uses the cut-mask button's size.
    f.zoomOut = wizardFrameAt(f.setPreview.x() - 8 - f.zoom.width(), f.setPreview.y(), f.zoom.size());
    f.cutMask = wizardFrameAt(f.next.x() - 8 - sizes.cutMask.width(), f.clear.y(), sizes.cutMask);
    f.status = wizardFrameAt(r.x() + 55 + (r.width() - sizes.status.width()) / 2, r.y() + 20, sizes.status);
    return f;
}

ControlStates controlStates(const ControlsInput& in)
{
    ControlStates s;
    // With an empty history every control stays hidden. The upscale state is never assigned and
    // keeps its hidden default.
    const bool shown = !in.historyEmpty;
    const ControlState button{shown, !in.disableControls};
    s.info = s.zoomOut = s.zoom = s.clear = s.save = s.cutMask = button;
    s.status = {shown, true};
    // The in-house window returns here, so the zoom and picture count tests below do not apply to
    // it; previous and next stay enabled even while the others are disabled.
    if (in.master) {
        s.setPreview = button;
        s.previous = s.next = {shown, true};
        return s;
    }
    // While the controls are disabled, the zoom tests must not switch these two back on.
    if (!in.disableControls) {
        s.zoom.enabled = in.pictureLarger && in.zoomLevel < 3;
        s.zoomOut.enabled = in.pictureLarger && !in.fitMode;
    }
    if (in.imagesInEntry < 2)
        s.cutMask.visible = false;
    return s;
}

ZoomButtons validatedZoomButtons(int zoomLevel, bool fitMode)
{
    return {zoomLevel < 3, !fitMode};
}

QRectF progressFrame(const QRectF& r, const QRectF& fitRect, bool master)
{
    // A fit rectangle of 500 x 400 gives the full 325; one of 300 x 200 gives 200.
    const double side = std::min({fitRect.width(), fitRect.height(), kMaxProgressSide});
    const double raise = master ? 55 : 22;
    return QRectF(r.x() + 55 + (r.width() - side) / 2, r.y() + raise + (r.height() - side) / 2, side, side);
}

QRectF progressMovieFrame(const QSizeF& progressSize)
{
    return QRectF(12, 12, progressSize.width() - 24, progressSize.height() - 24);
}

QRectF contentViewFrame(bool logViewVisible, double windowWidth, double contentHeight)
{
    // With y pointing up, starting at 127 frees the bottom strip and leaves the top edge where it
    // was.
    if (logViewVisible)
        return QRectF(0, kLogViewHeight, windowWidth, contentHeight - kLogViewHeight);
    return QRectF(0, 0, windowWidth, contentHeight);
}

double fittedInfoViewHeight(double stackHeight, double superviewHeight)
{
    return std::min(stackHeight + 40, superviewHeight - 40);
}

QSizeF masterInfoViewFittingSize(bool negativePromptShown)
{
    return QSizeF(256, negativePromptShown ? 730 : 565);
}

QRectF infoTabViewFrame(double infoViewWidth, double infoViewHeight)
{
    // Leaves 20 on the left and 12 on the right: a width of 256 gives a tab view from 20 to 244.
    return QRectF(20, 20, infoViewWidth - 32, infoViewHeight - 40);
}

QPointF annotationPanelOrigin(const QSizeF& container, const QSizeF& panel, const QString& recentStateKey)
{
    const double x = container.width() - panel.width() - 10;
    if (recentStateKey.isEmpty() || recentStateKey == QLatin1String("GXDontShowAiAnnotationPanel"))
        return QPointF(x, 10);
    return QPointF(x, container.height() - panel.height() - 40);
}

int sizeTypeTag(qint64 storedSizeType, int additionalTitles)
{
    // A negative count is treated as none. With two additional sizes the tags 1 to 3 are valid; a
    // stored 3 falls back to 2 when one is offered and to 1 when none is.
    const int count = std::max(0, additionalTitles);
    if (storedSizeType == 1 || (storedSizeType >= 2 && storedSizeType < 2 + count))
        return int(storedSizeType);
    return count == 1 ? 2 : 1;
}

bool isGenerateAllowed(bool requestRunning, bool hasRequestIdentifier, bool master, bool hasAccessToken)
{
    if (requestRunning)
        return hasRequestIdentifier;
    return master || hasAccessToken;
}

GenerateButtonLook generateButtonLook(bool requestRunning, bool hasRequestIdentifier)
{
    // A running request without an identifier keeps the Generate look, while isGenerateAllowed
    // refuses the button until it can cancel.
    if (requestRunning && hasRequestIdentifier)
        return {QCoreApplication::translate("GXAIWizard", "Cancel"), QStringLiteral("ai_generate_cancel"), {},
                QStringLiteral("0xD94C7B")};
    return {QCoreApplication::translate("GXAIWizard", "Generate"), {}, QStringLiteral("ai_generate_button"), {}};
}

} // namespace GXAIWizardLayout
