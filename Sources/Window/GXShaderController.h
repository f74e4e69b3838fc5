#pragma once

#include <QObject>
#include <QPointer>

class GXSlider;
class GXStyleController;
class QWidget;

// The shading-fill page of the style inspector: the shading depth of the
// selected layers. The ball-material browser joins it with the shading
// materials; until then the page edits the depth of the current material.
class GXShaderController : public QObject
{
    Q_OBJECT
public:
    static constexpr double kMinimumDepth = 0.0;
    static constexpr double kMaximumDepth = 100.0;

    explicit GXShaderController(GXStyleController* styleController);
    ~GXShaderController() override;

    QWidget* view() const { return m_view; }
    GXSlider* depthSlider() const { return m_depthSlider; }

    // Shows the current layer's shading.
    void updateControls(bool force);
    // The depth slider's action: the selected layers take the depth and
    // the shading fill, as one undo step.
    void depthControls();

private:
    GXStyleController* m_styleController;
    QPointer<QWidget> m_view;
    GXSlider* m_depthSlider = nullptr;
};
