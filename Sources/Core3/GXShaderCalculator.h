#pragma once

#include "Platform/CoreImage/CIImage.h"
#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/Image.h"

#include <QString>
#include <QStringList>

// The ball renderer of the shading materials, as far as the shading fill
// uses it: the material image of a shader file and the miniature stored in
// a description. Each material makes its own.
//
// A shader file is a picture (an image ball, shown as it is) or a shader
// description. Lit colour balls are drawn by the shading-materials
// renderer; until it is here, a description gives no image and its
// material falls back to the stored miniature.
//
// Shader file paths come from documents: a relative path is looked up in
// the container's data folder, the container's resources folder and the
// content library, in that order, each time confined to that folder; an
// absolute one must lie in one of them or in the custom-shaders folder.
class GXShaderCalculator
{
public:
    GXShaderCalculator() = default;

    // The file a shader path stands for, or why there is none.
    static Result<QString> resolveShaderFile(const QString& path);
    // Whether the file is a picture, by its name's extension.
    static bool isPictureFile(const QString& path);

    // The material image for the shape (0 the ball, others the cone);
    // empty when the file cannot be read (logged "error reading file") and
    // for colour balls. `isCustomImage`, when given, tells whether the file
    // was a picture.
    CIImage getImage(const QString& path, qint32 shape, bool* isCustomImage = nullptr);
    // The miniature stored in a description as picture data ("miniature");
    // null when there is none.
    Image getMiniImageForXmlFile(const QString& path);
};
