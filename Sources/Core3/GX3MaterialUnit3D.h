#pragma once

#include "Sources/Core3/GX3LightingUnit3D.h"

#include <QObject>
#include <QString>

#include <memory>

// The surface of a 3D layer: the lighting unit the layer's change chain
// reaches, and the name of the material template.
class GX3MaterialUnit3D : public QObject
{
    Q_OBJECT
    Q_PROPERTY(GX3LightingUnit3D* lightingUnit READ lightingUnit CONSTANT)
    Q_PROPERTY(QString materialTemplate READ materialTemplate WRITE setMaterialTemplate NOTIFY materialTemplateChanged)

public:
    explicit GX3MaterialUnit3D(QObject* parent = nullptr)
        : QObject(parent), m_lightingUnit(std::make_shared<GX3LightingUnit3D>())
    {
    }

    GX3LightingUnit3D* lightingUnit() const { return m_lightingUnit.get(); }

    // The material the surface starts from, "folder/name" in the material
    // library ("Simple/Simple_02"); empty for none. Stored only: nothing
    // reads it to set up a material.
    QString materialTemplate() const { return m_materialTemplate; }
    void setMaterialTemplate(const QString& name)
    {
        if (name == m_materialTemplate)
            return;
        m_materialTemplate = name;
        emit materialTemplateChanged();
    }

signals:
    void materialTemplateChanged();

private:
    std::shared_ptr<GX3LightingUnit3D> m_lightingUnit;
    QString m_materialTemplate;
};
