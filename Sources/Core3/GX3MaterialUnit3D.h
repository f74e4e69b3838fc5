#pragma once

#include "Sources/Core3/GX3LightingUnit3D.h"

#include <QObject>

#include <memory>

// The surface of a 3D layer; owns the layer's lighting unit.
//
// Interface the material work fills in later: material template, texture,
// environment, normal and reflection maps, colours, glossiness, the engine
// material set-up and the archive. What is here is the lighting unit the
// layer's change chain reaches.
class GX3MaterialUnit3D : public QObject
{
    Q_OBJECT
    Q_PROPERTY(GX3LightingUnit3D* lightingUnit READ lightingUnit CONSTANT)

public:
    explicit GX3MaterialUnit3D(QObject* parent = nullptr)
        : QObject(parent), m_lightingUnit(std::make_shared<GX3LightingUnit3D>())
    {
    }

    GX3LightingUnit3D* lightingUnit() const { return m_lightingUnit.get(); }

private:
    std::shared_ptr<GX3LightingUnit3D> m_lightingUnit;
};
