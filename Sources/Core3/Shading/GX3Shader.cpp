/*
 * Turns a shader file path and a shape into a material image and keeps that image until something
 * marks it stale. The setters below store their value and call setCacheInvalidate(), which only
 * lowers a flag and signals. Rendering waits for the next shaderImage() call, where updateCache()
 * raises the flag and signals again.
 */
#include "Sources/Core3/Shading/GX3Shader.h"

#include "Platform/CoreImage/CIImageAdditions.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Foundation/ImageAdditions.h"

GX3Shader::GX3Shader(QObject* parent) : QObject(parent) {}

GX3Shader::~GX3Shader() = default;

std::unique_ptr<GX3Shader> GX3Shader::shaderWithPath(const QString& path)
{
    auto shader = std::make_unique<GX3Shader>();
    shader->setPath(path);
    return shader;
}

CIImage GX3Shader::testShadingImage()
{
    // The static keeps the first result for good, so an empty image from a missing picture is not
    // looked up again.
    static const CIImage fallback = [] {
        Image picture = GXWorkspace::loadImageByName(QStringLiteral("space_texture"));
        return picture.isNull() ? CIImage() : renderedImage(ImageAdditions::ciImage(picture));
    }();
    return fallback;
}

QVariantMap GX3Shader::specularWithAzimuth(double azimuth, double elevation, const QColor& color, double shine,
                                           double spot, double border)
{
    return {{QStringLiteral("azimuth"), azimuth}, {QStringLiteral("elevation"), elevation},
            {QStringLiteral("color"), color},     {QStringLiteral("shine"), shine},
            {QStringLiteral("spot"), spot},       {QStringLiteral("border"), border}};
}

void GX3Shader::setCustomImage(const CIImage& image)
{
    m_customImage = image;
    setCacheInvalidate();
}

void GX3Shader::setSpecular(const QVariantMap& specular, qsizetype index)
{
    if (index < 0 || index >= m_speculars.size())
        return;
    m_speculars[index] = specular;
    setCacheInvalidate();
}

void GX3Shader::addSpecular(const QVariantMap& specular)
{
    m_speculars.append(specular);
    setCacheInvalidate();
}

void GX3Shader::insertSpecular(const QVariantMap& specular, qsizetype index)
{
    // An index out of range is moved to the nearer end rather than ignored: with two entries, 9
    // appends and -1 puts the entry first.
    m_speculars.insert(std::clamp<qsizetype>(index, 0, m_speculars.size()), specular);
    setCacheInvalidate();
}

void GX3Shader::removeSpecularAtIndex(qsizetype index)
{
    if (index < 0 || index >= m_speculars.size())
        return;
    m_speculars.removeAt(index);
    setCacheInvalidate();
}

void GX3Shader::setCacheInvalidate()
{
    // Signals even when the image is already stale, so listeners must bear repeated false values.
    m_cacheValid = false;
    emit cacheValidChanged(false);
}

CIImage GX3Shader::shaderImage()
{
    if (!m_cacheValid)
        updateCache();
    return m_cache;
}

void GX3Shader::updateCache()
{
    m_cache = CIImage();
    const CIImage rendered = m_calculator.getImage(m_path, m_shaderShape, nullptr);
    if (!rendered.isEmpty()) {
        m_cache = renderedImage(rendered);
    } else if (Image miniature = m_calculator.getMiniImageForXmlFile(m_path); !miniature.isNull()) {
        m_cache = renderedImage(ImageAdditions::ciImage(miniature));
    }
    // Set even when both sources gave nothing: the empty image then counts as current, and the
    // file is not tried again until the next invalidation.
    m_cacheValid = true;
    emit cacheValidChanged(true);
}
