// The 2D style as a container: its units and their replacement, its cache
// flag, and its archive with the gates and flat keys of older documents.
#include "Sources/Core3/Style2D/GX3StyleUnit2D.h"

#include "Platform/Foundation/KeyValue.h"
#include "Sources/Core3/Layer/GX3Layer.h"
#include "Sources/Core3/Style3D/GX3GlowUnit3D.h"
#include "Sources/Environment/GXWorkspaceFixture.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <functional>

namespace {

// How often the style announced its cache flag.
struct Notices
{
    // The connection uses the member context as its receiver, so it ends together with this object
    // and the lambda never touches a count that is gone. The signal's argument is ignored:
    // announcements are counted, whether or not the flag changed.
    explicit Notices(GX3StyleUnit2D& style)
    {
        QObject::connect(&style, &GX3StyleUnit2D::cacheValidChanged, &context, [this](bool) { ++count; });
    }
    QObject context;
    int count = 0;
};

// One name per unit, so that a test can walk over all nine and name the one that differs.
const QString allUnits[] = {GX3GradientUnit::unitName, GX3TextureUnit::unitName,  GX3ShaderUnit::unitName,
                            GX3StrokeUnit::unitName,   GX3ShadowUnit::unitName,   GX3InnerShadowUnit::unitName,
                            GX3GlowUnit::unitName,     GX3MaskUnit::unitName,     GX3PictureSprayUnit::unitName};

class GX3StyleUnit2DContainerTest : public GXWorkspaceFixture
{
protected:
    // An assertion that fails here also keeps the test body from running, so the tests can take
    // the picture as written.
    void SetUp() override
    {
        GXWorkspaceFixture::SetUp();
        const QString file = GXWorkspace::texturesFolder() + QStringLiteral("/Marked/plank.png");
        // QImage::save makes no folders, so the one for the picture has to exist before it.
        QDir().mkpath(QFileInfo(file).absolutePath());
        // The size and the one flat colour come back as expected values in GatesAndOldForms, where
        // the marked texture must report 8 x 8 and this colour as its key colour. Change them in
        // both places.
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(QColor(20, 160, 40));
        ASSERT_TRUE(picture.save(file, "PNG"));
    }
};

} // namespace

TEST_F(GX3StyleUnit2DContainerTest, ArchiveAt1094RestoresFillColourisingAndAllNineUnits)
{
    GX3StyleUnit2D style;
    // These are the defaults of a new style. The values set further down differ from them, so a
    // field that the archive dropped would show up as its default after reading.
    EXPECT_TRUE(style.isFill());
    EXPECT_EQ(style.fillType(), 0);
    EXPECT_FALSE(style.colorizeWithSolidColor());
    EXPECT_EQ(style.colorizeColor(), QColor::fromRgbF(0, 0, 1, 1));

    // One archived change in every unit; the four switches on.
    const struct
    {
        QString unit;
        const char* key;
        QVariant value;
    } edits[] = {
        {GX3GradientUnit::unitName, "angle", 30.0},     {GX3TextureUnit::unitName, "textureAngle", 45.0},
        {GX3ShaderUnit::unitName, "scaleFactor", 2.0}, {GX3StrokeUnit::unitName, "isStroke", true},
        {GX3ShadowUnit::unitName, "isShadow", true},    {GX3InnerShadowUnit::unitName, "isInnerShadow", true},
        {GX3GlowUnit::unitName, "isGlow", true},        {GX3MaskUnit::unitName, "isMask", true},
        {GX3PictureSprayUnit::unitName, "cellSize", 0.3},
    };
    // An untouched style is the yardstick: an edit that happened to equal the default would leave
    // the unit's archive unchanged, and the round trip below would then prove nothing for that
    // unit.
    const GX3StyleUnit2D pristine;
    for (const auto& edit : edits) {
        // The edit goes through the property name and not a setter, so one loop serves nine
        // classes. A misspelt key stops the test here.
        ASSERT_TRUE(KeyValue::setValueForKey(style.unitNamed(edit.unit).get(), QString::fromLatin1(edit.key), edit.value));
        ASSERT_NE(style.unitNamed(edit.unit)->serialize(), pristine.unitNamed(edit.unit)->serialize())
            << edit.unit.toStdString() << " archives the change";
    }
    style.setIsFill(false);
    style.setFillType(GX3StyleUnit2D::FillGradient);
    style.setColorizeWithSolidColor(true);
    style.setColorizeColor(QColor(200, 100, 50));

    GX3StyleUnit2D read;
    // The second argument is the build the archive is read as. It decides which conversions for
    // older documents apply, as GatesAndOldForms shows with 700 and 776.
    ASSERT_TRUE(read.deserialize(style.serialize(), 1094));
    EXPECT_FALSE(read.isFill());
    EXPECT_EQ(read.fillType(), GX3StyleUnit2D::FillGradient);
    EXPECT_TRUE(read.colorizeWithSolidColor());
    EXPECT_EQ(read.colorizeColor().rgba(), QColor(200, 100, 50).rgba());
    // Comparing unit by unit first lets a failure name its unit; the comparison of the whole
    // archives further down covers the style's own entries as well.
    for (const QString& unit : allUnits)
        EXPECT_EQ(read.unitNamed(unit)->serialize(), style.unitNamed(unit)->serialize()) << unit.toStdString();
    // Availability is more than the switch: a style read from a flat shadow switch alone has its
    // shadow on but not available. Here the archive brought the units themselves.
    EXPECT_TRUE(read.isShadowAvailable());
    EXPECT_TRUE(read.isGlowAvailable());
    EXPECT_TRUE(read.isInnerShadowAvailable());
    EXPECT_TRUE(read.isMaskAvailable());
    EXPECT_EQ(read.serialize(), style.serialize());
    // This way in takes no build number. It yields null when the dictionary cannot be read, as
    // with the number 3 in place of the glow unit's dictionary.
    const std::unique_ptr<GX3StyleUnit2D> made = GX3StyleUnit2D::withDictionary(style.serialize());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->serialize(), style.serialize());
    EXPECT_FALSE(GX3StyleUnit2D::withDictionary({{"glow unit", 3}}));

    // What copy-and-apply and the samples take.
    QStringList essential;
    // Each copy must be another object than the style's own unit, which the pointer comparison
    // checks, yet archive the same.
    for (const std::shared_ptr<GX3Unit>& copy : style.copyEssentialUnits()) {
        essential.append(copy->name());
        EXPECT_NE(copy, style.unitNamed(copy->name()));
        EXPECT_EQ(copy->serialize(), style.unitNamed(copy->name())->serialize());
    }
    // Seven of the nine units are copied, without the stroke and the picture spray. The list
    // comparison also fixes their order.
    EXPECT_EQ(essential, (QStringList{GX3GradientUnit::unitName, GX3TextureUnit::unitName, GX3ShaderUnit::unitName,
                                      GX3ShadowUnit::unitName, GX3InnerShadowUnit::unitName, GX3GlowUnit::unitName,
                                      GX3MaskUnit::unitName}));
    // The index is the fill type: 0 and 3 both sample the gradient unit, 1 the texture unit and 2
    // the shader unit.
    const QString sampled[] = {GX3GradientUnit::unitName, GX3TextureUnit::unitName, GX3ShaderUnit::unitName,
                               GX3GradientUnit::unitName};
    for (qint32 type = 0; type < 4; ++type) {
        style.setFillType(type);
        EXPECT_EQ(style.sampleEffectDictionary(), style.unitNamed(sampled[type])->serialize()) << type;
    }
    // A picture spray has no sample, so the dictionary is empty and not that of the spray unit.
    style.setFillType(GX3StyleUnit2D::FillPictureSpray);
    EXPECT_TRUE(style.sampleEffectDictionary().isEmpty());

    // The same through properties, as undo and style copy-and-apply use it,
    // which ends with one notice.
    GX3StyleUnit2D applied;
    // The flag is raised first, since otherwise finding it down afterwards would say nothing. The
    // counter is connected only after this call, which would itself be counted.
    applied.setCacheValid(true);
    Notices notices(applied);
    ASSERT_TRUE(KeyValue::setValueForKey(&applied, QStringLiteral("properties"), style.properties()));
    EXPECT_EQ(applied.serialize(), style.serialize());
    EXPECT_FALSE(applied.cacheValid());
    EXPECT_GT(notices.count, 0);
}

TEST_F(GX3StyleUnit2DContainerTest, GatesAndOldForms)
{
    // The cases capture these locals by reference, so they have to be declared before the table
    // and outlive the loop that runs it.
    const QVariantMap maskOn{{GX3MaskUnit::key_isMask, true}};
    // The marker stands for the textures folder. Reading removes it and leaves the name relative
    // to that folder, "Marked/plank.png".
    const QString marked = QStringLiteral("@TEXTURES@/Marked/plank.png");
    const std::unique_ptr<GX3Layer> pasted = core3test::rectangleLayer(QRectF(0, 0, 40, 20));
    // The tag is what makes this layer's style refuse the shading fill in the two cases about a
    // pasted picture.
    pasted->setTag(GX3Layer::kTagConvertedPictureLayer);
    // Every case gets a new style, changes it in act and is judged by holds. The two cases about
    // the pasted picture ignore that style and share one layer, so their order counts: the refusal
    // expects fill type 0, which the texture case then changes.
    const struct Case
    {
        const char* what;
        std::function<void(GX3StyleUnit2D&)> act;
        std::function<bool(GX3StyleUnit2D&)> holds;
    } cases[] = {
        {"700 with a shading fill leaves the mask alone",
         [&](GX3StyleUnit2D& s) { s.deserialize({{"filling type", 2}, {"mask unit", maskOn}}, 700); },
         [](GX3StyleUnit2D& s) { return !s.maskUnit()->isMask() && !s.isMaskAvailable(); }},
        {"776 with a shading fill reads the mask",
         [&](GX3StyleUnit2D& s) { s.deserialize({{"filling type", 2}, {"mask unit", maskOn}}, 776); },
         [](GX3StyleUnit2D& s) { return s.maskUnit()->isMask() && s.isMaskAvailable(); }},
        {"the flat fill colour",
         [](GX3StyleUnit2D& s) {
             // The colour stands directly in the style's dictionary, without a gradient unit
             // around it, and must arrive in the gradient unit. Comparing rgba() looks at 8 bits
             // per channel, so finer rounding in the archive does not matter.
             s.deserialize({{"fill color", ColorAdditions::archiveWithColor(QColor(10, 20, 30))}}, 1094);
         },
         [](GX3StyleUnit2D& s) { return s.gradientUnit()->color().rgba() == QColor(10, 20, 30).rgba(); }},
        {"a marked texture gives its name and its own colour",
         [&](GX3StyleUnit2D& s) { s.deserialize({{"texture dataRef", marked}}, 1094); },
         [](GX3StyleUnit2D& s) {
             // The size shows that the file was really loaded and not just named. The archive
             // holds no key colour, so the unit has to take it from the picture.
             return s.textureUnit()->dataRef() == QStringLiteral("Marked/plank.png")
                 && s.textureUnit()->texture().size() == QSizeF(8, 8)
                 && s.textureUnit()->keyColor().rgb() == QColor(20, 160, 40).rgb();
         }},
        {"the flat shadow switch without a shadow unit",
         [](GX3StyleUnit2D& s) { s.deserialize({{"shadow is shadow", true}}, 1094); },
         [](GX3StyleUnit2D& s) { return s.isShadow() && !s.isShadowAvailable(); }},
        {"the shadow unit's own switch wins over the flat one",
         [](GX3StyleUnit2D& s) {
             // The two entries contradict each other on purpose: flat true, nested false, and the
             // result must be false.
             s.deserialize({{"shadow is shadow", true}, {"shadow unit", QVariantMap{{"shadow is shadow", false}}}},
                           1094);
         },
         [](GX3StyleUnit2D& s) { return !s.isShadow(); }},
        {"the oldest format reads as 162",
         [](GX3StyleUnit2D& s) {
             // No build is passed here. Two effects of an early build are expected together: with
             // fill type 2 the mask stays off, and the absolute path shrinks to its file name.
             s.loadDataVersion2({{"filling type", 2},
                                 {"mask unit", QVariantMap{{GX3MaskUnit::key_isMask, true}}},
                                 {"texture unit", QVariantMap{{"texture dataRef", "/Users/me/Textures/plank.png"}}}});
         },
         [](GX3StyleUnit2D& s) { return !s.maskUnit()->isMask() && s.textureUnit()->dataRef() == "plank.png"; }},
        {"a pasted picture refuses the shading fill",
         [&](GX3StyleUnit2D&) {
             // With the flag raised beforehand, the check shows that a refused fill type leaves
             // both the type and the cache alone.
             pasted->styleUnit2D()->setCacheValid(true);
             pasted->styleUnit2D()->setFillType(GX3StyleUnit2D::FillShading);
         },
         [&](GX3StyleUnit2D&) { return pasted->styleUnit2D()->fillType() == 0 && pasted->styleUnit2D()->cacheValid(); }},
        {"a pasted picture takes the texture fill",
         [&](GX3StyleUnit2D&) { pasted->styleUnit2D()->setFillType(GX3StyleUnit2D::FillTexture); },
         [&](GX3StyleUnit2D&) { return pasted->styleUnit2D()->fillType() == GX3StyleUnit2D::FillTexture; }},
        {"the colour fill is fill type 1",
         [](GX3StyleUnit2D& s) { s.setFillType(GX3StyleUnit2D::FillTexture); },
         [](GX3StyleUnit2D& s) { return s.isColorFill() && s.isTextureFill(); }},
        {"fill type 0 is no colour fill", [](GX3StyleUnit2D&) {}, [](GX3StyleUnit2D& s) { return !s.isColorFill(); }},
    };
    for (const Case& c : cases) {
        GX3StyleUnit2D style;
        c.act(style);
        EXPECT_TRUE(c.holds(style)) << c.what;
    }
}

TEST_F(GX3StyleUnit2DContainerTest, AReplacedMaskUnitNoLongerInvalidatesTheStyle)
{
    GX3StyleUnit2D style;
    // This reference keeps the old mask unit alive after the style lets go of it; it is still
    // needed for the edit below.
    const std::shared_ptr<GX3Unit> former = style.unitNamed(GX3MaskUnit::unitName);
    auto replacement = std::make_shared<GX3MaskUnit>();
    style.setMaskUnit(replacement);
    EXPECT_EQ(style.maskUnit(), replacement.get());
    EXPECT_EQ(style.shaderUnit()->maskUnit(), replacement.get()) << "the shading fill relieves with the new mask";

    // The old unit has to be edited before the new one: once the replacement has lowered the flag,
    // an edit of the former unit could no longer be seen to leave it up.
    style.setCacheValid(true);
    qobject_cast<GX3MaskUnit*>(former.get())->setIsMask(true);
    EXPECT_TRUE(style.cacheValid());
    replacement->setIsMask(true);
    EXPECT_FALSE(style.cacheValid());

    // A unit of another class, or none, has no place.
    EXPECT_FALSE(style.setUnit(std::make_shared<GX3GlowUnit3D>()));
    EXPECT_FALSE(style.setUnit(nullptr));
    // A null mask is ignored, so the style is never without one and the earlier replacement stays.
    style.setMaskUnit(nullptr);
    EXPECT_EQ(style.maskUnit(), replacement.get());
}

TEST_F(GX3StyleUnit2DContainerTest, SetCacheValidNotifiesOnEveryCall)
{
    GX3StyleUnit2D style;
    Notices notices(style);
    // Two calls with the same value must give two notices, so the setter may not return early when
    // nothing changes.
    style.setCacheValid(false);
    style.setCacheValid(false);
    EXPECT_EQ(notices.count, 2);
    // Two edits of a unit while nobody sets the flag back: two notices.
    notices.count = 0;
    // The two angles differ, so both are real changes. The first already lowers the flag, and the
    // second must still be announced.
    style.gradientUnit()->setAngle(10.0);
    style.gradientUnit()->setAngle(20.0);
    EXPECT_EQ(notices.count, 2);
}
