/*
 * Checks how a 2D style's units are reached and edited from outside, how their changes affect the
 * style's cache flag, and how they are archived. Edits go through key paths that start at a layer,
 * or through a binding that writes to several layers at once and registers undo. The two small
 * QObject classes stand in for the control and the controller at either end of such a binding.
 * They are declared in a .cpp file, so its moc output has to be included at the end. The remaining
 * tests work on a style without a layer and compare what it archives with what another style reads
 * back.
 */
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"

#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/UndoManager.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A control with one observable value, as a text field or a slider has.
class ValueControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)

public:
    double value() const { return m_value; }
    // The signal is sent on every call, even when the value stays the same.
    void setValue(double value)
    {
        m_value = value;
        emit valueChanged();
    }

signals:
    void valueChanged();

private:
    double m_value = 0.0;
};

// The inspector's controller: the layers it edits.
class Selection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> selection READ selection NOTIFY selectionChanged)

public:
    // The objects are borrowed and not owned: the layers have to outlive the selection.
    explicit Selection(QList<QObject*> objects) : m_objects(std::move(objects)) {}
    QList<QObject*> selection() const { return m_objects; }

signals:
    void selectionChanged();

private:
    QList<QObject*> m_objects;
};

} // namespace

TEST(GX3StyleUnit2DTest, UnitParametersAreReachedByKeyPathFromTheLayer)
{
    const std::unique_ptr<GX3Layer> layer = core3test::rectangleLayer(QRectF(0, 0, 40, 20));
    GX3StyleUnit2D* style = layer->styleUnit2D();
    // Each path goes from the layer to its style, on to a unit and then to a property. The
    // trailing 0 in the last one picks the first stroke out of an indexed property.
    const QString paths[] = {QStringLiteral("styleUnit.glowUnit.blur"),
                             QStringLiteral("styleUnit.shadowUnit.offset"),
                             QStringLiteral("styleUnit.innerShadowUnit.width"),
                             QStringLiteral("styleUnit.gradientUnit.angle"),
                             QStringLiteral("styleUnit.strokeUnit.strokeWidth.0")};
    for (const QString& path : paths) {
        ASSERT_TRUE(KeyValue::setValueForKeyPath(layer.get(), path, 3.0)) << path.toStdString();
        EXPECT_DOUBLE_EQ(KeyValue::valueForKeyPath(layer.get(), path).value().toDouble(), 3.0) << path.toStdString();
    }
    // Reading back by the same path could agree with a write that went to the wrong place, so the
    // units' own getters are asked as well.
    EXPECT_DOUBLE_EQ(style->glowUnit()->blur(), 3.0);
    EXPECT_DOUBLE_EQ(style->strokeUnit()->widthStrokeForIndex(0), 3.0);
    ASSERT_TRUE(KeyValue::setValueForKeyPath(layer.get(), QStringLiteral("styleUnit.strokeUnit.strokeColor.0"),
                                             QColor(Qt::red)));
    EXPECT_EQ(style->strokeUnit()->strokeColorForIndex(0), QColor(Qt::red));
}

TEST(GX3StyleUnit2DTest, OneBindingWriteOverTwoLayersIsOneUndoStep)
{
    const std::unique_ptr<GX3Layer> first = core3test::rectangleLayer(QRectF(0, 0, 40, 20));
    const std::unique_ptr<GX3Layer> second = core3test::rectangleLayer(QRectF(0, 0, 60, 30));
    // The second layer gets a width of its own, so undo has to bring back a value per layer and
    // not one common value.
    second->styleUnit2D()->strokeUnit()->setWidthStroke(2.0, 0);
    // Taken after the width was set, so the second entry is 2.0.
    const double before[] = {first->styleUnit2D()->strokeUnit()->widthStrokeForIndex(0),
                             second->styleUnit2D()->strokeUnit()->widthStrokeForIndex(0)};
    // The declarations build on each other: the binding is destroyed first and the layers last, so
    // none of the raw pointers handed over here outlives its object.
    Selection selection({first.get(), second.get()});
    UndoManager undo;
    ValueControl control;
    Binding::Options options;
    options.undoManager = &undo;
    options.registersUndo = true;
    options.actionName = QStringLiteral("Stroke Width");
    // The path passes through the list: what follows "selection" is applied to each layer in it,
    // so one write reaches both stroke widths.
    Binding binding(&control, "value", &selection, QStringLiteral("selection.styleUnit.strokeUnit.strokeWidth.0"),
                    options);

    ASSERT_TRUE(binding.setValue(5.0));
    EXPECT_DOUBLE_EQ(first->styleUnit2D()->strokeUnit()->widthStrokeForIndex(0), 5.0);
    EXPECT_DOUBLE_EQ(second->styleUnit2D()->strokeUnit()->widthStrokeForIndex(0), 5.0);

    // A single undo must restore both layers and leave nothing more to undo. Had each layer
    // registered a step of its own, one of them would still be waiting.
    undo.undo();
    EXPECT_DOUBLE_EQ(first->styleUnit2D()->strokeUnit()->widthStrokeForIndex(0), before[0]);
    EXPECT_DOUBLE_EQ(second->styleUnit2D()->strokeUnit()->widthStrokeForIndex(0), before[1]);
    EXPECT_FALSE(undo.canUndo());
}

TEST(GX3StyleUnit2DTest, FillAndStrokeChangesInvalidateTheStyle)
{
    GX3StyleUnit2D style;
    // The flag is raised again before every edit; otherwise the later checks would only see what
    // the first edit left behind.
    style.setCacheValid(true);
    style.gradientUnit()->setAngle(30.0);
    EXPECT_FALSE(style.cacheValid());
    style.setCacheValid(true);
    style.strokeUnit()->setWidthStroke(4.0, 0);
    EXPECT_FALSE(style.cacheValid());
    // The canvas layer follows the glow itself.
    style.setCacheValid(true);
    // The flag must stay up here, unlike after the gradient and stroke edits: a glow colour does
    // not make the style's own cache stale.
    style.glowUnit()->setColor(Qt::blue);
    EXPECT_TRUE(style.cacheValid());
}

TEST(GX3StyleUnit2DTest, ArchiveCarriesEveryUnit)
{
    GX3StyleUnit2D style;
    style.gradientUnit()->setType(GX3GradientUnit::Radial);
    style.strokeUnit()->setIsStroke(true);
    style.strokeUnit()->setWidthStroke(6.0, 0);
    style.shadowUnit()->setIsShadow(true);
    style.shadowUnit()->setBlur(7.0);
    style.innerShadowUnit()->setIsInnerShadow(true);
    style.glowUnit()->setIsGlow(true);
    style.glowUnit()->setWidth(11.0);
    // The archive is kept as a value, so it can serve both as input for the second style and as
    // the expected result when that style is archived again.
    const QVariantMap archive = style.serialize();
    for (const char* key : {"gradient unit", "stroke unit", "shadow unit", "inner shadow unit", "glow unit"})
        EXPECT_TRUE(archive.value(QString::fromLatin1(key)).canConvert<QVariantMap>()) << key;

    GX3StyleUnit2D read;
    ASSERT_TRUE(read.deserialize(archive, 1094));
    EXPECT_EQ(read.gradientUnit()->type(), GX3GradientUnit::Radial);
    EXPECT_TRUE(read.strokeUnit()->isStroke());
    EXPECT_EQ(read.strokeUnit()->widthStrokeForIndex(0), 6.0);
    EXPECT_TRUE(read.isShadow());
    EXPECT_EQ(read.shadowUnit()->blur(), 7.0);
    EXPECT_TRUE(read.innerShadowUnit()->isInnerShadow());
    EXPECT_TRUE(read.isGlow());
    EXPECT_EQ(read.glowUnit()->width(), 11.0);
    EXPECT_EQ(read.serialize(), archive);

    // A whole unit restored through its properties, as undo does.
    GX3StyleUnit2D other;
    // The unit's properties travel as one value from one style to the other, and equal archives
    // show that nothing was lost on the way.
    ASSERT_TRUE(KeyValue::setValueForKeyPath(&other, QStringLiteral("strokeUnit.properties"),
                                             KeyValue::valueForKeyPath(&style, QStringLiteral("strokeUnit.properties"))
                                                 .value()));
    EXPECT_EQ(other.strokeUnit()->serialize(), style.strokeUnit()->serialize());

    // Old archives: the drop shadow under flat keys of the style.
    GX3StyleUnit2D old;
    // Neither key sits inside a unit's dictionary; at build 600 both must still find their way
    // into the shadow unit.
    ASSERT_TRUE(old.deserialize({{QStringLiteral("shadow blur"), 3.0}, {QStringLiteral("shadow is shadow"), true}}, 600));
    EXPECT_TRUE(old.isShadow());
    EXPECT_EQ(old.shadowUnit()->blur(), 3.0);
    // A unit entry that is no dictionary is refused.
    EXPECT_FALSE(old.deserialize({{QStringLiteral("glow unit"), 3}}, 1094));
}

#include "GX3StyleUnit2DTest.moc"
