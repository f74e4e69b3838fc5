#include "Sources/Core3/GX3StyleUnit3D.h"

#include "Sources/Core3/GX3DataProvider3D.h"
#include "Sources/Core3/GX3Layer.h"

GX3StyleUnit3D::GX3StyleUnit3D(QObject* parent)
    : QObject(parent), m_materialUnit(std::make_shared<GX3MaterialUnit3D>())
{
}

GX3StyleUnit3D::~GX3StyleUnit3D() = default;

void GX3StyleUnit3D::assignLayer(GX3Layer* layer)
{
    m_layer = layer;
}

GX3Layer* GX3StyleUnit3D::layer() const
{
    return static_cast<GX3Layer*>(m_layer.data());
}

void GX3StyleUnit3D::assignDataProvider(std::shared_ptr<GX3DataProvider3D> provider)
{
    if (provider == m_dataProvider)
        return;
    m_dataProvider = std::move(provider);
    emit dataProviderChanged();
}

void GX3StyleUnit3D::setCacheValid(bool valid)
{
    if (m_cacheValid == valid)
        return;
    m_cacheValid = valid;
    emit cacheValidChanged(valid);
}

void GX3StyleUnit3D::setCacheInvalidate()
{
    setCacheValid(false);
    if (GX3Layer* owner = layer())
        owner->invalidateTouchBarPreviewImage();
}

void GX3StyleUnit3D::setIsGlow(bool glow)
{
    if (m_isGlow == glow)
        return;
    m_isGlow = glow;
    emit isGlowChanged();
    setCacheInvalidate();
}

QVariantMap GX3StyleUnit3D::serialize() const
{
    return {};
}

bool GX3StyleUnit3D::deserialize(const QVariantMap&, double)
{
    return true;
}
