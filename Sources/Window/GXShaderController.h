#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class GXCircularSlider;
class GXSlider;
class QComboBox;
class QListWidget;
class GXStyleController;
class QWidget;

// The shading-fill page of the style inspector: the ball browser (a
// category pop-up and a grid of the balls' stored miniatures), the ball
// shape pop-up and the shading depth of the selected layers. Choosing a
// ball gives the selected layers that ball, the chosen shape and the
// shading fill, as one undo step.
class GXShaderController : public QObject
{
    Q_OBJECT
public:
    static constexpr double kMinimumDepth = 0.0;
    static constexpr double kMaximumDepth = 100.0;

    explicit GXShaderController(GXStyleController* styleController);
    ~GXShaderController() override;

    static inline const QString environmentCategory = QStringLiteral("3DEnvironment");
    static inline const QString customCategory = QStringLiteral("Custom");

    QWidget* view() const { return m_view; }
    GXSlider* depthSlider() const { return m_depthSlider; }
    QComboBox* categoryPopUp() const { return m_categoryPopUp; }
    QListWidget* ballGrid() const { return m_grid; }
    // Tags 0 "Ball", 1 "Hill", 2 "Cos".
    QComboBox* shapePopUp() const { return m_shapePopUp; }
    // The ball's rotation (bound by the inspector to the shading unit's
    // "rotate"); enabled while the fill is shading.
    GXCircularSlider* rotateSlider() const { return m_rotateSlider; }

    // The categories in pop-up order: the library's shader folders, the
    // environment pictures, the user's custom folder.
    QStringList categoryNames() const;
    QString activeCategory() const { return m_activeCategory; }
    // Shows the category's balls (file names, hidden ones left out).
    void changeCategoryWithName(const QString& name);
    const QStringList& items() const { return m_items; }
    // The layer reference of a ball of the shown category:
    // Shaders/<category>/<file>, Textures/3DEnvironment/<file> or
    // Shaders/Custom/<file>.
    QString referenceForItem(int row) const;
    // Choosing the ball at the row (the grid's action).
    void chooseBall(int row);

    // Shows the current layer's shading.
    void updateControls(bool force);
    // The depth slider's action: the selected layers take the depth and
    // the shading fill, as one undo step.
    void depthControls();

private:
    void loadItems(bool force);
    void selectLayersBall();
    void updateShapePopUp();

    GXStyleController* m_styleController;
    QComboBox* m_categoryPopUp = nullptr;
    QListWidget* m_grid = nullptr;
    QComboBox* m_shapePopUp = nullptr;
    GXCircularSlider* m_rotateSlider = nullptr;
    QStringList m_items;
    QString m_activeCategory;
    QPointer<QWidget> m_view;
    GXSlider* m_depthSlider = nullptr;
};
