#pragma once

#include <QObject>

// The lights of one 3D style, owned by its material unit. A content change of
// a 3D layer invalidates it, so the lights are placed again for the new
// object. It holds that cache flag.
class GX3LightingUnit3D : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool cacheValid READ cacheValid WRITE setCacheValid NOTIFY cacheValidChanged)

public:
    explicit GX3LightingUnit3D(QObject* parent = nullptr) : QObject(parent) {}

    bool cacheValid() const { return m_cacheValid; }
    // Emits cacheValidChanged only when the value changes.
    void setCacheValid(bool valid)
    {
        if (m_cacheValid == valid)
            return;
        m_cacheValid = valid;
        emit cacheValidChanged(valid);
    }
    void setCacheInvalidate() { setCacheValid(false); }

signals:
    void cacheValidChanged(bool cacheValid);

private:
    bool m_cacheValid = false;
};
