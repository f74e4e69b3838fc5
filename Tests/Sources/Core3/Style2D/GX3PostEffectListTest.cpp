// The post-effect list of the 2D data provider: editing it (with undo),
// creating its filters by name, and applying it to a content image
// (expansion, parameters, textures, gap, final kernel), also from several
// threads at once.
#include "Sources/Core3/Layer/GX3DataProvider2D.h"

#include "Platform/CoreImage/CIContext.h"
#include "Platform/Foundation/KeyValue.h"
#include "Sources/Core3/Document/GXUndoManager.h"
#include "Sources/Environment/GXWorkspace.h"
#include "Sources/Filters/GXFilter.h"
#include "Sources/Filters/GXFilterCatalog.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// ---- A filter that records what the pipeline gave it -----------------------

struct Record
{
    // The name under which the recorder was created, so a test can tell which effect a record
    // comes from.
    QString filter;
    QRectF inputExtent;
    QVariantMap numbers;
    // Stays empty when the filter had no texture value, which a test can tell apart from a texture
    // whose extent is empty.
    std::optional<QRectF> textureExtent;
};

// Guards g_records. Recorders append to the list from whichever thread asks for their output, and
// takeRecords empties it under the same lock.
std::mutex g_recordsMutex;
std::vector<Record> g_records;

// Swaps the shared list for an empty one under the lock, so a call returns just the records made
// since the previous call. A test that applies the list twice must call this in between, or its
// size checks count both runs.
std::vector<Record> takeRecords()
{
    std::lock_guard guard(g_recordsMutex);
    std::vector<Record> records;
    records.swap(g_records);
    return records;
}

// Handed to CIFilter as the input keys and read back one by one in outputImage. A value set under
// a name that is not here leaves no trace in a record.
const QStringList kRecorderKeys{kCIInputImageKey,
                                GXFilter::inputTextureKey,
                                GXFilter::inputScaleKey,
                                GXFilter::inputXPanKey,
                                GXFilter::inputYPanKey,
                                GXFilter::inputHeightKey,
                                GXFilter::inputDrawScaleKey,
                                GXFilter::inputEffectsScaleFactorKey};

// Hands its input on unchanged, so the extent the next recorder notes shows what the pipeline did
// between the two effects and not what this filter did.
class RecorderFilter : public CIFilter
{
public:
    RecorderFilter(const QString& name, bool givesNothing) : CIFilter(name, kRecorderKeys), m_givesNothing(givesNothing)
    {
    }

    // Takes its snapshot when the output is asked for, so a record exists only for an effect that
    // the pipeline really ran. The order of the records is the order in which the effects were
    // evaluated.
    CIImage outputImage() override
    {
        Record record;
        record.filter = name();
        const CIImage input = value(kCIInputImageKey).value<CIImage>();
        record.inputExtent = input.extent();
        for (const QString& key : kRecorderKeys) {
            const QVariant v = value(key);
            if (key == GXFilter::inputTextureKey) {
                // An input without a value leaves textureExtent empty; converting the invalid
                // variant would give a default image with an extent of its own.
                if (v.isValid())
                    record.textureExtent = v.value<CIImage>().extent();
            } else if (key != kCIInputImageKey && v.isValid()) {
                // Inputs without a value are left out, so contains() on the map tells whether the
                // filter had one. The input image and the texture never get here, since their
                // extents have fields of their own.
                record.numbers.insert(key, v);
            }
        }
        {
            // The lock covers the append alone; the values above are read from this filter without
            // it.
            std::lock_guard guard(g_recordsMutex);
            g_records.push_back(record);
        }
        // The null image plays an effect that fails. Its record is already stored by then, so a
        // test sees both that the effect ran and what the pipeline passed on afterwards.
        return m_givesNothing ? CIImage() : input;
    }

private:
    // Set once at construction from the name the filter is registered under; only kGivesNothing
    // turns it on.
    bool m_givesNothing;
};

// The pipeline tells the effects that expand, and by how much, by name.
const QString kEffectPass = QStringLiteral("TestRecorderPass");
// Contains "GXMaskFilter". The expansion test expects such an effect to get the image as it is and
// to leave the expansion to a later effect.
const QString kMaskLike = QStringLiteral("TestRecorderGXMaskFilter");
// Contains "GXOuterDefectsFilter". When it comes first in the list, the image grows by 10 on each
// side for an input height of 20, where other effects get 5.
const QString kOuterDefectsLike = QStringLiteral("TestRecorderGXOuterDefectsFilter");
// Matches neither special name, so it expands the image like kEffectPass.
const QString kGivesNothing = QStringLiteral("TestRecorderNothing");

// The fixture's constructor calls this for each provider it builds, and call_once keeps the
// registration to one per process.
void registerRecorders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Scale is described as a number with default 1, the two pans as numbers without a
        // default. The other recorder keys get no attributes at all.
        QVariantMap attributes;
        attributes.insert(GXFilter::inputScaleKey, QVariantMap{{kCIAttributeClass, QStringLiteral("NSNumber")},
                                                               {kCIAttributeDefault, 1.0}});
        attributes.insert(GXFilter::inputXPanKey, QVariantMap{{kCIAttributeClass, QStringLiteral("NSNumber")}});
        attributes.insert(GXFilter::inputYPanKey, QVariantMap{{kCIAttributeClass, QStringLiteral("NSNumber")}});
        for (const QString& name : {kEffectPass, kMaskLike, kOuterDefectsLike, kGivesNothing}) {
            // Captured by value in the factory below, because the registry calls the factory long
            // after this loop variable is gone.
            const bool nothing = name == kGivesNothing;
            CIFilter::registerFilterName(
                name, [nothing](const QString& n) { return std::make_shared<RecorderFilter>(n, nothing); },
                attributes);
        }
    });
}

// ---- Fixture ---------------------------------------------------------------

struct EffectListProvider
{
    // The source is a 40 x 20 rectangle, and its height of 20 serves as the line height wherever a
    // test does not pass an input height itself. The recorders and the catalog are registered
    // before a test can insert an effect, as filters are looked up by name.
    EffectListProvider()
        : source(std::make_shared<GX3DataSource>(
              GXBezierPathArray::bezierPathArrayWithPath(BezierPath::bezierPathWithRect(QRectF(0, 0, 40, 20))))),
          unit(std::make_shared<GX3TransformUnit2D>())
    {
        registerRecorders();
        GXFilterCatalog::registerAll();
        provider.setTransformUnit(unit);
        provider.assignDataSource(source.get());
        // Drops whatever an earlier test left in the shared list. Building a second fixture within
        // a test empties it too, so the records of the first must be taken before that.
        takeRecords();
    }

    // An effect inserted and made visible with the given parameters.
    QString add(const QString& filterName, QVariantMap parameters = {})
    {
        // Inserting at the current count appends, so effects run in the order in which a test adds
        // them.
        const QString id = provider.insertPostEffectWithFilterID(filterName, QString(), provider.postEffectCount());
        // Overwrites a visibility the caller put into the parameters. A test that wants a hidden
        // effect has to clear the flag after add returns.
        parameters.insert(GXPropertyDict::key_visible, true);
        provider.assignParameters(std::make_shared<GXPropertyDict>(parameters), id);
        return id;
    }

    // Passes the image's own extent as the content size. The input height is separate because the
    // expansion is measured from it: a height of 20 gives a margin of 5, whatever the image's
    // width.
    CIImage apply(const CIImage& image, double inputHeight, double scale = 1.0, double factor = 1.0)
    {
        return provider.imageByApplyingPostEffects(provider.postEffectList(), image, inputHeight,
                                                   image.extent().size(), scale, factor);
    }

    // Declared before provider and therefore destroyed after it. The provider is given this object
    // as a raw pointer, so the fixture has to keep it alive.
    std::shared_ptr<GX3DataSource> source;
    std::shared_ptr<GX3TransformUnit2D> unit;
    GX3DataProvider2D provider;
};

// White content on opaque black, as the provider's content image is.
CIImage content(int w, int h)
{
    // All four channels are 1 in every pixel. The final kernel takes alpha from red, so these
    // pixels stay opaque when no effect changes them.
    CIBitmap bitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bitmap.setPixel(x, y, CIFloat4{1, 1, 1, 1});
    return CIImage::imageWithBitmap(bitmap);
}

// Reads the identifiers from the list entries and keeps the list order, so comparing two results
// checks the order as well as the members.
QStringList effectIdentifiers(const GX3DataProvider2D& provider)
{
    QStringList ids;
    for (const QVariant& entry : provider.postEffects())
        ids << entry.toMap().value(GX3DataProvider2D::key_postEffectId).toString();
    return ids;
}

// What the user sees of the list: order, and each effect's parameters.
QList<QPair<QString, QVariantMap>> state(const GX3DataProvider2D& provider)
{
    // Pairs each identifier with a copy of its parameters; an effect that has none counts as an
    // empty map. Being copies, two states taken around an edit can be compared with == afterwards.
    QList<QPair<QString, QVariantMap>> result;
    for (const QString& id : effectIdentifiers(provider))
        result.append({id, provider.postEffectWithIdentifier(id).value_or(QVariantMap())});
    return result;
}

bool visible(const GX3DataProvider2D& provider, const QString& id)
{
    // False for a hidden effect, and equally for an unknown identifier or an effect without
    // parameters.
    return provider.postEffectWithIdentifier(id).value_or(QVariantMap()).value(GXPropertyDict::key_visible).toBool();
}

} // namespace

// ---- Editing ---------------------------------------------------------------

TEST(GX3PostEffectListTest, InsertedEffectsAreNamedAndInvisibleUntilGivenParameters)
{
    EffectListProvider f;
    GX3DataProvider2D& p = f.provider;
    EXPECT_TRUE(p.postEffects().isEmpty());
    EXPECT_FALSE(p.isPostEffect());

    const QString blur = p.insertPostEffectWithFilterID(QStringLiteral("GXBlurFilter"), QStringLiteral("Blur"), 0);
    const QString wave = p.insertPostEffectWithFilterID(QString(), QStringLiteral("Waves/Ripple.qtz"), 1);
    // Inserted at index 0 after the other two, so it pushes them back and the order becomes bare,
    // blur, wave.
    const QString bare = p.insertPostEffectWithFilterID(QString(), QString(), 0);
    // The identifier begins with the filter name in braces, or with the composition's path without
    // its extension. With neither given there is no brace prefix.
    EXPECT_TRUE(blur.startsWith(QStringLiteral("{GXBlurFilter}")));
    EXPECT_TRUE(wave.startsWith(QStringLiteral("{Waves/Ripple}")));
    EXPECT_FALSE(bare.startsWith(QLatin1Char('{')));
    EXPECT_EQ(effectIdentifiers(p), (QStringList{bare, blur, wave}));

    const QVariantMap filterEntry = p.postEffectAtIndex(1);
    EXPECT_EQ(filterEntry.value(GX3DataProvider2D::key_postEffectFilterId), QStringLiteral("GXBlurFilter"));
    EXPECT_EQ(filterEntry.value(GX3DataProvider2D::key_postEffectTitle), QStringLiteral("Blur"));
    const QVariantMap compositionEntry = p.postEffectAtIndex(2);
    EXPECT_EQ(compositionEntry.value(GX3DataProvider2D::key_postEffectName), QStringLiteral("Waves/Ripple.qtz"));
    // The composition's title is the base name of its path, "Ripple" from "Waves/Ripple.qtz",
    // whereas the filter entry above takes the given name as its title.
    EXPECT_EQ(compositionEntry.value(GX3DataProvider2D::key_postEffectTitle), QStringLiteral("Ripple"));
    // With three effects, 3 is the first index past the end. Both ends give an empty map and no
    // failure.
    EXPECT_TRUE(p.postEffectAtIndex(3).isEmpty());
    EXPECT_TRUE(p.postEffectAtIndex(-1).isEmpty());
    EXPECT_EQ(p.indexOfPostEffectWithIdentifier(wave), 2);
    EXPECT_EQ(p.indexOfPostEffectWithIdentifier(QStringLiteral("nope")), GX3DataProvider2D::notFound);

    // No parameters yet: nothing is visible.
    EXPECT_FALSE(p.isPostEffect());
    // The first post effect means the first visible one, so a list of three without parameters has
    // none.
    EXPECT_EQ(p.firstPostEffect(), nullptr);
    p.assignParameters(std::make_shared<GXPropertyDict>(QVariantMap{{GXPropertyDict::key_visible, false}}), blur);
    EXPECT_FALSE(p.isPostEffect());
    p.assignParameters(std::make_shared<GXPropertyDict>(QVariantMap{{GXPropertyDict::key_visible, true}}), blur);
    EXPECT_TRUE(p.isPostEffect());
    EXPECT_TRUE(p.isImageProvider());
    // Null parameters are refused and reported by the return value.
    EXPECT_FALSE(p.assignParameters(nullptr, blur));

    // An identifier the list has, or none, is not inserted again.
    EXPECT_FALSE(p.insertPostEffectWithDictionary({{GX3DataProvider2D::key_postEffectId, blur}}, 0));
    EXPECT_FALSE(p.insertPostEffectWithDictionary({{GX3DataProvider2D::key_postEffectTitle, QStringLiteral("x")}}, 0));
    EXPECT_EQ(p.postEffectCount(), 3);

    // Removing takes the parameters along; out-of-range indexes are ignored.
    p.removePostEffectAtIndexes({1, 7});
    // In the order bare, blur, wave, index 1 is blur and 7 lies past the end.
    EXPECT_EQ(effectIdentifiers(p), (QStringList{bare, wave}));
    EXPECT_FALSE(p.postEffectWithIdentifier(blur));
    // Blur was the only visible effect, so the list has none left once it is gone.
    EXPECT_FALSE(p.isPostEffect());
}

TEST(GX3PostEffectListTest, ParameterChangesFlipTheTriggerUntilTheEffectIsRemoved)
{
    EffectListProvider f;
    GX3DataProvider2D& p = f.provider;
    const QString id = f.add(kEffectPass, {{GXFilter::inputScaleKey, 1.0}});
    int flips = 0;
    // Connected after the effect was added, so the count starts with the first write below.
    QObject::connect(&p, &GX3DataProvider2D::postEffectChangeTriggerChanged, [&flips] { ++flips; });

    // The inspector's road: a key path through the container.
    const QString path = QStringLiteral("postEffect.%1.inputScale").arg(id);
    ASSERT_TRUE(KeyValue::setValueForKeyPath(&p, path, 2.5));
    EXPECT_EQ(flips, 1);
    EXPECT_EQ(KeyValue::valueForKeyPath(&p, path).valueOr(QVariant()).toDouble(), 2.5);
    // The list's single effect is visible, so firstPostEffect reaches the same dictionary that the
    // path with the identifier wrote to.
    EXPECT_EQ(KeyValue::valueForKeyPath(&p, QStringLiteral("firstPostEffect.inputScale")).valueOr(QVariant()).toDouble(),
              2.5);

    // A replaced dictionary is no longer heard; the new one is.
    GXPropertyDict* replaced = p.parametersForPostEffect(id);
    // A QPointer turns null when its object is destroyed. The fixture handed over its only
    // reference in add, so a null here means that the provider has released the old dictionary.
    QPointer<GXPropertyDict> replacedGuard(replaced);
    // The test keeps a reference of its own, so this dictionary outlives the removal and can still
    // be written to afterwards.
    auto fresh = std::make_shared<GXPropertyDict>(QVariantMap{{GXPropertyDict::key_visible, true}});
    p.assignParameters(fresh, id);
    EXPECT_TRUE(replacedGuard.isNull()); // the provider let go of it
    fresh->setValue(GXFilter::inputScaleKey, 3.0);
    // The assignment and the write add a single flip between them, taking the count from 1 to 2.
    EXPECT_EQ(flips, 2);

    p.removePostEffectAtIndexes({0});
    fresh->setValue(GXFilter::inputScaleKey, 4.0);
    // Neither the removal nor the write to the detached dictionary adds a flip.
    EXPECT_EQ(flips, 2);
}

TEST(GX3PostEffectListTest, SetPostEffectCopiesTheContainerWithoutObservingIt)
{
    EffectListProvider f;
    const QString id = f.add(kEffectPass, {{GXFilter::inputScaleKey, 1.0}});
    EffectListProvider other;
    // The list of entries and the container with the parameters are set separately. The entries
    // give the order and the filters, the container the dictionary stored under each identifier.
    other.provider.setPostEffects(f.provider.postEffects());
    other.provider.setPostEffect(*f.provider.postEffect());
    GXPropertyDict* copy = other.provider.parametersForPostEffect(id);
    ASSERT_NE(copy, nullptr);
    // A different object with equal values: the container's dictionaries are copied and not
    // shared.
    EXPECT_NE(copy, f.provider.parametersForPostEffect(id));
    EXPECT_EQ(copy->value(GXFilter::inputScaleKey).toDouble(), 1.0);

    int flips = 0;
    QObject::connect(&other.provider, &GX3DataProvider2D::postEffectChangeTriggerChanged, [&flips] { ++flips; });
    copy->setValue(GXFilter::inputScaleKey, 2.0);
    EXPECT_EQ(flips, 0);
    // The write to the copy leaves the first provider's value at 1.0.
    EXPECT_EQ(f.provider.parametersForPostEffect(id)->value(GXFilter::inputScaleKey).toDouble(), 1.0);
}

// Each edit, undone and redone: undo gives back exactly the list before
// (order and every parameter), redo exactly the list after.
TEST(GX3PostEffectListTest, AddRemoveMoveAndHideUndoAndRedo)
{
    EffectListProvider f;
    GX3DataProvider2D& p = f.provider;
    GXUndoManager undo;
    // With grouping by event off, each step opens and closes a group of its own, so one undo()
    // call takes back exactly one edit.
    undo.setGroupsByEvent(false);
    auto step = [&undo](const std::function<void()>& edit) {
        undo.beginUndoGrouping();
        edit();
        undo.endUndoGrouping();
    };

    QString a, b, c;
    step([&] { a = p.addPostEffect(&undo, QStringLiteral("GXBlurFilter"), QStringLiteral("Blur"), 0); });
    step([&] { b = p.addPostEffect(&undo, QStringLiteral("GXMaskFilter"), QStringLiteral("Mask"), 1); });
    step([&] { c = p.addPostEffect(&undo, QStringLiteral("GXDistortionFilter"), QStringLiteral("Displacement"), 2); });
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    ASSERT_FALSE(c.isEmpty());
    EXPECT_EQ(effectIdentifiers(p), (QStringList{a, b, c}));
    // Unlike insertPostEffectWithFilterID, addPostEffect gives the effect starting parameters,
    // among them visible.
    EXPECT_TRUE(visible(p, a));
    // A changed value must come back with an undone removal.
    p.parametersForPostEffect(b)->setValue(GXFilter::inputScaleKey, 0.75);
    // Both values are written straight to the dictionary, outside a step, so the undo stack still
    // holds just the three additions. Undoing the removal of b must therefore bring back the
    // values b had when it was removed, not those it was created with.
    p.parametersForPostEffect(b)->setValue(GXFilter::inputPlacementKey, 1);

    // One edit to run from the order a, b, c. An empty orderAfter skips the order check, because
    // the identifier of a newly added effect is not known in advance.
    struct Edit
    {
        const char* what;
        std::function<bool()> apply;
        QStringList orderAfter;
    };
    // The second index of a move is a slot counted before the effect is taken out. From a, b, c,
    // moving 1 to 3 puts b behind c and gives a, c, b; moving 0 to 3 gives b, c, a.
    const std::vector<Edit> edits{
        {"move first to the end", [&] { return p.movePostEffect(&undo, 0, 3); }, {b, c, a}},
        {"move last to the front", [&] { return p.movePostEffect(&undo, 2, 0); }, {c, a, b}},
        {"move middle down one", [&] { return p.movePostEffect(&undo, 1, 3); }, {a, c, b}},
        {"remove the middle", [&] { return p.removePostEffect(&undo, b); }, {a, c}},
        {"hide the first", [&] { return p.setPostEffectVisible(&undo, a, false); }, {a, b, c}},
        {"add at the front", [&] { return !p.addPostEffect(&undo, QStringLiteral("GXRoundnessFilter"), {}, 0).isEmpty(); },
         {}},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        const auto before = state(p);
        bool done = false;
        step([&] { done = edit.apply(); });
        ASSERT_TRUE(done);
        const auto after = state(p);
        if (!edit.orderAfter.isEmpty()) {
            EXPECT_EQ(effectIdentifiers(p), edit.orderAfter);
        }
        // Makes sure that the edit changed something; otherwise the comparisons after undo and
        // redo would hold trivially.
        EXPECT_NE(after, before);

        undo.undo();
        EXPECT_EQ(state(p), before);
        undo.redo();
        EXPECT_EQ(state(p), after);
        // Leaves the list as it was before the edit, so the next row starts from a, b, c again.
        undo.undo();
        EXPECT_EQ(state(p), before);
    }
    EXPECT_TRUE(visible(p, a));
    // The removal row took b out and undo put it back, with the value written after b was created.
    EXPECT_EQ(p.postEffectWithIdentifier(b)->value(GXFilter::inputScaleKey).toDouble(), 0.75);

    // Undoing the three additions empties the list.
    undo.undo();
    undo.undo();
    undo.undo();
    EXPECT_TRUE(p.postEffects().isEmpty());
    EXPECT_FALSE(p.isPostEffect());
    undo.redo();
    // Redoing the first addition brings the effect back under its old identifier, not a new one,
    // so later undo and redo steps can still find it.
    EXPECT_EQ(effectIdentifiers(p), QStringList{a});
    EXPECT_TRUE(visible(p, a));

    // Edits that change nothing register nothing.
    EXPECT_FALSE(p.movePostEffect(&undo, 0, 5));
    EXPECT_FALSE(p.removePostEffect(&undo, QStringLiteral("nope")));
    // addPostEffect refuses a filter name that is not registered and returns an empty identifier.
    // insertPostEffectWithFilterID accepts such a name, which the test of unavailable effects
    // makes use of.
    EXPECT_TRUE(p.addPostEffect(&undo, QStringLiteral("NoSuchFilter"), {}, 0).isEmpty());
    EXPECT_EQ(effectIdentifiers(p), QStringList{a});
}

// ---- Filters by name ---------------------------------------------------------

// The effects of the add-effect menu, each with the texture it starts with.
TEST(GX3PostEffectListTest, EffectsOfTheMenuAreCreatedByName)
{
    struct Case
    {
        const char* filter;
        // Given for each effect, but compared only when the filter has a texture input; otherwise
        // the test expects no texture reference at all.
        const char* texture;
    };
    const Case cases[] = {
        {"GXDistortionFilter", "Masks/clouds.jpg"},  {"GXSideDistortionFilter", "Masks/clouds.jpg"},
        {"GXRoundnessFilter", "Masks/clouds.jpg"},   {"GXBrushFilter", "Masks/clouds.jpg"},
        {"GXOuterDefectsFilter", "Masks/Mask13.jpg"}, {"GXErosionFilter", "Masks/Mask27.jpg"},
        {"GXMaskFilter", "Masks/Mask13.jpg"},        {"GXBlurFilter", "Masks/clouds.jpg"},
    };
    EffectListProvider f;
    GX3DataProvider2D& p = f.provider;
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.filter);
        SCOPED_TRACE(c.filter);
        // The undo manager may be null; the effect is then added without being registered for
        // undo.
        const QString id = p.addPostEffect(nullptr, name, name, p.postEffectCount());
        ASSERT_FALSE(id.isEmpty()) << "not registered";
        const qsizetype index = p.indexOfPostEffectWithIdentifier(id);
        std::shared_ptr<CIFilter> filter = p.compositionAtIndex(index);
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->name(), name);
        EXPECT_EQ(p.compositionAtIndex(index), filter); // made once, kept
        EXPECT_TRUE(p.isPostEffectAvailableAtIndex(index));

        const QVariantMap parameters = *p.postEffectWithIdentifier(id);
        EXPECT_TRUE(parameters.value(GXPropertyDict::key_visible).toBool());
        // Only effects with a texture input get a texture.
        if (filter->inputKeys().contains(GXFilter::inputTextureKey)) {
            EXPECT_EQ(parameters.value(GXPropertyDict::key_inputTextureDataRef).toString(),
                      QString::fromLatin1(c.texture));
        } else {
            EXPECT_FALSE(parameters.contains(GXPropertyDict::key_inputTextureDataRef));
        }
        // The height and the input image are supplied when the list is applied, so they do not
        // belong in the stored parameters.
        EXPECT_FALSE(parameters.contains(GXFilter::inputHeightKey));
        EXPECT_FALSE(parameters.contains(kCIInputImageKey));
        if (filter->inputKeys().contains(GXFilter::inputXPanKey)) {
            // The two pan inputs are stored as one point under the pan key, starting at zero.
            EXPECT_EQ(parameters.value(GXPropertyDict::key_pan).toPointF(), QPointF(0, 0));
        }
    }

    // All of them applied to content, one after the other, render.
    const CIImage result = f.apply(content(40, 20), 20.0);
    // Asks for at least the 50 x 30 area that the margin of 5 gives; the effects may make the
    // extent larger.
    EXPECT_TRUE(result.extent().contains(QRectF(0, 0, 50, 30)));
    const CIBitmap pixels = CIContext().createBitmap(result, QRectF(0, 0, 50, 30));
    EXPECT_EQ(pixels.width(), 50);
}

TEST(GX3PostEffectListTest, UnavailableEffectsPassTheirInputThrough)
{
    EffectListProvider f;
    GX3DataProvider2D& p = f.provider;
    // Inserting does not check the name, so the list can hold an effect whose filter cannot be
    // created.
    const QString unknown = f.add(QStringLiteral("NoSuchFilter"));
    const QString composition = p.insertPostEffectWithFilterID(QString(), QStringLiteral("Ripple"), 1);
    p.assignParameters(std::make_shared<GXPropertyDict>(QVariantMap{{GXPropertyDict::key_visible, true}}),
                       composition);
    f.add(kEffectPass);
    EXPECT_FALSE(p.isPostEffectAvailableAtIndex(0));
    EXPECT_FALSE(p.isPostEffectAvailableAtIndex(1));
    EXPECT_TRUE(p.isPostEffectAvailableAtIndex(2));
    // Three effects occupy indexes 0 to 2, so 3 is past the end and counts as unavailable.
    EXPECT_FALSE(p.isPostEffectAvailableAtIndex(3));
    EXPECT_FALSE(p.compositionAtIndex(0));
    EXPECT_FALSE(p.compositionAtIndex(1));

    // The unknown filter still expanded the image; the recorder gets it.
    f.apply(content(40, 20), 20.0);
    const std::vector<Record> records = takeRecords();
    // One record, from the recorder at the end: the two effects before it were skipped without
    // stopping the chain.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].inputExtent, QRectF(0, 0, 50, 30));

    // In single-composition mode nothing runs at all.
    p.setPostEffectPath(QByteArray("bplist00"));
    // Setting a composition path switches the mode. The image then keeps its 40 x 20 extent, so
    // the expansion is left out along with the effects.
    EXPECT_TRUE(p.isSingleCompositionMode());
    EXPECT_EQ(f.apply(content(40, 20), 20.0).extent(), QRectF(0, 0, 40, 20));
    EXPECT_TRUE(takeRecords().empty());
}

// ---- Applying the list -------------------------------------------------------

// Which effect expands the image, by how much, and what each effect is
// handed: content 40 x 20, input height 20.
TEST(GX3PostEffectListTest, TheFirstEffectThatNeedsRoomExpandsOnce)
{
    struct Case
    {
        const char* what;
        QStringList filters;
        QList<bool> visible;
        QList<QRectF> handed; // to each recorder that ran, in order
        QRectF result;
    };
    // The usual margin is a quarter of the input height on each side: 20 / 4 = 5 turns 40 x 20
    // into 50 x 30. Outer defects in first place get 10 a side, hence 60 x 40. The origin stays at
    // 0, 0 because the grown image is moved back to it.
    const QRectF plain(0, 0, 40, 20), half(0, 0, 50, 30), full(0, 0, 60, 40);
    // The image grows at most once. A mask in front leaves that to the effect behind it, and a
    // mask alone never grows it. Outer defects behind another effect find the image already grown
    // and keep the smaller margin.
    const std::vector<Case> cases{
        {"empty list", {}, {}, {}, plain},
        {"one effect", {kEffectPass}, {true}, {half}, half},
        {"mask first, then an effect", {kMaskLike, kEffectPass}, {true, true}, {plain, half}, half},
        {"outer defects first", {kOuterDefectsLike, kEffectPass}, {true, true}, {full, full}, full},
        {"outer defects after another", {kEffectPass, kOuterDefectsLike}, {true, true}, {half, half}, half},
        {"hidden effects are skipped", {kEffectPass, kMaskLike}, {false, true}, {plain}, plain},
        {"an effect that gives nothing", {kGivesNothing, kEffectPass}, {true, true}, {half, half}, half},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectListProvider f;
        for (qsizetype i = 0; i < c.filters.size(); ++i) {
            const QString id = f.add(c.filters[i]);
            // add always makes the effect visible, so the row's flag is written afterwards.
            f.provider.parametersForPostEffect(id)->setValue(GXPropertyDict::key_visible, c.visible[i]);
        }
        const CIImage result = f.apply(content(40, 20), 20.0);
        EXPECT_EQ(result.extent(), c.result);
        const std::vector<Record> records = takeRecords();
        // A hidden effect leaves no record, while one that gives nothing does, so handed has an
        // entry for each effect that ran.
        ASSERT_EQ(qsizetype(records.size()), c.handed.size());
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(records[i].inputExtent, c.handed[qsizetype(i)]) << i;
    }
}

TEST(GX3PostEffectListTest, ParametersAreSetByInputName)
{
    EffectListProvider f;
    f.add(kEffectPass, {
                     {GXFilter::inputScaleKey, 3.0},
                     {GXPropertyDict::key_pan, QStringLiteral("{2, -5}")},
                     // The text forms of the pan are the inspector's; "Pan" wins.
                     {GXFilter::inputXPanKey, QStringLiteral("99.0")},
                     {GXPropertyDict::key_inputTextureDataRef, QStringLiteral("Masks/Mask13.jpg")},
                     {QStringLiteral("inputUnknown"), 7.0},
                     {GXFilter::inputHeightKey, 1000.0}, // the pipeline's own
                 });
    // The input height of 20, the scale of 2 and the factor of 0.5 differ from one another, so
    // mixed-up arguments would show in the checks below.
    f.apply(content(40, 20), 20.0, 2.0, 0.5);
    const std::vector<Record> records = takeRecords();
    ASSERT_EQ(records.size(), 1u);
    const QVariantMap& n = records[0].numbers;
    EXPECT_EQ(n.value(GXFilter::inputScaleKey).toDouble(), 3.0);
    // The pan text "{2, -5}" is split into x = 2 and y = -5, and the 99 stored under the x pan
    // input does not get through.
    EXPECT_EQ(n.value(GXFilter::inputXPanKey).toDouble(), 2.0);
    EXPECT_EQ(n.value(GXFilter::inputYPanKey).toDouble(), -5.0);
    EXPECT_EQ(n.value(GXFilter::inputXPanKey).metaType().id(), QMetaType::Float);
    // The height passed to the call replaces the 1000 stored among the parameters.
    EXPECT_EQ(n.value(GXFilter::inputHeightKey).toDouble(), 20.0);
    EXPECT_EQ(n.value(GXFilter::inputDrawScaleKey).toDouble(), 2.0);
    EXPECT_EQ(n.value(GXFilter::inputEffectsScaleFactorKey).toDouble(), 0.5);
    ASSERT_TRUE(records[0].textureExtent);
    // The expected size is read from the picture in the masks folder, so the check does not depend
    // on fixed dimensions.
    const QSize picture = QImage(GXWorkspace::masksFolder() + QStringLiteral("/Mask13.jpg")).size();
    EXPECT_EQ(records[0].textureExtent->size(), QSizeF(picture));

    // A point value serves as well as its text; the old "inputMask" name
    // reaches the texture input.
    EffectListProvider g;
    g.add(kEffectPass, {{GXPropertyDict::key_pan, QPointF(1.5, 2.5)},
                  {GXPropertyDict::key_inputMaskDataRef, QStringLiteral("Masks/clouds.jpg")}});
    g.apply(content(10, 10), 4.0);
    const std::vector<Record> second = takeRecords();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].numbers.value(GXFilter::inputXPanKey).toDouble(), 1.5);
    EXPECT_EQ(second[0].numbers.value(GXFilter::inputYPanKey).toDouble(), 2.5);
    EXPECT_TRUE(second[0].textureExtent);

    // The in-house authoring mode types the pan fields' text directly.
    EffectListProvider h;
    h.add(kEffectPass, {{GXFilter::inputXPanKey, QStringLiteral("7.5")}, {GXFilter::inputYPanKey, QPointF(1, 1)}});
    // A local list value, so setting the mode on it leaves the provider's own list alone.
    GX3DataProvider2D::PostEffectList authoring = h.provider.postEffectList();
    authoring.authoringMode = true;
    h.provider.imageByApplyingPostEffects(authoring, content(10, 10), 4.0, QSizeF(10, 10), 1.0, 1.0);
    const std::vector<Record> third = takeRecords();
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].numbers.value(GXFilter::inputXPanKey), QVariant(7.5f));
    // Authoring mode takes the pan fields as text: "7.5" becomes the float 7.5, while the point
    // stored for y is not text and sets nothing.
    EXPECT_FALSE(third[0].numbers.contains(GXFilter::inputYPanKey));
}

// Texture names resolve inside the document's resources, the container's
// resources and the content library only; an effect whose texture cannot
// be had passes its input through.
TEST(GX3PostEffectListTest, TexturesAreConfinedAndMissingOnesPassThrough)
{
    QTemporaryDir package;
    ASSERT_TRUE(package.isValid());
    ASSERT_TRUE(QDir(package.path()).mkpath(QStringLiteral("Resources")));
    // The two textures have different sizes, 3 x 7 and 9 x 2, so the extent in the record tells
    // which file a reference was resolved to.
    QImage tall(3, 7, QImage::Format_ARGB32);
    tall.fill(Qt::gray);
    ASSERT_TRUE(tall.save(package.path() + QStringLiteral("/Resources/PackageTexture.png")));
    // The container's resources folder may not exist yet, and saving a picture does not create it.
    ASSERT_TRUE(QDir().mkpath(GXWorkspace::getSandboxResourcesPath()));
    QImage wide(9, 2, QImage::Format_ARGB32);
    wide.fill(Qt::gray);
    const QString containerTexture = GXWorkspace::getSandboxResourcesPath() + QStringLiteral("/ContainerTexture.png");
    ASSERT_TRUE(wide.save(containerTexture));

    struct Case
    {
        const char* dataRef;
        std::optional<QSizeF> texture; // nothing: the effect did not run
    };
    const Case cases[] = {
        {"PackageTexture.png", QSizeF(3, 7)},
        {"ContainerTexture.png", QSizeF(9, 2)},
        {"/somewhere/else/ContainerTexture.png", QSizeF(9, 2)}, // by its file name
        {"Masks/doesNotExist.jpg", std::nullopt},
        {"../../../../../../etc/passwd", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataRef);
        EffectListProvider f;
        f.provider.setPackageFolder(package.path());
        f.add(kEffectPass, {{GXPropertyDict::key_inputTextureDataRef, QString::fromUtf8(c.dataRef)}});
        const CIImage result = f.apply(content(40, 20), 20.0);
        // Expanded either way: the image the effect would have had.
        EXPECT_EQ(result.extent(), QRectF(0, 0, 50, 30));
        const std::vector<Record> records = takeRecords();
        // Without a texture the effect is not run at all, so there is no record, although the
        // image has been expanded for it.
        if (!c.texture) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        ASSERT_TRUE(records[0].textureExtent);
        EXPECT_EQ(records[0].textureExtent->size(), *c.texture);
    }
    // This file lies outside the temporary package, so QTemporaryDir does not delete it along with
    // the rest.
    QFile::remove(containerTexture);
}

TEST(GX3PostEffectListTest, TheFinalKernelTurnsRedIntoAlpha)
{
    EffectListProvider f;
    CIBitmap bitmap(2, 1);
    // Red becomes alpha, and the colour is multiplied by it: with red 0.5 the pixel 0.5, 0.25, 1
    // turns into 0.25, 0.125, 0.5 with alpha 0.5. The second pixel has red 1 and stays opaque.
    bitmap.setPixel(0, 0, CIFloat4{0.5f, 0.25f, 1.0f, 1.0f});
    bitmap.setPixel(1, 0, CIFloat4{1.0f, 1.0f, 1.0f, 1.0f});
    // The list is empty here, so the kernel runs even when there is no effect to apply.
    const CIImage result = f.apply(CIImage::imageWithBitmap(bitmap), 1.0);
    const CIBitmap out = CIContext().createBitmap(result, QRectF(0, 0, 2, 1));
    const CIFloat4 half = out.pixel(0, 0);
    EXPECT_NEAR(half[3], 0.5f, 1e-3);
    EXPECT_NEAR(half[0], 0.25f, 1e-3);
    EXPECT_NEAR(half[1], 0.125f, 1e-3);
    EXPECT_NEAR(half[2], 0.5f, 1e-3);
    EXPECT_NEAR(out.pixel(1, 0)[3], 1.0f, 1e-3);
}

TEST(GX3PostEffectListTest, GapIsTheMarginOfTheLastApplication)
{
    EffectListProvider f;
    GX3DataProvider2D& p = f.provider;
    EXPECT_EQ(p.gapSizeForSize(QSizeF(40, 20)), QSizeF(0, 0));

    const QString id = f.add(kEffectPass);
    // Content 40 x 20, input height 20: 5 more on each side.
    f.apply(content(40, 20), 20.0);
    // gapSize is a fraction of the content, 5 / 40 across and 5 / 20 down, whereas gapSizeForSize
    // answers in the units of the size it is given: for 80 x 40 the margin is 40 / 4 = 10.
    EXPECT_EQ(p.gapSize(), QSizeF(5.0 / 40.0, 5.0 / 20.0));
    // Measured on a clear image; the one-line height of this source is the
    // whole height.
    EXPECT_EQ(p.gapSizeForSize(QSizeF(80, 40)), QSizeF(10, 10));
    p.parametersForPostEffect(id)->setValue(GXPropertyDict::key_visible, false);
    // Without a visible effect nothing is expanded, so the margin is measured as zero again.
    EXPECT_EQ(p.gapSizeForSize(QSizeF(80, 40)), QSizeF(0, 0));
}

TEST(GX3PostEffectListTest, ContentImageWithPostEffectsNeedsALineHeight)
{
    EffectListProvider f;
    f.add(kEffectPass);
    // No input height is passed here; the provider takes it from its data source. The 20 high
    // rectangle gives a margin of 5 and so 50 x 30.
    const std::optional<CIImage> image = f.provider.imageWithPostEffects(content(40, 20), QSizeF(40, 20), 1.0, 1.0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->extent(), QRectF(0, 0, 50, 30));

    // Without a data source there is no line height to measure the margin from, so the result is
    // empty and not an image left as it was.
    GX3DataProvider2D sourceless;
    EXPECT_FALSE(sourceless.imageWithPostEffects(content(40, 20), QSizeF(40, 20), 1.0, 1.0));
}

// The canvas renders on a background queue while the main thread renders
// for export: both apply the same list, sharing the live filters and the
// texture cache.
TEST(GX3PostEffectListTest, ApplyingFromSeveralThreadsAtOnce)
{
    EffectListProvider f;
    f.provider.addPostEffect(nullptr, QStringLiteral("GXMaskFilter"), {}, 0);
    f.provider.addPostEffect(nullptr, QStringLiteral("GXBlurFilter"), {}, 1);
    f.provider.addPostEffect(nullptr, QStringLiteral("GXDistortionFilter"), {}, 2);
    // Taken once before the threads start. They all read this one list and so use the same live
    // filters.
    const GX3DataProvider2D::PostEffectList list = f.provider.postEffectList();
    const CIImage input = content(24, 12);
    // Rendered on one thread before the others start. The input height of 12 gives a margin of 3,
    // so 24 x 12 content covers 30 x 18.
    const CIBitmap reference =
        CIContext().createBitmap(f.provider.imageByApplyingPostEffects(list, input, 12, QSizeF(24, 12), 1, 1),
                                 QRectF(0, 0, 30, 18));

    // The threads add to one counter, hence the atomic; the only check is made on the test's own
    // thread after they have finished.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 8; ++i) {
                const CIImage result = f.provider.imageByApplyingPostEffects(list, input, 12, QSizeF(24, 12), 1, 1);
                // Each pass makes its own context, so the threads share the provider, the list and
                // the input, but no renderer.
                const CIBitmap pixels = CIContext().createBitmap(result, QRectF(0, 0, 30, 18));
                // Compares alpha alone, pixel by pixel. Parameters or textures mixed up between
                // two threads would show as differences from the reference.
                for (int y = 0; y < 18; ++y)
                    for (int x = 0; x < 30; ++x)
                        if (std::abs(pixels.pixel(x, y)[3] - reference.pixel(x, y)[3]) > 1e-6f)
                            ++mismatches;
            }
        });
    }
    // The threads capture the locals by reference, so they must end before the counter is read and
    // before those locals are destroyed.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
