#pragma once

#include <QMetaType>
#include <QObject>

// A mutable x, y, z value: light positions of the 3D lighting, the spherical
// light locator, animation samples. Archived with the keyed archiver under
// the class name "GXPosition" (keys "x", "y", "z", doubles; a missing key
// reads as 0).
//
// Equal when the three components are numerically equal; a NaN component is
// never equal. There is no hash: do not use positions as keys of hashed
// collections.
class GXPosition
{
    Q_GADGET
    Q_PROPERTY(double x READ x WRITE setX)
    Q_PROPERTY(double y READ y WRITE setY)
    Q_PROPERTY(double z READ z WRITE setZ)

public:
    GXPosition() = default;
    GXPosition(double x, double y, double z = 0) { setXYZ(x, y, z); }

    static GXPosition positionWithXYZ(double x, double y, double z) { return {x, y, z}; }
    static GXPosition positionWithXY(double x, double y) { return {x, y, 0}; }
    static GXPosition zeroPosition() { return {}; }

    double x() const { return m_x; }
    double y() const { return m_y; }
    double z() const { return m_z; }
    void setX(double x) { m_x = x; }
    void setY(double y) { m_y = y; }
    void setZ(double z) { m_z = z; }
    void setXYZ(double x, double y, double z)
    {
        setX(x);
        setY(y);
        setZ(z);
    }
    // Leaves z.
    void setXY(double x, double y)
    {
        setX(x);
        setY(y);
    }

    friend bool operator==(const GXPosition& a, const GXPosition& b)
    {
        return a.m_x == b.m_x && a.m_y == b.m_y && a.m_z == b.m_z;
    }

    // Registers the keyed-archive coder of "GXPosition". Also done at
    // program load when this class's code is linked in; registerFoundationArchiveCoders()
    // makes sure of it. Calling it again is harmless.
    static void registerArchiveCoder();

private:
    double m_x = 0;
    double m_y = 0;
    double m_z = 0;
};

Q_DECLARE_METATYPE(GXPosition)
