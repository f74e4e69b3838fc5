/*
 * Keeps one style's lighting as a dictionary plus ambient colour, brightness and rig angle, and
 * turns it into engine lights when a viewport step asks. The setters store a value and clear the
 * cache flag; beginUpdateViewport then rebuilds the lights once under the engine lock and sets the
 * flag again. serialize and deserialize both pass spots through readSpots, so what is written and
 * what is taken in share one form. The unit holds no pointers to engine lights: they are found by
 * name in the scene, which is also how updateCastShadow reaches them after they have been made.
 */
#include "Sources/Core3/Style3D/GX3LightingUnit3D.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/PropertyListValues.h"
#include "Sources/Core3/Core3Logging.h"
#include "Sources/Core3/Style3D/GX3Unit3DArchive.h"
#include "Sources/Foundation/ColorAdditions.h"
#include "Sources/Foundation/GXPosition.h"
#include "Sources/Ogre/Core/ZNOgreLock.h"
#include "Sources/Ogre/Core/ZNUtilities.h"
#include "Sources/Ogre/Renderer/CGXSceneManager.h"

#include <OgreEntity.h>
#include <OgreLight.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <QLoggingCategory>

#include <cmath>
#include <optional>

namespace {

// Looked up before it is created, so repeated updates of one scene share a single node.
const char* const lightNodeName = "LightNode";

using GX3Unit3DArchive::colorOf;

// Takes components from 0 to 1 and gives the archived bytes in which the dictionary holds its
// colours.
QByteArray colorArchive(double r, double g, double b, double a)
{
    return ColorAdditions::archiveWithColor(QColor::fromRgbF(float(r), float(g), float(b), float(a)));
}

// Alpha is scaled too and nothing is clamped: (0.5, 0.5, 0.5, 1) at factor 2 gives (1, 1, 1, 2).
Ogre::ColourValue scaled(Ogre::ColourValue c, float factor)
{
    return Ogre::ColourValue(c.r * factor, c.g * factor, c.b * factor, c.a * factor);
}

// A wrong entry of an archive is left out, and said so with its key.
void warnDroppedLight(const QString& key, const QString& why)
{
    // The two-argument arg fills both markers in one pass, so a "%2" inside a key read from a
    // document stays as it is.
    qCWarning(lcEngine3D).noquote() << QStringLiteral("lighting: \"%1\" left out: %2").arg(key, why);
}

} // namespace

// The dictionary is set directly, without a signal, and the cache starts invalid, so the first
// viewport step builds the lights.
GX3LightingUnit3D::GX3LightingUnit3D(QObject* parent)
    : QObject(parent)
    , m_lightDictionary(defaultLightDictionary())
{
}

// The spots use the angle form, in radians, which beginUpdateViewport reads directly and readSpots
// turns into positions. Spot1 at -1.09 stands at about (-0.89, 0, -0.46) times the rig's radius.
// Height and shadow are not listed, so they read as 0 and false.
QVariantMap GX3LightingUnit3D::defaultLightDictionary()
{
    const QByteArray white = colorArchive(1, 1, 1, 1);
    QVariantMap spots;
    const std::pair<const char*, double> angles[] = {{"Spot1", -1.09}, {"Spot2", 2.12}, {"Spot3", 1.12}, {"Spot4", -2.0}};
    for (const auto& [name, angle] : angles) {
        QVariantMap spot;
        spot.insert(key_state, false);
        spot.insert(key_angle, angle);
        spot.insert(key_diffuseColor, white);
        spot.insert(key_specularColor, white);
        spots.insert(QString::fromLatin1(name), spot);
    }
    return {{key_spotlights, spots}};
}

// An invalid colour is stored as well; serialize then writes no ambient entry.
void GX3LightingUnit3D::setAmbientLight(const QColor& color)
{
    m_ambientLight = color;
    setCacheInvalidate();
}

void GX3LightingUnit3D::setBrightness(float brightness)
{
    m_brightness = brightness;
    setCacheInvalidate();
}

// The turn moves the spots only; the directional light does not use it.
void GX3LightingUnit3D::setNodeAngle(float radians)
{
    m_nodeAngle = radians;
    setCacheInvalidate();
}

// Stored as given, without readSpots, so both the angle form and the position form must stay
// readable in beginUpdateViewport. With an empty dictionary that method returns early and leaves
// the scene as it is, ambient colour included.
void GX3LightingUnit3D::setLightDictionary(const QVariantMap& dictionary)
{
    m_lightDictionary = dictionary;
    setCacheInvalidate();
}

// The copy has no parent and starts with an invalid cache, so it sets up its lights at its own
// first viewport step, whatever the state of this unit's cache.
std::unique_ptr<GX3LightingUnit3D> GX3LightingUnit3D::copy() const
{
    auto unit = std::make_unique<GX3LightingUnit3D>();
    unit->setAmbientLight(m_ambientLight);
    unit->setNodeAngle(m_nodeAngle);
    unit->setBrightness(m_brightness);
    unit->setLightDictionary(m_lightDictionary);
    return unit;
}

// The rig's lights share one node and are placed each on its own, through
// the lights' own position and direction.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

void GX3LightingUnit3D::beginUpdateViewport(Ogre::Viewport*, Ogre::SceneManager* scene)
{
    // The flag does not remember which scene it was set for. Whoever uses the unit with another
    // scene has to invalidate it first, as the material preview does before and after its render.
    if (!scene || m_cacheValid || m_lightDictionary.isEmpty())
        return;
    // Held until the method returns, so the scene is changed as one step for other users of the
    // lock.
    ZNOgreLock::Locker locker;
    Ogre::SceneNode* root = scene->getRootSceneNode();
    Ogre::SceneNode* lightNode = nullptr;
    // Asking the engine for an unknown node name throws, hence the test before the lookup.
    if (scene->hasSceneNode(lightNodeName))
        lightNode = scene->getSceneNode(lightNodeName);
    else
        lightNode = root->createChildSceneNode(lightNodeName);

    // The object whose size sets the distance of the lights. "mainObject" wins when both names
    // exist; with neither, the size and so the radius stay zero.
    Ogre::Entity* reference = nullptr;
    if (scene->hasEntity("mainObject"))
        reference = scene->getEntity("mainObject");
    else if (scene->hasEntity("MaterialPreviewSampleEntity"))
        reference = scene->getEntity("MaterialPreviewSampleEntity");
    Ogre::Vector3 size = Ogre::Vector3::ZERO;
    if (reference) {
        const Ogre::AxisAlignedBox& box = reference->getBoundingBox();
        // Only a finite box has corners to subtract. An infinite one gives an infinite size and an
        // empty one keeps zero.
        if (box.isInfinite())
            size = Ogre::Vector3(INFINITY, INFINITY, INFINITY);
        else if (box.isFinite())
            size = box.getMaximum() - box.getMinimum();
    }

    // Set ahead of the node check, so it takes effect even when there is no node. Brightness does
    // not scale it.
    scene->setAmbientLight(ColorAdditions::ogreColor(m_ambientLight));
    if (!lightNode) {
        ZNLogMessage(ZNLogTypeDefault, "Light Scene: light node not found.");
        // Marked valid here too, so the message comes once per invalidation and not at each
        // viewport step.
        m_cacheValid = true;
        return;
    }
    // The engine refuses to attach an object that is already attached, so all lights come off
    // before they are put back below. Lights whose entry has gone from the dictionary stay
    // detached but are not destroyed.
    lightNode->detachAllObjects();
    // Uses the box diagonal: a size of (3, 4, 12) has length 13 and gives a radius of 22.75.
    const float radius = 1.75f * size.length();
    const float a0 = m_nodeAngle;

    if (m_lightDictionary.contains(key_directionalLight)) {
        const QVariantMap d = m_lightDictionary.value(key_directionalLight).toMap();
        Ogre::Light* light = nullptr;
        // Type and shadow setting are given at creation only; a light found by name keeps them.
        if (scene->hasLight("DirectionalLight")) {
            light = scene->getLight("DirectionalLight");
        } else {
            light = scene->createLight("DirectionalLight");
            light->setType(Ogre::Light::LT_DIRECTIONAL);
            light->setCastShadows(false);
        }
        // A directional light that is switched off stays visible and attached but black, unlike an
        // off spot, which is hidden. A colour that can't be read also leaves its black in place.
        Ogre::ColourValue diffuse(0, 0, 0, 1);
        Ogre::ColourValue specular(0, 0, 0, 1);
        if (d.value(key_state).toBool()) {
            if (const auto c = colorOf(d.value(key_diffuseColor)))
                diffuse = ColorAdditions::ogreColor(*c);
            if (const auto c = colorOf(d.value(key_specularColor)))
                specular = ColorAdditions::ogreColor(*c);
        }
        light->setDiffuseColour(scaled(diffuse, m_brightness));
        light->setSpecularColour(scaled(specular, m_brightness));
        light->setPosition(Ogre::Vector3::ZERO);
        const float h = d.value(key_height).toFloat();
        // Both parts carry the radius, so only their ratio sets the slope: height 1 at radius 10
        // gives (0, 10, 5).
        light->setDirection(Ogre::Vector3(0, h * radius, 0.5f * radius));
        light->setVisible(true);
        lightNode->attachObject(light);
    }

    // A missing or wrongly typed entry reads as an empty map and the loop does nothing. The map is
    // sorted by name, which decides which spots come first when there are too many.
    const QVariantMap spots = m_lightDictionary.value(key_spotlights).toMap();
    int index = 0;
    for (auto it = spots.cbegin(); it != spots.cend(); ++it) {
        // Skipped before the count, so a bad entry neither uses up one of the allowed lights nor
        // shifts the fallback angle of those after it.
        if (it.value().typeId() != QMetaType::QVariantMap)
            continue;
        // Tested before counting up: indices 0 to 7 are drawn, and the ninth usable entry brings
        // the warning and ends the loop.
        if (index == kMaxSpotlights) {
            qCWarning(lcEngine3D).noquote()
                << QStringLiteral("lighting: %1 spot lights listed, the first %2 are drawn")
                       .arg(spots.size())
                       .arg(kMaxSpotlights);
            break;
        }
        const int i = index++;
        const QVariantMap spot = it.value().toMap();
        const bool state = spot.value(key_state).toBool();
        const Ogre::String name = it.key().toStdString();
        Ogre::Light* light = nullptr;
        // The engine refuses a second light of the same name, so an existing one is updated in
        // place.
        if (scene->hasLight(name)) {
            light = scene->getLight(name);
        } else {
            light = scene->createLight(name);
            light->setType(Ogre::Light::LT_SPOTLIGHT);
        }
        // Half grey stands in when the spot has no readable diffuse colour.
        Ogre::ColourValue color(0.5f, 0.5f, 0.5f, 1);
        if (const auto c = colorOf(spot.value(key_diffuseColor)))
            color = ColorAdditions::ogreColor(*c);
        light->setDiffuseColour(scaled(color, m_brightness));
        light->setSpecularColour(scaled(color, m_brightness));

        Ogre::Vector3 position;
        // A stored position is in units of the radius and is turned about the vertical axis, which
        // leaves its height alone. With radius 10 and a turn of 90 degrees, (0, 0.5, 1) becomes
        // (10, 5, 0).
        if (spot.value(key_position).typeId() == qMetaTypeId<GXPosition>()) {
            const GXPosition p = spot.value(key_position).value<GXPosition>();
            const Ogre::Quaternion q(Ogre::Radian(a0), Ogre::Vector3::UNIT_Y);
            position = radius * (q * Ogre::Vector3(float(p.x()), float(p.y()), float(p.z())));
        } else {
            // Angle 0 lies on the negative Z side. Without an angle the spots are spread by index
            // in quarter turns: index 1 gives a theta of pi/2 and, with no rig turn, stands on the
            // positive X side; index 4 is back at the place of index 0.
            const double theta = spot.contains(key_angle) ? spot.value(key_angle).toDouble() : i * 2 * M_PI * 0.25;
            const double h = spot.value(key_height).toDouble();
            position = radius * Ogre::Vector3(float(std::sin(theta + a0)), float(h), float(-std::cos(theta + a0)));
        }
        light->setPosition(position);
        // Points the light back at the node's origin, from which the position is measured.
        light->setDirection(-position);
        // The angles are full cone angles: light fades linearly from the axis to 60 degrees on
        // either side.
        light->setSpotlightRange(Ogre::Degree(0), Ogre::Degree(120), 1.0f);
        // The range alone decides. The other three numbers read as 0 when absent, and without a
        // range the light keeps the attenuation it has.
        if (spot.contains(QStringLiteral("AttenuationRange")))
            light->setAttenuation(spot.value(QStringLiteral("AttenuationRange")).toFloat(),
                                  spot.value(QStringLiteral("AttenuationConstant")).toFloat(),
                                  spot.value(QStringLiteral("AttenuationLinear")).toFloat(),
                                  spot.value(QStringLiteral("AttenuationQuadratic")).toFloat());
        // Spots that are off are placed and attached all the same, so updateCastShadow still finds
        // them by name.
        light->setVisible(state);
        lightNode->attachObject(light);
        if (state) {
            // The cast gives null for a scene manager of another class, and the notice is then
            // left out.
            if (auto* ours = dynamic_cast<CGXSceneManager*>(scene))
                ours->movableObjectMoved(light);
        }
    }
    // Written to the field directly, so no cacheValidChanged goes out, unlike with setCacheValid.
    m_cacheValid = true;
}

#pragma GCC diagnostic pop

// Neither creates lights nor looks at the cache flag, so it belongs after beginUpdateViewport for
// the same scene. Without a scene the answer is false.
bool GX3LightingUnit3D::updateCastShadow(bool suppress, Ogre::SceneManager* scene)
{
    if (!scene)
        return false;
    ZNOgreLock::Locker locker;
    bool casting = false;
    const QVariantMap spots = m_lightDictionary.value(key_spotlights).toMap();
    for (auto it = spots.cbegin(); it != spots.cend(); ++it) {
        const Ogre::String name = it.key().toStdString();
        // An entry may have no engine light, for instance one beyond the drawn limit.
        if (!scene->hasLight(name))
            continue;
        const QVariantMap spot = it.value().toMap();
        // Missing keys read as false. The result is written in both directions, so a light that
        // cast before is switched off when its spot no longer qualifies or when suppress is set.
        const bool cast = spot.value(key_state).toBool() && spot.value(key_shadow).toBool() && !suppress;
        scene->getLight(name)->setCastShadows(cast);
        casting = casting || cast;
    }
    return casting;
}

// The spots as a read gives them: places as positions (an angle is the
// older form), colours re-archived, anything unreadable dropped. Writing
// them in this form keeps an archive the same through a read.
QVariantMap GX3LightingUnit3D::readSpots(const QVariantMap& spots)
{
    using PropertyListValues::finiteNumberAs;
    // The given map is not changed; each spot is rebuilt key by key. Keys come sorted, so "angle"
    // is handled before "position", and a stored position replaces the one worked out from the
    // angle.
    QVariantMap newSpots;
    for (auto it = spots.cbegin(); it != spots.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap) {
            warnDroppedLight(it.key(), QStringLiteral("no spot dictionary"));
            continue;
        }
        const QVariantMap s = it.value().toMap();
        // Names the entry in warnings by its path, such as "Spot1/angle".
        const auto keyOf = [&it](const QString& key) { return it.key() + QLatin1Char('/') + key; };
        // Numbers that place or dim the light are kept only when finite
        // in single precision, the precision the engine takes them in.
        const auto number = [&](const QString& key) -> std::optional<double> {
            if (!s.contains(key))
                return std::nullopt;
            // The test is in float but the value is returned as double, so nothing is rounded.
            // 1e39 is a finite double, yet too large for a float, and is dropped.
            if (!finiteNumberAs<float>(s.value(key))) {
                warnDroppedLight(keyOf(key), QStringLiteral("no finite number"));
                return std::nullopt;
            }
            return s.value(key).toDouble();
        };
        QVariantMap n;
        for (auto k = s.cbegin(); k != s.cend(); ++k) {
            const QString& key = k.key();
            // These are never copied as such. They only feed the position: height together with an
            // angle, X, Y and Z as a set of three further down.
            if (key == key_height || key == QLatin1String("X") || key == QLatin1String("Y")
                || key == QLatin1String("Z"))
                continue;
            if (key == key_angle) {
                // An angle is the older form of the spot's place: it was
                // lit from (sin a, h, -cos a) before the rig's turn, so
                // the position reads as that place.
                const std::optional<double> angle = number(key_angle);
                // The loop goes on to the other keys, and X, Y and Z can still give the spot its
                // place.
                if (!angle)
                    continue;
                const double a = *angle;
                // A height that is missing or unreadable counts as 0 and does not cost the spot
                // its angle.
                const double h = number(key_height).value_or(0.0);
                // The height is kept only while sine and height together stay within length 1.
                // Angle 0 with height 0.5 gives (0, 0.5, -1); angle pi/2 with height 0.5 has
                // length 1.12, so the height falls to 0 and the place is (1, 0, 0).
                const double y = std::sqrt(std::sin(a) * std::sin(a) + h * h) > 1 ? 0 : h;
                const double z = -std::cos(a);
                n.insert(key_position, QVariant::fromValue(GXPosition(std::sin(a), y, z)));
                // Follows the sign of z, so angle 0, with z at -1, sets it to true. It replaces a
                // stored "OppositeSide", which sorts earlier and was copied already.
                n.insert(key_oppositeSide, z < 0);
                continue;
            }
            if (key == key_diffuseColor || key == key_specularColor) {
                // Decoding and archiving again gives each readable colour the same form, whichever
                // form colorOf accepted.
                if (const auto c = colorOf(k.value()))
                    n.insert(key, ColorAdditions::archiveWithColor(*c));
                else
                    warnDroppedLight(keyOf(key), QStringLiteral("no colour"));
                continue;
            }
            if (key.startsWith(QLatin1String("Attenuation"))) {
                // Checked as a number but stored as the original value, so its type is kept.
                if (number(key))
                    n.insert(key, k.value());
                continue;
            }
            // Everything else passes unchanged, among it state, shadow, keys unknown here and a
            // stored position, which is checked after the loop.
            n.insert(key, k.value());
        }
        // Used only when the spot has no position entry, not even a bad one, and its angle gave
        // none. All three numbers have to be finite.
        if (!s.contains(key_position) && !n.contains(key_position) && s.contains(QStringLiteral("X"))
            && s.contains(QStringLiteral("Y")) && s.contains(QStringLiteral("Z"))) {
            const std::optional<double> x = number(QStringLiteral("X"));
            const std::optional<double> y = number(QStringLiteral("Y"));
            const std::optional<double> z = number(QStringLiteral("Z"));
            if (x && y && z)
                n.insert(key_position, QVariant::fromValue(GXPosition(*x, *y, *z)));
        }
        // A position that is not one, or not finite, is dropped: the spot
        // then falls back to its place by index.
        if (n.contains(key_position)) {
            // One check for every route by which a position gets here. The type is tested first,
            // since converting another type could yield a default position that looks finite.
            const QVariant position = n.value(key_position);
            const bool isPosition = position.typeId() == qMetaTypeId<GXPosition>();
            const GXPosition p = isPosition ? position.value<GXPosition>() : GXPosition();
            if (!isPosition || !PropertyListValues::isFiniteAs<float>(p.x())
                || !PropertyListValues::isFiniteAs<float>(p.y()) || !PropertyListValues::isFiniteAs<float>(p.z())) {
                warnDroppedLight(keyOf(key_position), QStringLiteral("no finite position"));
                n.remove(key_position);
            }
        }
        // A spot stays under its name even when entries were dropped, so the order and number of
        // usable spots do not change.
        newSpots.insert(it.key(), n);
    }
    return newSpots;
}

// Writes the lights twice, as an archive and as plain numbers. deserialize prefers the archive and
// turns to the plain form when that fails.
QVariantMap GX3LightingUnit3D::serialize() const
{
    QVariantMap dict;
    dict.insert(key_brightness, QVariant(m_brightness));
    if (m_ambientLight.isValid())
        dict.insert(key_ambientLightColor, ColorAdditions::archiveWithColor(m_ambientLight));
    if (!m_lightDictionary.isEmpty()) {
        QVariantMap lights = m_lightDictionary;
        // Only the written copy takes the read form; the unit's own dictionary keeps the form it
        // was given.
        if (lights.contains(key_spotlights))
            lights.insert(key_spotlights, readSpots(lights.value(key_spotlights).toMap()));
        // If archiving fails the key is simply absent, and the plain dictionary below still
        // carries the lights.
        if (const Result<QByteArray> data = KeyedArchiver::archivedData(lights))
            dict.insert(key_lightData, *data);
        // The same lights as plain numbers, for readers without the
        // position class.
        QVariantMap plain = lights;
        QVariantMap spots = plain.value(key_spotlights).toMap();
        for (auto it = spots.begin(); it != spots.end(); ++it) {
            QVariantMap spot = it.value().toMap();
            const GXPosition p = spot.value(key_position).value<GXPosition>();
            // The position is replaced by three numbers, which readSpots joins again. A default
            // Spot1 is written with X about -0.89, Y 0 and Z about -0.46.
            spot.remove(key_position);
            spot.insert(QStringLiteral("X"), p.x());
            spot.insert(QStringLiteral("Y"), p.y());
            spot.insert(QStringLiteral("Z"), p.z());
            it.value() = spot;
        }
        plain.insert(key_spotlights, spots);
        dict.insert(key_lightDictionary, plain);
    }
    return dict;
}

// Each part is taken on its own: an absent or unreadable one keeps the unit's present value, and
// the answer is true in any case.
bool GX3LightingUnit3D::deserialize(const QVariantMap& dict, double)
{
    // Empty means no dictionary could be read and the present lights stay. A dictionary that was
    // read but lists no spots does replace them.
    std::optional<QVariantMap> lights;
    if (dict.contains(key_lightData)) {
        const QVariant data = dict.value(key_lightData);
        // A value of the wrong type is made a failure as well, so one branch below reports both
        // cases.
        const Result<QVariant> decoded = data.typeId() == QMetaType::QByteArray
                                             ? GX3Unit3DArchive::unarchive(data.toByteArray())
                                             : Result<QVariant>::failure(QStringLiteral("no data"));
        if (decoded && decoded->typeId() == QMetaType::QVariantMap)
            lights = decoded->toMap();
        else
            warnDroppedLight(key_lightData, decoded ? QStringLiteral("no dictionary") : decoded.error());
    }
    // Reached when the archive is absent or could not be used.
    if (!lights && dict.contains(key_lightDictionary)) {
        if (dict.value(key_lightDictionary).typeId() == QMetaType::QVariantMap)
            lights = dict.value(key_lightDictionary).toMap();
        else
            warnDroppedLight(key_lightDictionary, QStringLiteral("no dictionary"));
    }

    if (lights) {
        const QVariant spots = lights->value(key_spotlights);
        if (spots.isValid() && spots.typeId() != QMetaType::QVariantMap)
            warnDroppedLight(key_spotlights, QStringLiteral("no dictionary"));
        // The outer map holds the spotlights key even when there are no spots, so it is not empty,
        // and the next viewport step still runs and detaches the earlier lights.
        setLightDictionary({{key_spotlights, readSpots(spots.toMap())}});
    }
    if (dict.contains(key_ambientLightColor)) {
        if (const auto c = colorOf(dict.value(key_ambientLightColor)))
            setAmbientLight(*c);
        else
            warnDroppedLight(key_ambientLightColor, QStringLiteral("no colour"));
    }
    if (dict.contains(key_brightness)) {
        if (const auto brightness = PropertyListValues::finiteNumberAs<float>(dict.value(key_brightness)))
            setBrightness(*brightness);
        else
            warnDroppedLight(key_brightness, QStringLiteral("no finite number"));
    }
    // Covers a read that called no setter. If the cache is already invalid this does nothing and
    // sends no second signal.
    setCacheInvalidate();
    return true;
}
