#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

// The arithmetic of the AI wizard's floating controls, free of widgets: where
// each control sits over the picture's fit rectangle, which are shown and
// enabled, where the progress square, the content view and the annotation
// panel go, which size item the size pop-up selects, and when Generate may
// run. Frames are y up in the controls' common superview (origin at its
// bottom-left); the window flips them with FlippedCoordinates when it places
// the widgets.
namespace GXAIWizardLayout {

// One frame per floating control. Controls the window kind has not are left
// empty.
struct ControlFrames
{
    QRectF info;
    QRectF zoomOut;
    QRectF zoom;
    QRectF clear;
    QRectF save;
    QRectF cutMask;
    QRectF status;
    // The in-house window only.
    QRectF previous;
    QRectF next;
    QRectF setPreview;
};

// The controls' own sizes, which the layout keeps unless it says otherwise.
struct ControlSizes
{
    QSizeF info;
    QSizeF zoomOut;
    QSizeF zoom;
    QSizeF clear;
    QSizeF save;
    QSizeF cutMask;
    QSizeF status;
    QSizeF previous;
    QSizeF next;
    QSizeF setPreview;
};

// The normal window: info, zoom-out and zoom in a row from the picture's
// bottom-left; clear, save and cut-mask from its right; the status line
// under the picture, aligned to device pixels at the given ratio.
ControlFrames normalWindowFrames(const QRectF& picture, const ControlSizes& sizes, double devicePixelRatio);

// The in-house window: previous, info and clear from the bottom-left; next
// on the right; save centred with set-preview and zoom-out to its left and
// zoom to its right; the status line centred above the bottom edge.
ControlFrames masterWindowFrames(const QRectF& picture, const ControlSizes& sizes);

// What the layout needs to know to show and enable the controls.
struct ControlsInput
{
    bool master = false;
    bool historyEmpty = true;
    // Set while the shown entry is the one being generated, or while the
    // progress display is on.
    bool disableControls = false;
    // The picture is wider or taller than the view's fit rectangle.
    bool pictureLarger = false;
    int zoomLevel = 0;
    bool fitMode = true;
    // Pictures in the shown history entry.
    int imagesInEntry = 0;
};

struct ControlState
{
    bool visible = false;
    bool enabled = false;
};

struct ControlStates
{
    ControlState info;
    ControlState zoomOut;
    ControlState zoom;
    ControlState clear;
    ControlState save;
    ControlState cutMask;
    ControlState status;
    ControlState previous;
    ControlState next;
    ControlState setPreview;
    // The upscale button is never shown.
    ControlState upscale;
};

ControlStates controlStates(const ControlsInput& input);

// The zoom buttons after a zoom command, without the larger-picture test:
// zoom below level 3, zoom-out out of fit mode.
struct ZoomButtons
{
    bool zoomEnabled = false;
    bool zoomOutEnabled = false;
};
ZoomButtons validatedZoomButtons(int zoomLevel, bool fitMode);

// The progress square over the picture: its side is the fit rectangle's
// shorter side, at most 325, centred on the picture and raised by 22 points
// (55 in the in-house window).
inline constexpr double kMaxProgressSide = 325;
QRectF progressFrame(const QRectF& picture, const QRectF& fitRect, bool master);
// The movie inside the progress square, 12 points in from each side.
QRectF progressMovieFrame(const QSizeF& progressSize);

// The in-house window's content view: it leaves the bottom 127 points to the
// log view while that is visible.
inline constexpr double kLogViewHeight = 127;
QRectF contentViewFrame(bool logViewVisible, double windowWidth, double contentHeight);

// The info view's height for its stack view's height h: min(h + 40, the
// superview's height - 40).
double fittedInfoViewHeight(double stackHeight, double superviewHeight);
// The size the in-house window fits its info view to: 256 wide, 565 high
// without a negative prompt and 730 with one.
QSizeF masterInfoViewFittingSize(bool negativePromptShown);
// The normal window's info tab view inside an info view of that size.
QRectF infoTabViewFrame(double infoViewWidth, double infoViewHeight);

// The annotation panel's corner in its container (y up): bottom right for
// no key or "GXDontShowAiAnnotationPanel", top right for any other key.
QPointF annotationPanelOrigin(const QSizeF& container, const QSizeF& panel, const QString& recentStateKey);

// The size pop-up: "1024 x 1024" has tag 1, additional size i has tag i + 2.
// The stored size type is selected when offered; otherwise the additional
// size when exactly one is offered, else "1024 x 1024".
int sizeTypeTag(qint64 storedSizeType, int additionalTitles);

// Generate may run: while a request is running, only once it has its
// identifier (the button then cancels); when idle, in the in-house window
// always, else only with an access token.
bool isGenerateAllowed(bool requestRunning, bool hasRequestIdentifier, bool master, bool hasAccessToken);

// The Generate button's look.
struct GenerateButtonLook
{
    QString title;            // "Generate" or "Cancel"
    QString image;            // the picture's name, or empty
    QString backgroundImage;  // the background picture's name, or empty
    QString backgroundColor;  // "0xD94C7B" while cancelling, else empty
};
GenerateButtonLook generateButtonLook(bool requestRunning, bool hasRequestIdentifier);

} // namespace GXAIWizardLayout
