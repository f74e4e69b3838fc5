/*
 * Serves four GLSL fragment programs from string constants when the engine's resource system asks
 * for them by name. A request reaches resourceLoading, which looks the name up through
 * builtInSource in kBuiltIns; a hit is wrapped in a memory stream, and a miss gives a null stream
 * that sends the engine on to its resource locations. The listener holds no state of its own, so
 * the answer depends on the name alone. GX3Renderer3D installs it before the resource groups are
 * initialised, so scripts and programs parsed then already get these sources.
 */
#include "Sources/Ogre/Renderer/GXOgreLoading.h"

#include <OgreDataStream.h>

#include <array>
#include <utility>

namespace {

// Legacy-profile GLSL (version 120), which the OpenGL render system compiles
// on every driver we meet. Colours are premultiplied RGBA throughout.

constexpr std::string_view kGlowMask = R"(#version 120
uniform sampler2D diffuseMap;
uniform float brightness;

void main()
{
    vec4 c = texture2D(diffuseMap, gl_TexCoord[0].xy);
    c.rgb -= vec3(brightness);
    // Nearly black after the cut: no glow comes from here at all.
    if ((c.r + c.g + c.b) / 3.0 < 0.01)
        c.a = 0.0;
    c.rgb = (c.rgb - 0.5) * 2.0 + 0.5;
    gl_FragColor = c;
}
)";

// Builds a shadow's alpha from red and green, and needs the eroded green first because both alpha
// and blue are computed from it. blurSize lifts red towards 1: with green 1, red 0.5 and blurSize
// 20, alpha is 0.5 + 0.2 * 0.5 = 0.6, and at blurSize 100 red drops out and alpha equals green.
// attenuation is then an exponent, so 1 keeps 0.6 and 2 gives 0.36. Its floor of 0.01 keeps the
// exponent above zero, since GLSL leaves pow(0, 0) undefined.
constexpr std::string_view kSomeFilter = R"(#version 120
uniform sampler2D RTScene;
uniform vec4 invTexSize;
uniform float blurSize;
uniform float attenuation;
varying vec2 vTexCoord;

void main()
{
    vec4 c = texture2D(RTScene, vTexCoord);
    // Erodes the green channel by a 7 x 7 minimum, pulling the shadow's
    // core inwards before it is softened: the input is already the minimum
    // along the rows ("ErodeRows"), this takes it along the columns.
    for (int j = -3; j <= 3; ++j)
        c.g = min(c.g, texture2D(RTScene, vTexCoord + vec2(0.0, float(j) * invTexSize.y)).g);
    c.a = c.g * (c.r + blurSize / 100.0 * (1.0 - c.r));
    c.b = pow(c.g * c.r, 10.0);
    c.a = pow(c.a, max(attenuation, 0.01));
    gl_FragColor = c;
}
)";

constexpr std::string_view kMixup = R"(#version 120
uniform sampler2D shadow;
uniform sampler2D scene;
uniform sampler2D mask;
uniform vec4 shadowColor;
uniform mat4 textureScale;
uniform float useMask;
// Declared so that the compositor listeners find the names they set; they
// do not change the picture.
uniform sampler2D inner;
uniform float bExportMode;
varying vec2 vTexCoord;

void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    float a = smoothstep(0.0, 1.0, texture2D(shadow, uv).a);
    vec4 shadowColour = vec4(shadowColor.rgb, a * shadowColor.a);
    shadowColour.rgb *= shadowColour.a;
    vec4 s = texture2D(scene, uv);
    vec4 result;
    result.rgb = shadowColour.rgb * (1.0 - s.a) + s.rgb;
    result.a = shadowColour.a * (1.0 - s.a) + s.a;
    if (useMask > 0.0)
        result *= texture2D(mask, (textureScale * gl_TexCoord[0]).xy).r;
    gl_FragColor = result;
}
)";

constexpr std::string_view kBumpMapping = R"(#version 120
uniform float lcount;
uniform vec4 lpos_array[4];
uniform vec4 ldiffuse_array[4];
uniform vec3 camPos;
uniform float radius;
uniform mat4 viewInverse;
uniform float isFlipped;
uniform sampler2D diffuseTexture;
uniform sampler2D normalTexture;
uniform sampler2D defferedShadingTexture;
uniform sampler2D environmentTexture;
uniform sampler2D environmentMask;
uniform sampler2D gradientTexture;
uniform vec4 mat_ambient;
uniform vec4 mat_diffuse;
uniform vec4 mat_specular;
uniform float mat_shininess;
uniform float isShaded;
uniform float evironmentPower;
uniform float bumpPower;
uniform float evironmentAngle;
uniform float textureAngle;
uniform float blendMode;
uniform float normalScale;
uniform float isGradient;
uniform float isSpherical;
uniform float hasEnvironmentMask;
// Set by the material unit, read by no step of this program.
uniform float isToon;
uniform float gradient;
uniform float gamma;

varying vec3 vertex2;
varying vec3 tang;
varying vec3 b;
varying vec3 vertex_normal;
varying vec3 vertex0;
varying float normalFlip;
varying vec4 shadowUV;

vec3 rgb2hsv(vec3 c)
{
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    float e = 1.0e-10;
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);
}

vec3 hsv2rgb(vec3 c)
{
    vec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);
    vec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);
    return c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);
}

vec4 gradientStep(float mode, vec4 base, vec4 g)
{
    if (mode > 0.75)
        return vec4(1.0) - (vec4(1.0) - base) * (vec4(1.0) - g);
    if (mode > 0.5)
        return vec4(base.rgb * ((1.0 - g.a) + g.rgb), base.a);
    if (mode > 0.25) {
        vec3 hsvBase = rgb2hsv(base.rgb);
        vec3 hsvG = rgb2hsv(g.rgb);
        vec3 coloured = hsv2rgb(vec3(hsvG.x, hsvG.y, hsvBase.z));
        return vec4(mix(base.rgb, coloured, g.a), base.a);
    }
    return base * (1.0 - g.a) + g;
}

void main()
{
    vec2 uv2 = shadowUV.xy / shadowUV.w;
    if (isFlipped > 0.0)
        uv2.y = -uv2.y;
    uv2 = uv2 * 0.5 + 0.5;
#if defined(NOT_SHADED)
    // The variant for an unshaded pass (isShaded 0): every light reaches.
    vec4 shadows = vec4(1.0);
#else
    vec4 shadows = isShaded > 0.0 ? texture2D(defferedShadingTexture, uv2) : vec4(1.0);
#endif

    vec4 base = texture2D(diffuseTexture, gl_TexCoord[0].xy);
    float envPower = evironmentPower;
#if defined(NO_GRADIENT)
    // The variant without a gradient (isGradient 0), which reads none.
    vec4 g = vec4(0.0);
#else
    vec4 g = texture2D(gradientTexture, vec2(clamp(normalFlip, 0.0, 1.0), 0.5));
#endif
    if (isGradient > 0.0 && isGradient < 2.0)
        base = gradientStep(isGradient, base, g);

#if defined(NO_BUMP_MAP)
    // The variant for a material without a bump map (bumpPower 1): the
    // surface's own normal.
    vec3 N = normalize(vertex_normal);
#else
    vec3 n = 2.0 * (texture2D(normalTexture, gl_TexCoord[0].xy) / normalScale).rgb - 1.0;
    if (bumpPower == 1.0)
        n = vec3(0.0, 0.0, 1.0);
    else
        n = normalize(n + vec3(0.0, 0.0, pow(bumpPower, 4.0) * 100.0));
    float ta = -textureAngle;
    n.xy = mat2(cos(ta), -sin(ta), sin(ta), cos(ta)) * n.xy;
    vec3 N = normalize(mat3(tang, b, vertex_normal) * n);
#endif
    vec3 E = normalize(-vertex2);

#if defined(NO_ENVIRONMENT)
    // The variant for a material without an environment, whose weight is 0:
    // nothing of it is looked up (a software rasteriser works out both sides
    // of a branch at every pixel, so a variant is what spares the work).
    vec4 env = vec4(0.0);
#else
    mat2 M = mat2(cos(evironmentAngle), -sin(evironmentAngle), sin(evironmentAngle), cos(evironmentAngle));
    vec2 envCoordinate;
    if (isSpherical > 0.0) {
        vec3 r = normalize(reflect(vertex2, N));
        r.xy = M * vec2(r.x, -r.y);
        float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
        envCoordinate = vec2(r.x / m + 0.5, r.y / m + 0.5);
    } else {
        vec3 N2 = (viewInverse * vec4(N, 0.0)).xyz;
        vec3 r = reflect(normalize(camPos - vertex0), normalize(N2));
        r = normalize(-vertex0 / radius + r);
        r.xz = M * vec2(r.x, -r.z);
        envCoordinate = vec2((atan(r.x, r.z) + 3.14159) / (2.0 * 3.14159), -acos(r.y) / 3.14159);
    }
    vec4 env = texture2D(environmentTexture, envCoordinate);
#endif

    vec4 diffuse = vec4(0.0);
    vec4 specular = vec4(0.0);
    for (int i = 0; i < 4; ++i) {
        vec3 L = normalize(lpos_array[i].xyz - vertex2);
        vec3 R = reflect(-L, N);
        float lambert = max(dot(N, L), 0.0);
        if (lambert > 0.0) {
            diffuse += ldiffuse_array[i] * mat_diffuse * lambert * shadows[i];
            if (i < int(lcount))
                specular += ldiffuse_array[i] * mat_specular * pow(max(dot(R, E), 0.0), 3.0 * mat_shininess)
                    * lambert * shadows[i];
        }
    }

    if (hasEnvironmentMask > 0.0) {
        float k = texture2D(environmentMask, gl_TexCoord[0].xy).r;
        envPower *= k;
        specular *= k;
    }

    vec4 src = base * (mat_ambient + diffuse) * base.a + specular;
    vec4 dest;
    if (blendMode > 2.0)
        dest = src * env;
    else if (blendMode > 1.0)
        dest = vec4(1.0) - (vec4(1.0) - src) * (vec4(1.0) - env);
    else if (blendMode > 0.0)
        dest = (env.r + env.g + env.b) / 3.0 < 0.5 ? 2.0 * src * env
                                                    : vec4(1.0) - 2.0 * (vec4(1.0) - src) * (vec4(1.0) - env);
    else
        dest = src * (1.0 - env.a) + env * env.a;
    base = mix(src, dest, envPower * env.a);

    if (isGradient > 2.0)
        base = gradientStep(isGradient - 2.0, base, g);
    gl_FragColor = base;
}
)";

// The keys are whole file names with their extension, as the engine passes them. The size is part
// of the type, so a fifth program needs the 4 raised too, or the initialiser does not compile.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kBuiltIns{{
    {"GlowMask.fs", kGlowMask},
    {"BumpMapping.fs", kBumpMapping},
    {"Mixup_ps.glsl", kMixup},
    {"somefilter_ps.glsl", kSomeFilter},
}};

} // namespace

// Compares length and bytes with one entry after another, so "glowmask.fs" or a name with a folder
// in front misses. The returned view points into a string literal and stays valid for the whole
// run.
std::string_view GXOgreLoading::builtInSource(std::string_view name)
{
    for (const auto& [builtInName, source] : kBuiltIns) {
        if (builtInName == name)
            return source;
    }
    // The empty view can stand for a miss because none of the built-in texts is empty.
    return {};
}

// Group and resource are ignored, so a built-in name gets the same text in whichever group it is
// requested, and a file of that name in a resource folder is not opened in its place.
Ogre::DataStreamPtr GXOgreLoading::resourceLoading(const Ogre::String& name, const Ogre::String&, Ogre::Resource*)
{
    const std::string_view source = builtInSource(name);
    // A miss must be a null pointer, not a stream of length zero: the engine takes a non-null
    // stream as the resource's content and would not search its locations.
    if (source.empty())
        return Ogre::DataStreamPtr();
    // The text is constant and lives as long as the program: the stream
    // reads it in place and never frees it.
    return std::make_shared<Ogre::MemoryDataStream>(name, const_cast<char*>(source.data()), source.size(), false,
                                                    true);
}

// Leaves the opened stream as it is, so files reach the engine's parsers unaltered.
void GXOgreLoading::resourceStreamOpened(const Ogre::String&, const Ogre::String&, Ogre::Resource*,
                                         Ogre::DataStreamPtr&)
{
}

bool GXOgreLoading::resourceCollision(Ogre::Resource*, Ogre::ResourceManager*)
{
    return false;
}
