#version 120
// One direction of the effects' blurs, nine taps spread over the width so
// that the cost stays fixed whatever the size. The program declarations
// choose the kind:
// - BOX: an even box, blurSize texels to either side;
// - GLOW: a triangle-weighted spread glowRadius texels wide;
// - FOCUS: depth of field. The picture carries no depth, so the distance
//   from focus is taken along its height (focusDepth 0 at the bottom, 1 at
//   the top): sharp at the focus line, blurSize texels at the farthest edge.
// With POINT_TAPS each tap blends its two texels itself from point samples
// (the sampler then filters nothing). With UNDER the blur is the wall
// shadow's last one, and its result is the shadow to lay under the scene
// already in the target (the pass blends "one minus destination alpha,
// one"): the blurred coverage eased, in the shadow colour, premultiplied.
uniform sampler2D source;
uniform vec4 invTexSize;
uniform vec2 direction;
#if defined(GLOW)
uniform float glowRadius;
#else
uniform float blurSize;
#endif
#if defined(FOCUS)
uniform float focusDepth;
#endif
#if defined(UNDER)
uniform vec4 shadowColor;
// Declared so that the listener, which fills every "Mixup" material, finds
// the names it sets; they do not change the picture.
uniform float bExportMode;
uniform float useMask;
#endif

#if defined(POINT_TAPS)
// The linear blend of the two texels around the place `offset` texels from
// `uv` along the direction: what the sampler's linear filtering gives, at a
// fraction of its cost on software rasterisers. Across the direction `uv`
// stays on its texel's centre.
vec4 linearTap(vec2 uv, float offset)
{
    float texel = dot(invTexSize.xy, direction);
    float place = dot(uv, direction) / texel + offset - 0.5;
    float first = floor(place);
    vec2 across = uv * (vec2(1.0) - direction);
    vec2 at = across + direction * ((first + 0.5) * texel);
    return mix(texture2D(source, at), texture2D(source, at + direction * texel), place - first);
}
#endif

void main()
{
    vec2 uv = gl_TexCoord[0].xy;
#if defined(GLOW)
    float width = glowRadius;
#elif defined(FOCUS)
    float width = blurSize * abs(uv.y - focusDepth);
#else
    float width = blurSize;
#endif
    vec2 step = direction * invTexSize.xy * (width / 4.0);
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = -4; i <= 4; ++i) {
#if defined(BOX)
        float w = 1.0;
#else
        float w = 5.0 - abs(float(i));
#endif
#if defined(POINT_TAPS)
        sum += w * linearTap(uv, float(i) * width / 4.0);
#else
        sum += w * texture2D(source, uv + float(i) * step);
#endif
        weights += w;
    }
#if defined(UNDER)
    float a = smoothstep(0.0, 1.0, sum.a / weights) * shadowColor.a;
    gl_FragColor = vec4(shadowColor.rgb * a, a);
#else
    gl_FragColor = sum / weights;
#endif
}
