// The archive of the 2D data provider: its transform unit and post-effect
// list written and read back, archives of older builds converted, stored
// compositions kept byte for byte, and hostile archives refused.
#include "Sources/Core3/Layer/GX3DataProvider2D.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/Foundation/PropertyList.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"
#include "Tests/Support/TestPaths.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using P = GX3DataProvider2D;

// An unreadable fixture is recorded as a failure and yields an empty map, so the test goes on. The
// name is appended to the folder path as it is.
QVariantMap fixture(const QString& name)
{
    const Result<QVariant> read =
        PropertyList::readFile(TestPaths::testData(QStringLiteral("Core3/ProviderArchive/")) + name);
    EXPECT_TRUE(read) << read.error().toStdString();
    return read ? read->toMap() : QVariantMap();
}

// Through the bytes of a document, as saving and opening would.
QVariantMap throughPropertyList(const QVariantMap& dict)
{
    const Result<QByteArray> bytes = PropertyList::writeXml(dict);
    EXPECT_TRUE(bytes) << bytes.error().toStdString();
    // When writing failed there are no bytes to read, so a failed result takes their place. The
    // second check then fails as well and the caller gets an empty map.
    const Result<QVariant> read = bytes ? PropertyList::read(*bytes) : Result<QVariant>::failure(QString());
    EXPECT_TRUE(read) << read.error().toStdString();
    return read ? read->toMap() : QVariantMap();
}

// Keeps the list's order, so comparing two results checks both which effects are there and where
// they stand. An entry without an identifier would show as an empty string.
QStringList identifiers(const GX3DataProvider2D& provider)
{
    QStringList ids;
    for (const QVariant& entry : provider.postEffects())
        ids << entry.toMap().value(P::key_postEffectId).toString();
    return ids;
}

// An unknown identifier and an effect stored without parameters both give an empty map. A test
// that expects a key to be absent must therefore check elsewhere that the effect itself exists.
QVariantMap parameters(const GX3DataProvider2D& provider, const QString& id)
{
    return provider.postEffectWithIdentifier(id).value_or(QVariantMap());
}

// A provider as a layer has it, with a source whose one-line height is its
// whole height.
struct Provider
{
    Provider()
        : source(std::make_shared<GX3DataSource>(
              GXBezierPathArray::bezierPathArrayWithPath(BezierPath::bezierPathWithRect(QRectF(0, 0, 40, 20))))),
          unit(std::make_shared<GX3TransformUnit2D>())
    {
        // The effects named in the tests are looked up in this catalogue, so it is filled before
        // any test body can add one.
        GXFilterCatalog::registerAll();
        provider.setTransformUnit(unit);
        // The provider gets a plain pointer. The shared pointer beside it keeps the source alive,
        // and being declared earlier it is destroyed after the provider.
        provider.assignDataSource(source.get());
        QObject::connect(&provider, &GX3DataProvider2D::cacheValidChanged, [this](bool valid) {
            // Announcements that the caches became valid are not counted, so the number grows only
            // with invalidations.
            if (!valid)
                ++invalidations;
        });
    }

    // Reads as the layer archive does: the one-line height in the size field.
    bool read(const QVariantMap& dict, double build, double lineHeight = 50.0)
    {
        // Caches filled first, so that their invalidation is announced.
        provider.bezierPathForSize(QSizeF(40, 20));
        // The size field merely carries the line height during the read and is set back to zero
        // afterwards, whether the read succeeded or not. The tests here all use the default of 50,
        // so the converted values they expect hold for that height.
        provider.assignSize(QSizeF(300, lineHeight));
        const bool ok = provider.deserialize(dict, build);
        provider.assignSize(QSizeF(0, 0));
        return ok;
    }

    std::shared_ptr<GX3DataSource> source;
    std::shared_ptr<GX3TransformUnit2D> unit;
    GX3DataProvider2D provider;
    int invalidations = 0;
};

// A 16 x 8 content image, opaque white.
CIImage whiteContent()
{
    CIBitmap white(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            white.setPixel(x, y, CIFloat4{1, 1, 1, 1});
    return CIImage::imageWithBitmap(white);
}

} // namespace

// Comparing the complete key list shows that an empty effect list leaves no key behind. The second
// half depends on this: a missing list means "leave the effects alone", not "remove them".
TEST(GX3DataProvider2DArchiveTest, WithoutEffectsOnlyTheTransformUnitIsWritten)
{
    Provider f;
    f.unit->setTransformType(6);
    const QVariantMap dict = f.provider.serialize();
    EXPECT_EQ(dict.keys(), QStringList{P::key_transformUnit});
    EXPECT_EQ(dict.value(P::key_transformUnit).toMap(), f.unit->serialize());
    EXPECT_EQ(f.provider.properties(), dict);

    // Read into a provider with effects: the list stays, the caches go.
    Provider g;
    const QString id = g.provider.addPostEffect(nullptr, QStringLiteral("GXBlurFilter"), QStringLiteral("Blur"), 0);
    // Taken after the effect was added, so that an invalidation caused by adding it does not
    // count.
    const int before = g.invalidations;
    EXPECT_TRUE(g.read(dict, 1094));
    EXPECT_EQ(identifiers(g.provider), QStringList{id});
    EXPECT_EQ(g.unit->transformType(), 6);
    EXPECT_GT(g.invalidations, before);
    // An empty dictionary is no error: the read succeeds and the effect stays.
    EXPECT_TRUE(g.read({}, 1094));
    EXPECT_EQ(identifiers(g.provider), QStringList{id});
}

// Three kinds of entry make the trip: a filter with changed parameters, a stored composition, and
// a filter without parameters. The archived form is checked first, then the values a second
// provider reads from it.
TEST(GX3DataProvider2DArchiveTest, EffectsRoundTripThroughADocument)
{
    Provider f;
    GX3DataProvider2D& p = f.provider;
    const QString blur = p.addPostEffect(nullptr, QStringLiteral("GXBlurFilter"), QStringLiteral("Blur"), 0);
    // This is the effect's live dictionary, not a copy: values set here appear in the archive
    // without being handed back.
    GXPropertyDict* params = p.parametersForPostEffect(blur);
    params->setValue(GXPropertyDict::key_pan, QPointF(3, -4.5));
    params->setValue(GXFilter::inputPlacementKey, 1);
    params->setValue(GXFilter::inputScaleKey, 0.7);
    params->setValue(QStringLiteral("inputOddSize"), QSizeF(1, 2)); // not a number nor text: not kept
    // Not text: every byte must survive.
    const QByteArray compositionBytes = QByteArray("bplist00") + QByteArray::fromHex("010200ff7f80fe0d0a00");
    ASSERT_TRUE(p.insertPostEffectWithDictionary({{P::key_postEffectId, QStringLiteral("{Custom}X")},
                                                  {P::key_postEffectData, compositionBytes},
                                                  {P::key_postEffectTitle, QStringLiteral("Custom")},
                                                  {P::key_compositionEffectsParam,
                                                   QVariantMap{{GXPropertyDict::key_visible, true},
                                                               {QStringLiteral("inputAmount"), 3}}}},
                                                 1));
    // Inserted with an empty parameter map at index 2. Its archived entry then has no parameter
    // key, and looking up its parameters after reading gives nothing, although the entry itself is
    // still in the list.
    const QString noParameters = p.insertPostEffectWithFilterID(QStringLiteral("GXMaskFilter"), {}, 2);

    // The archived form of the blur.
    const QVariantMap entry = p.serializeFilterAtIndex(0);
    EXPECT_FALSE(entry.contains(QStringLiteral("composition")));
    EXPECT_EQ(entry.value(P::key_postEffectFilterId), QStringLiteral("GXBlurFilter"));
    const QVariantMap archived = entry.value(P::key_compositionEffectsParam).toMap();
    // A point is archived as text. It is not turned back on reading, so the second provider holds
    // the same string and not a QPointF.
    EXPECT_EQ(archived.value(GXPropertyDict::key_pan), QStringLiteral("{3, -4.5}"));
    // The placement goes to the separate ext dictionary and is left out of the ordinary
    // parameters. Reading merges the two again, which is why it is later found beside the scale.
    EXPECT_FALSE(archived.contains(GXFilter::inputPlacementKey));
    EXPECT_FALSE(archived.contains(QStringLiteral("inputOddSize")));
    EXPECT_EQ(entry.value(P::key_compositionEffectsParamExt).toMap(),
              (QVariantMap{{GXFilter::inputPlacementKey, 1}}));
    // The three entries have indexes 0 to 2, so 3 is just past the end and gives an empty map.
    EXPECT_TRUE(p.serializeFilterAtIndex(3).isEmpty());
    EXPECT_FALSE(p.serializeFilterAtIndex(2).contains(P::key_compositionEffectsParam));

    const QVariantMap dict = throughPropertyList(p.serialize());
    ASSERT_TRUE(dict.contains(P::key_compositionEffectsList));
    Provider g;
    ASSERT_TRUE(g.read(dict, 1094));
    EXPECT_EQ(identifiers(g.provider), identifiers(p));
    EXPECT_EQ(g.provider.postEffectAtIndex(0).value(P::key_postEffectTitle), QStringLiteral("Blur"));

    const QVariantMap readBack = parameters(g.provider, blur);
    EXPECT_EQ(readBack.value(GXPropertyDict::key_pan), QStringLiteral("{3, -4.5}"));
    EXPECT_EQ(readBack.value(GXFilter::inputPlacementKey).toInt(), 1);
    EXPECT_EQ(readBack.value(GXFilter::inputScaleKey).toDouble(), 0.7);
    EXPECT_FALSE(readBack.contains(QStringLiteral("inputOddSize")));
    EXPECT_TRUE(readBack.value(GXPropertyDict::key_visible).toBool());

    // The composition keeps its bytes and its parameters, and still never runs.
    EXPECT_EQ(g.provider.postEffectAtIndex(1).value(P::key_postEffectData).toByteArray(), compositionBytes);
    EXPECT_EQ(parameters(g.provider, QStringLiteral("{Custom}X")).value(QStringLiteral("inputAmount")).toInt(), 3);
    EXPECT_FALSE(g.provider.isPostEffectAvailableAtIndex(1));
    EXPECT_FALSE(g.provider.postEffectWithIdentifier(noParameters));

    // Written again, the same archive.
    EXPECT_EQ(throughPropertyList(g.provider.serialize()).value(P::key_compositionEffectsList),
              dict.value(P::key_compositionEffectsList));
}

// An effect whose placement changed after it was read writes the new one,
// and undoing its removal keeps it too.
TEST(GX3DataProvider2DArchiveTest, PlacementChangedAfterReadingIsKept)
{
    Provider f;
    ASSERT_TRUE(f.read(fixture(QStringLiteral("effects_v900.plist")), 1094));
    const QString fit = QStringLiteral("{GXDistortionFilter}FIT");
    f.provider.parametersForPostEffect(fit)->setValue(GXFilter::inputPlacementKey, 3);
    // The complete ext map is compared, so neither the placement read from the fixture nor any
    // other leftover key may remain beside the new 3.
    EXPECT_EQ(f.provider.serializeFilterAtIndex(0).value(P::key_compositionEffectsParamExt).toMap(),
              (QVariantMap{{GXFilter::inputPlacementKey, 3}}));

    // Must be taken while the effect is still in the list, because the removal below takes its
    // parameters away. The form has to carry the changed placement, not the one from the fixture.
    const QVariantMap undoForm = f.provider.dictionaryForPostEffectWithIdentifier(fit);
    f.provider.removePostEffectAtIndexes({0});
    ASSERT_TRUE(f.provider.insertPostEffectWithDictionary(undoForm, 0));
    EXPECT_EQ(parameters(f.provider, fit).value(GXFilter::inputPlacementKey).toInt(), 3);
}

// The conversions of older builds, from the fixtures' values.
TEST(GX3DataProvider2DArchiveTest, OlderBuildsAreConverted)
{
    // The mask effect's texture of the build-700 fixture: 100 pixels high.
    ASSERT_TRUE(QDir().mkpath(GXWorkspace::getSandboxResourcesPath()));
    // The image has to be on disk before the fixtures are read. The reference expected afterwards
    // is the bare file name, not this full path.
    const QString texture = GXWorkspace::getSandboxResourcesPath() + QStringLiteral("/TallTexture.png");
    QImage tall(2, 100, QImage::Format_ARGB32);
    tall.fill(Qt::white);
    ASSERT_TRUE(tall.save(texture));

    struct Case
    {
        const char* fixture;
        // The build handed to the reader, which need not be the one in the fixture's name. The
        // same file gives an inputRotation of -30 when read as 700 and keeps 30 when read as 776,
        // so such pairs show on which side of a conversion a build falls.
        double build;
        const char* id;
        const char* key;
        QVariant expected; // invalid: absent
    };
    // The type of each expected value matters as well as its number: the mask's rotation is a
    // float when converted at 700 and a double when left alone at 776. The inputLevel row works
    // out as (0.5 - 0.2) * 3.33 - 1, about -0.001.
    const Case cases[] = {
        {"effects_v700.plist", 700, "{GXMaskFilter}OLD-MASK", "inputScale", 2.0f},
        {"effects_v700.plist", 700, "{GXMaskFilter}OLD-MASK", "inputRotation", -30.0f},
        {"effects_v700.plist", 700, "{GXMaskFilter}OLD-MASK", "inputContrast", 0.4f},
        {"effects_v700.plist", 700, "{GXMaskFilter}OLD-MASK", "inputLevel", float((0.5 - 0.2) * 3.33 - 1)},
        {"effects_v700.plist", 700, "{GXMaskFilter}OLD-MASK", "inputTexture_dataRef", QStringLiteral("TallTexture.png")},
        {"effects_v700.plist", 700, "{GXMaskFilter}OLD-MASK", "inputMask_dataRef", QVariant()},
        {"effects_v700.plist", 700, "{GXMaskFilter}OLD-MASK", "inputPlacement", QVariant()},
        {"effects_v700.plist", 700, "{GXBlurFilter}OLD-BLUR", "inputScale", 200.0f},
        {"effects_v700.plist", 700, "{GXBlurFilter}OLD-BLUR", "inputPlacement", 4u},
        {"effects_v700.plist", 700, "{GXRoundnessFilter}OLD-NOPARAMS", "Visible", QVariant()},
        {"effects_v700.plist", 776, "{GXMaskFilter}OLD-MASK", "inputRotation", 30.0},
        {"effects_v700.plist", 776, "{GXBlurFilter}OLD-BLUR", "inputScale", 2.0},
        {"effects_v900.plist", 900, "{GXDistortionFilter}FIT", "inputScale", 1.0f},
        {"effects_v900.plist", 900, "{GXDistortionFilter}FIT", "inputRotation", 30.0},
        {"effects_v900.plist", 900, "{GXDistortionFilter}FIT", "inputPlacement", qint64(1)},
        {"effects_v900.plist", 900, "{GXDistortionFilter}STRETCH", "inputScale", 5.0},
        {"effects_v900.plist", 900, "{GXBlurFilter}PANNED", "inputScale", 5.0},
        {"effects_v900.plist", 900, "{GXBlurFilter}PANNED", "inputPlacement", 4u},
        {"effects_v900.plist", 1010, "{GXDistortionFilter}FIT", "inputScale", 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " as " + std::to_string(c.build) + " " + c.id + " " + c.key);
        // A new provider for each row, so nothing converted for one build can leak into the next.
        Provider f;
        ASSERT_TRUE(f.read(fixture(QString::fromLatin1(c.fixture)), c.build));
        const QVariantMap values = parameters(f.provider, QString::fromLatin1(c.id));
        const QVariant actual = values.value(QString::fromLatin1(c.key));
        // A missing key gives an invalid value, but so does a missing effect. The identifier check
        // after the loop shows that the effects of the 700 fixture are really there.
        if (!c.expected.isValid()) {
            EXPECT_FALSE(actual.isValid()) << actual.toString().toStdString();
            continue;
        }
        EXPECT_EQ(actual.metaType(), c.expected.metaType()) << actual.typeName();
        if (c.expected.metaType().id() == QMetaType::QString) {
            EXPECT_EQ(actual, c.expected);
        } else {
            // Exact equality works because both sides should hold the same type. A stored 0.4f
            // widens to the same double as the expected 0.4f, but would differ from a plain 0.4.
            EXPECT_EQ(actual.toDouble(), c.expected.toDouble());
        }
    }
    QFile::remove(texture);

    // The converted effects are the visible ones, in the archive's order.
    Provider f;
    // Read once more without the texture, which has just been deleted; only the identifiers and
    // their order matter here.
    ASSERT_TRUE(f.read(fixture(QStringLiteral("effects_v700.plist")), 700));
    EXPECT_EQ(identifiers(f.provider), (QStringList{QStringLiteral("{GXMaskFilter}OLD-MASK"),
                                                    QStringLiteral("{GXBlurFilter}OLD-BLUR"),
                                                    QStringLiteral("{GXRoundnessFilter}OLD-NOPARAMS")}));
    EXPECT_TRUE(f.provider.isPostEffect());
}

TEST(GX3DataProvider2DArchiveTest, AStoredCompositionBecomesTheFirstEffect)
{
    const QVariantMap dict = fixture(QStringLiteral("legacy_composition.plist"));
    const QByteArray bytes = dict.value(P::key_compositionInEffect).toByteArray();
    // With empty bytes the later comparisons could pass without a composition having been kept.
    ASSERT_FALSE(bytes.isEmpty());

    Provider f;
    const QString existing = f.provider.addPostEffect(nullptr, QStringLiteral("GXBlurFilter"), {}, 0);
    ASSERT_TRUE(f.read(dict, 700));
    // The composition is put in front of the effect that was already there, which moves from index
    // 0 to 1 and is not replaced. An archived effect list, in contrast, replaces the whole list.
    ASSERT_EQ(f.provider.postEffectCount(), 2);
    const QVariantMap entry = f.provider.postEffectAtIndex(0);
    EXPECT_EQ(entry.value(P::key_postEffectTitle), QStringLiteral("Custom Effect"));
    EXPECT_EQ(entry.value(P::key_postEffectData).toByteArray(), bytes);
    // The new identifier has no filter name in braces, unlike one such as {GXBlurFilter}OLD-BLUR.
    EXPECT_FALSE(entry.value(P::key_postEffectId).toString().startsWith(QLatin1Char('{')));
    EXPECT_EQ(f.provider.postEffectAtIndex(1).value(P::key_postEffectId), existing);
    EXPECT_FALSE(f.provider.isSingleCompositionMode());
    EXPECT_TRUE(parameters(f.provider, entry.value(P::key_postEffectId).toString())
                    .value(GXPropertyDict::key_visible)
                    .toBool());
    EXPECT_FALSE(f.provider.isPostEffectAvailableAtIndex(0));

    // Written again: an entry with the same bytes, no single composition.
    const QVariantMap written = throughPropertyList(f.provider.serialize());
    EXPECT_FALSE(written.contains(P::key_compositionInEffect));
    const QVariantList list = written.value(P::key_compositionEffectsList).toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toMap().value(P::key_postEffectData).toByteArray(), bytes);

    // With a list beside it, the list wins.
    Provider g;
    QVariantMap both = written;
    both.insert(P::key_compositionInEffect, bytes);
    ASSERT_TRUE(g.read(both, 1094));
    // Had the single composition been added as well, there would be three entries instead of the
    // two in the list.
    EXPECT_EQ(identifiers(g.provider), identifiers(f.provider));

    // Data that is no composition is ignored.
    Provider h;
    // The read still succeeds: bytes with the wrong content are skipped, whereas text under the
    // same key makes the whole read fail, as the refused archives further down show.
    ASSERT_TRUE(h.read({{P::key_compositionInEffect, QByteArray("not a composition")}}, 1094));
    EXPECT_EQ(h.provider.postEffectCount(), 0);
}

TEST(GX3DataProvider2DArchiveTest, ReadingReplacesTheListInPlace)
{
    Provider f;
    const QString old = f.provider.addPostEffect(nullptr, QStringLiteral("GXMaskFilter"), {}, 0);
    GXPropertyDict* oldParameters = f.provider.parametersForPostEffect(old);
    // Becomes null when the dictionary is destroyed, which the plain pointer could not tell. It
    // has to be set before the read that destroys it.
    QPointer<GXPropertyDict> guard(oldParameters);
    int changes = 0;
    QObject::connect(&f.provider, &GX3DataProvider2D::postEffectsChanged, [&changes] { ++changes; });
    ASSERT_TRUE(f.read(fixture(QStringLiteral("effects_v900.plist")), 1094));
    // The number of announcements is left open; one is enough to pass.
    EXPECT_GT(changes, 0);
    // Three entries, not four: the fixture's list takes the place of the old effect and is not
    // added to it.
    EXPECT_EQ(f.provider.postEffectCount(), 3);
    EXPECT_EQ(f.provider.indexOfPostEffectWithIdentifier(old), P::notFound);
    // The replaced effect's parameters went with it.
    EXPECT_TRUE(guard.isNull());
    EXPECT_FALSE(f.provider.postEffect()->value(old).isValid());
}

// Archives that no build writes are refused whole, with a message, and
// leave the provider as it was.
TEST(GX3DataProvider2DArchiveTest, HostileArchivesAreRefused)
{
    // A valid entry from which most cases start. The helper below copies it and replaces or adds
    // one value, so a refusal can be put down to that value alone.
    const QVariantMap good{{P::key_postEffectId, QStringLiteral("{GXBlurFilter}A")},
                           {P::key_postEffectFilterId, QStringLiteral("GXBlurFilter")},
                           {P::key_compositionEffectsParam, QVariantMap{{GXPropertyDict::key_visible, true}}}};
    auto with = [&good](const QString& key, const QVariant& value) {
        QVariantMap entry = good;
        entry.insert(key, value);
        return QVariantMap{{P::key_compositionEffectsList, QVariantList{entry}}};
    };
    QVariantMap manyParameters;
    // Distinct names and plain whole numbers, so the count of 5000 is the one thing wrong. The
    // same goes for the 300 effects below, whose identifiers E0 to E299 do not repeat. Neither
    // case tells where the limit lies.
    for (int i = 0; i < 5000; ++i)
        manyParameters.insert(QStringLiteral("input%1").arg(i), i);
    QVariantList tooMany;
    for (int i = 0; i < 300; ++i)
        tooMany.append(QVariantMap{{P::key_postEffectId, QStringLiteral("E%1").arg(i)}});

    struct Case
    {
        const char* what;
        QVariantMap dict;
    };
    // Some cases look right except for their type: the stored composition given as text begins
    // like real composition data, so the refusal must come from its being a string. Numbers that
    // are not finite are tried in both parameter dictionaries.
    const std::vector<Case> cases{
        {"list is text", {{P::key_compositionEffectsList, QStringLiteral("list")}}},
        {"entry is a number", {{P::key_compositionEffectsList, QVariantList{42}}}},
        {"identifier missing", {{P::key_compositionEffectsList, QVariantList{QVariantMap{{P::key_postEffectTitle, QStringLiteral("t")}}}}}},
        {"identifier is a number", with(P::key_postEffectId, 7)},
        {"identifier is empty", with(P::key_postEffectId, QString())},
        {"identifier is huge", with(P::key_postEffectId, QString(5000, QLatin1Char('x')))},
        {"identifiers repeat", {{P::key_compositionEffectsList, QVariantList{good, good}}}},
        {"too many effects", {{P::key_compositionEffectsList, tooMany}}},
        {"filter name is a list", with(P::key_postEffectFilterId, QVariantList{1, 2})},
        {"title is data", with(P::key_postEffectTitle, QByteArray("x"))},
        {"composition data is text", with(P::key_postEffectData, QStringLiteral("bplist"))},
        {"parameters are a list", with(P::key_compositionEffectsParam, QVariantList{1})},
        {"parameter ext is text", with(P::key_compositionEffectsParamExt, QStringLiteral("x"))},
        {"too many parameters", with(P::key_compositionEffectsParam, manyParameters)},
        {"parameter is not finite",
         with(P::key_compositionEffectsParam, QVariantMap{{GXFilter::inputScaleKey, std::nan("")}})},
        {"parameter is infinite",
         with(P::key_compositionEffectsParamExt, QVariantMap{{GXFilter::inputPlacementKey, INFINITY}})},
        {"stored composition is text", {{P::key_compositionInEffect, QStringLiteral("bplist00")}}},
        {"transform unit is text", {{P::key_transformUnit, QStringLiteral("unit")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Provider f;
        const QString kept = f.provider.addPostEffect(nullptr, QStringLiteral("GXMaskFilter"), {}, 0);
        const int before = f.invalidations;
        EXPECT_FALSE(f.read(c.dict, 1094));
        // The effect added beforehand must still be the only one, which shows that nothing was
        // taken over from the refused archive.
        EXPECT_EQ(identifiers(f.provider), QStringList{kept});
        EXPECT_TRUE(parameters(f.provider, kept).value(GXPropertyDict::key_visible).toBool());
        // The count covers the whole read helper, including the size changes around the
        // deserialising, so the caches must have been invalidated even though the archive was
        // refused.
        EXPECT_GT(f.invalidations, before);
        // Pasting the same entries is refused too.
        const QVariantList list = c.dict.value(P::key_compositionEffectsList).toList();
        // Limited to single entries, since a repeated identifier or too many effects is a fault of
        // the list and not of one entry. The entry 42 turns into an empty map here and is refused
        // for that.
        if (!list.isEmpty() && c.dict.size() == 1 && list.size() == 1) {
            EXPECT_FALSE(f.provider.insertPostEffectWithDictionary(list[0].toMap(), 0));
        }
    }
}

// Values of the wrong kind inside an archive that is otherwise well formed
// are read, and applying them neither crashes nor runs what it should not.
TEST(GX3DataProvider2DArchiveTest, OddValuesAreHarmless)
{
    // The types of the containers and identifiers are right, so the reader accepts the list; the
    // oddities lie one level deeper. They are text or numbers of the wrong kind, a huge scale, a
    // texture path that climbs out of its folder, a nested map and an unknown filter name.
    const QVariantList list{
        QVariantMap{{P::key_postEffectId, QStringLiteral("{GXBlurFilter}A")},
                    {P::key_postEffectFilterId, QStringLiteral("GXBlurFilter")},
                    {P::key_compositionEffectsParam,
                     QVariantMap{{GXPropertyDict::key_visible, QStringLiteral("YES")}, // text: not visible
                                 {GXFilter::inputScaleKey, QStringLiteral("big")}}}},
        QVariantMap{{P::key_postEffectId, QStringLiteral("{GXDistortionFilter}B")},
                    {P::key_postEffectFilterId, QStringLiteral("GXDistortionFilter")},
                    {P::key_compositionEffectsParam,
                     QVariantMap{{GXPropertyDict::key_visible, 1},
                                 {GXPropertyDict::key_pan, 12},
                                 {GXFilter::inputScaleKey, 1e30},
                                 {GXPropertyDict::key_inputTextureDataRef, QStringLiteral("../../../../etc/passwd")},
                                 {QStringLiteral("inputImage"), QStringLiteral("x")},
                                 {QStringLiteral("nested"), QVariantMap{{QStringLiteral("a"), 1}}}}}},
        QVariantMap{{P::key_postEffectId, QStringLiteral("C")},
                    {P::key_postEffectFilterId, QStringLiteral("No Such Filter")},
                    {P::key_compositionEffectsParam, QVariantMap{{GXPropertyDict::key_visible, true}}}},
    };
    Provider f;
    ASSERT_TRUE(f.read({{P::key_compositionEffectsList, list}}, 1094));
    EXPECT_EQ(f.provider.postEffectCount(), 3);
    // The unknown filter keeps its place in the list but is reported as unavailable, so the count
    // above is still 3.
    EXPECT_FALSE(f.provider.isPostEffectAvailableAtIndex(2));
    // A map is no parameter value and is dropped on reading, without making the read fail.
    EXPECT_FALSE(parameters(f.provider, QStringLiteral("{GXDistortionFilter}B")).contains(QStringLiteral("nested")));
    EXPECT_TRUE(f.provider.isPostEffect());

    // The extent expected below follows from the height of 8: half of it is 4, so 16 x 8 grows to
    // 20 x 12. The blur is not visible and the third filter not available, which leaves the
    // distortion as the one effect that can add to the size.
    const std::optional<CIImage> result = f.provider.imageWithPostEffects(whiteContent(), QSizeF(16, 8), 1.0, 1.0);
    ASSERT_TRUE(result);
    // Expanded once by half the line height; the texture was refused, so
    // the displacement passed its input through.
    EXPECT_EQ(result->extent(), QRectF(0, 0, 20, 12));
}

// Absurd numbers reach the effects as they are; each effect renders a small
// image without trouble.
TEST(GX3DataProvider2DArchiveTest, AbsurdNumbersRenderSmallImages)
{
    // Needed here because filterWithName is called before the first provider of this test, whose
    // constructor would otherwise do the registering.
    GXFilterCatalog::registerAll();
    const QStringList filters{QStringLiteral("GXMaskFilter"),         QStringLiteral("GXBlurFilter"),
                              QStringLiteral("GXDistortionFilter"),   QStringLiteral("GXRoundnessFilter"),
                              QStringLiteral("GXSideDistortionFilter"), QStringLiteral("GXOuterDefectsFilter"),
                              QStringLiteral("GXErosionFilter"),      QStringLiteral("GXBrushFilter")};
    for (const QString& filter : filters) {
        // Huge values of either sign try overflow, and zero tries divisions by a parameter. With
        // eight filters this makes 24 renderings.
        for (const double absurd : {1e30, -1e30, 0.0}) {
            SCOPED_TRACE(filter.toStdString() + " " + std::to_string(absurd));
            // The pan is given in the text form archives use; 1e30 becomes {1e+30, 1e+30}, since
            // both places take the same argument.
            QVariantMap values{{GXPropertyDict::key_visible, true},
                               {GXPropertyDict::key_pan, QStringLiteral("{%1, %1}").arg(absurd)},
                               {GXPropertyDict::key_inputTextureDataRef, QStringLiteral("Masks/clouds.jpg")}};
            std::shared_ptr<CIFilter> instance = CIFilter::filterWithName(filter);
            ASSERT_TRUE(instance);
            // The filter names its own inputs, so a new one is covered without changing this test.
            // The image is supplied by the rendering and the texture by its reference, so those
            // two keep out of the absurd values.
            for (const QString& key : instance->inputKeys())
                if (key != kCIInputImageKey && key != GXFilter::inputTextureKey)
                    values.insert(key, absurd);
            Provider f;
            ASSERT_TRUE(f.read({{P::key_compositionEffectsList,
                                 QVariantList{QVariantMap{{P::key_postEffectId, QStringLiteral("E")},
                                                          {P::key_postEffectFilterId, filter},
                                                          {P::key_compositionEffectsParam, values}}}}},
                               1094));
            const std::optional<CIImage> result =
                f.provider.imageWithPostEffects(whiteContent(), QSizeF(16, 8), 1.0, 1.0);
            ASSERT_TRUE(result);
            // A fixed rectangle is drawn whatever extent the effect worked out, so the bitmap
            // stays small even with a scale of 1e30. The width shows that a bitmap came out; the
            // pixels themselves are not judged.
            const CIBitmap pixels = CIContext().createBitmap(*result, QRectF(0, 0, 20, 12));
            EXPECT_EQ(pixels.width(), 20);
        }
    }
}
