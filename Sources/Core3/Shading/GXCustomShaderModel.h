#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/Image.h"

#include <QColor>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

// The editing state of the custom ball editor without its widgets: the main
// light's values and colours, the rotation, the further highlights (each
// with its on/off state), the highlights' master switch, the image mode with
// its picture, and the tab shown. The editor's sheet shows and changes it;
// this class reads and writes shader files for it and draws its ball.
class GXCustomShaderModel
{
public:
    static inline const QString defaultBallResource = QStringLiteral("DefaultBall.xml");
    static constexpr double ballPreviewSize = 512;

    GXCustomShaderModel();

    // The description of an image ball: the picture and its 65 × 65
    // miniature as keyed archives; empty for a null picture.
    static QVariantMap customShaderDictionaryFromImage(const Image& picture);
    // The bundle's default ball as stored (no conversion), read once;
    // empty when it is missing.
    static QVariantMap defaultBall();

    // The ball (or the picture ball) written to the path with its
    // extension replaced by "xml", through a temporary file renamed onto
    // it; the file already there stays when writing fails ("error in
    // saving file" logged).
    Status saveToXMLFile(const QString& path);
    // Takes a ball from the path: a description ("xml"; older files
    // converted), or a picture file as an image ball. False ("Error in open
    // file" logged) with the state unchanged when an "xml" file cannot be
    // read.
    bool openXMLFile(const QString& path);

    // The default ball's main light, colours and no highlights; the master
    // switch on, rotation 0, colour-ball mode on tab 0.
    void toDefault();
    // Appends a highlight (random azimuth 0 to 1, elevation 1.7, shine 20,
    // spot 0.5, border 0, white, no "enabled") and turns the master on.
    void addHighlight();
    void addHighlightWithDictionary(const QVariantMap& values);

    // ---- The lights as the preview shows and drags them ----------------------
    // Index −1 is the main light, 0 to countPoints() − 1 the highlights.

    int countPoints() const { return int(highlights.size()); }
    // The light's azimuth with the rotation added; 0 (plus the rotation)
    // for an index outside the list.
    double azimuthForNumPoint(int index) const;
    double elevationForNumPoint(int index) const;
    // The main light always; a highlight unless its "enabled" is 0; no
    // other index.
    bool isVisibleForNum(int index) const;
    // A dragged light's direction, the rotation taken off the azimuth. A
    // dragged highlight is switched on, and with it the group.
    void setElevationAzimuthForNumPoint(double elevation, double azimuth, int index);
    // One highlight on or off; on turns the group on. Other indexes are
    // ignored.
    void setEnabledForNum(bool enabled, int index);
    // The group switch: every highlight follows it.
    void setAllHighlightsEnabled(bool enabled);

    // The editor's ball: 512 pixels, diffuse and main passes, then the
    // highlights that are on while the master switch is on; an image ball
    // squeezed into 512 × 512.
    CIImage cimage();
    // The editor's miniature of its ball: the ball drawn at 512 × 512 and
    // scaled into 65 × 65 points.
    Image miniature();

    // ---- The state -------------------------------------------------------------
    double azimuth = 0.6, elevation = 1.5;
    double specShine = 10, specSpot = 2, specBorder = 0;
    double diffiseShine = 5, diffuseSpot = 2, diffuseBorder = 0;
    QColor colorSpec = Qt::white, colorBall = QColor::fromRgbF(0, 1, 0), colorDiffuse = QColor::fromRgbF(0, 0, 1);
    double rotate = 0;
    // Each entry: "azimuth", "elevation", "shine", "spot", "border" (reals),
    // "color" (a QColor), "enabled" (integer, present once switched).
    QVariantList highlights;
    bool highlightsOn = true;
    bool imageMode = false;
    Image picture;
    int tab = 0;

private:
    QVariantMap colourBallDictionary();
    std::shared_ptr<CIFilter> m_lighting;
    std::shared_ptr<CIFilter> m_circle;
};
