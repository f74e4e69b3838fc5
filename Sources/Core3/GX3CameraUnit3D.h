#pragma once

#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <QObject>

// The camera of one 3D style: where it stands and where it looks (the
// position and orientation that the layer's view rotation reads and writes),
// and the aspect ratio of the view last rendered, which picking needs.
class GX3CameraUnit3D : public QObject
{
    Q_OBJECT

public:
    explicit GX3CameraUnit3D(QObject* parent = nullptr) : QObject(parent) {}

    Ogre::Vector3 position() const { return m_position; }
    void setPosition(const Ogre::Vector3& position)
    {
        m_position = position;
        emit positionChanged();
    }
    Ogre::Quaternion orientation() const { return m_orientation; }
    void setOrientation(const Ogre::Quaternion& orientation)
    {
        m_orientation = orientation;
        emit orientationChanged();
    }

    // Width / height of the projection; a render sets it to its view's.
    double aspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(double ratio) { m_aspectRatio = ratio; }

signals:
    void positionChanged();
    void orientationChanged();

private:
    Ogre::Vector3 m_position = Ogre::Vector3::ZERO;
    Ogre::Quaternion m_orientation = Ogre::Quaternion::IDENTITY;
    double m_aspectRatio = 1.037;
};
