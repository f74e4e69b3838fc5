#pragma once

#include <QObject>

// The glow of a 3D style: a halo the engine's glow compositor renders around
// the object, shown over the canvas with screen blending at its own opacity.
// It holds what the layer's export reads: whether the glow shows and its
// opacity.
class GX3GlowUnit3D : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showGlowEffect READ showGlowEffect WRITE setShowGlowEffect NOTIFY showGlowEffectChanged)
    Q_PROPERTY(float glowEffectOpacity READ glowEffectOpacity WRITE setGlowEffectOpacity NOTIFY
                   glowEffectOpacityChanged)

public:
    // Off, opacity 0.6.
    explicit GX3GlowUnit3D(QObject* parent = nullptr) : QObject(parent) {}

    bool showGlowEffect() const { return m_showGlowEffect; }
    // Stores and announces only when the value changes.
    void setShowGlowEffect(bool show)
    {
        if (show == m_showGlowEffect)
            return;
        m_showGlowEffect = show;
        emit showGlowEffectChanged();
    }

    float glowEffectOpacity() const { return m_glowEffectOpacity; }
    void setGlowEffectOpacity(float opacity)
    {
        if (opacity == m_glowEffectOpacity)
            return;
        m_glowEffectOpacity = opacity;
        emit glowEffectOpacityChanged();
    }

signals:
    void showGlowEffectChanged();
    void glowEffectOpacityChanged();

private:
    bool m_showGlowEffect = false;
    float m_glowEffectOpacity = 0.6f;
};
