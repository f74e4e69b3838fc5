#pragma once

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/Image.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class CustomShaderFilter;

// The ball renderer of the shading materials: turns a shader file (a lit
// colour ball described by its parameters, an image ball holding its
// picture, or a picture file standing for one) into the ball image, reads
// a file's stored miniature, tells image balls from colour balls and makes
// the circle masks. It composes image recipes only; pixels are made when a
// caller renders the result.
//
// A colour ball is a disc of side 256 × the size coefficient (1024) in the
// ball colour, lit by the diffuse light, then the main highlight, then each
// enabled further highlight in order (the ball filters' lighting model);
// "rotate" turns every light clockwise. A ball whose colour is missing
// takes green (ball), blue (diffuse) or white (highlight).
//
// Shader paths come from documents: a relative path is looked up in the
// container's data folder, the container's resources folder and the
// content library, each time confined to that folder (pictures skip the
// data folder); an absolute one must lie in one of them or in the
// custom-shaders folder. A path is never tried against the working
// folder; refusals are logged.
//
// One calculator serves one thread at a time (each shading material owns
// its own); the discs and height maps it shares with the others are made
// once per process, whichever thread asks first.
class GXShaderCalculator
{
public:
    GXShaderCalculator();
    ~GXShaderCalculator();
    GXShaderCalculator(const GXShaderCalculator&) = delete;
    GXShaderCalculator& operator=(const GXShaderCalculator&) = delete;

    // The calculator of the shading browser (main thread).
    static GXShaderCalculator& sharedShaderCalculator();

    // The file a shader path stands for, or why there is none (refused
    // names are logged by the callers).
    static Result<QString> resolveShaderFile(const QString& path);
    // Whether the path names a picture, by its extension.
    static bool isPictureFile(const QString& path);

    // ---- Balls -------------------------------------------------------------

    // The ball of the file for the shape (0 ball, 1 hill, 2 cosine; other
    // numbers the ball kernel through the shape path). Empty when the file
    // cannot be read ("error reading file" logged). `isCustomImage`, when
    // given, tells whether the ball is a picture.
    CIImage getImage(const QString& path, qint32 shape, bool* isCustomImage = nullptr);
    CIImage getImageForXmlFile(const QString& path, bool* isCustomImage = nullptr);
    CIImage getConusImageForXmlFile(const QString& path, bool* isCustomImage = nullptr);
    // Takes the file's ball into the calculator; false when no description
    // or picture can be had ("Error in open file" logged), the state as it
    // was (a picture path leaves no picture).
    bool readFile(const QString& path);
    // The ball of the state last read; empty without a path.
    CIImage cimage();
    // The image with the current highlights applied in order (those with
    // "enabled" 0 skipped).
    CIImage addMiniSpec(const CIImage& image);

    // Whether the file is a description of an image ball ("isImage" YES).
    static bool isCustomImageForXmlFile(const QString& path);
    // The miniature stored in the description ("miniature", old archive,
    // else "miniatureKeyedData"); null when there is none.
    Image getMiniImageForXmlFile(const QString& path);

    // ---- Auxiliary images ------------------------------------------------------

    // The white disc of the ball's side and the dome-shaped height field
    // made from it, shared by the process.
    CIImage whiteCircleImage() const;
    CIImage circleImage() const;
    // The height map of the current shape (shared per shape).
    CIImage heightMap() const;
    CIImage createConusImage() const;

    // A white disc in an s × s square: inscribed, or inset by one pixel
    // on every side with `gaps`.
    static CIImage circleImageWithSize(float size, bool gaps);
    static std::shared_ptr<CIFilter> createCircleMaskFilterWithSize(float size, bool gaps);
    // The picture cut to the circle of its width.
    static Image applyCircleMask(const Image& picture, bool gaps);
    // A bitmap picture of the image's extent; an empty picture for none.
    static Image createNSImageForCIImage(const CIImage& image);
    // The picture cut to the ball's disc and drawn into 65 × 65 points.
    Image createMiniature(const Image& picture);
    // The disc's side becomes 256 × k pixels (k from 1 to 4).
    void setKoeffBallSize(int k);
    int koeffBallSize() const { return m_koeff; }

    // ---- Portable form ---------------------------------------------------------

    // Red, green, blue, alpha in single precision.
    static QVariantList colorToArray(const QColor& color);
    // PNG of the picture in Base64, lines of 64 characters, CR LF.
    static QString imageToString(const Image& picture);
    // The description with colours as arrays and pictures as text, the
    // miniature cut to a circle (inset for "1stWindow.xml"), written to a
    // temporary file beside the path and renamed onto it.
    static Status saveShaderDictionary(const QVariantMap& dictionary, const QString& path);

    // ---- State (tests, the editor) ---------------------------------------------

    QString path() const { return m_path; }
    const Image& picture() const { return m_picture; }
    const QVariantList& highlights() const { return m_highlights; }
    qint32 shapeNumber() const { return m_shape; }
    QColor ballColor() const { return m_ballColor; }

    // The colour archived under the key (non-keyed colour data); invalid
    // when it is missing or not a colour archive.
    static QColor colorFromDescription(const QVariantMap& description, const QString& key);

private:
    CIImage pictureBall();
    CIImage colourBall();
    void light(const QVariantMap& values);

    QString m_path;
    Image m_picture;
    double m_azimuth = 0, m_elevation = 0;
    double m_specShine = 0, m_specSpot = 0, m_specBorder = 0;
    double m_diffuseShine = 0, m_diffuseSpot = 0, m_diffuseBorder = 0;
    CIImage m_inputImage;
    std::shared_ptr<CIFilter> m_lighting;
    CustomShaderFilter* m_lightingFilter = nullptr;
    std::shared_ptr<CIFilter> m_circle;
    QVariantList m_highlights;
    CIImage m_ballImage;
    std::shared_ptr<CIFilter> m_miniatureMask;
    QColor m_ballColor, m_specColor, m_diffuseColor;
    double m_rotate = 0;
    qint32 m_shape = 0;
    int m_koeff = 4;
};
