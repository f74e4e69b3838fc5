#version 120
// One direction of the effects' blurs, nine taps spread over the width so
// that the cost stays fixed whatever the size. The program declarations
// choose the kind:
// - BOX: an even box, blurSize texels to either side;
// - GLOW: a triangle-weighted spread glowRadius texels wide;
// - FOCUS: depth of field. The picture carries no depth, so the distance
//   from focus is taken along its height (focusDepth 0 at the bottom, 1 at
//   the top): sharp at the focus line, blurSize texels at the farthest edge.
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
        sum += w * texture2D(source, uv + float(i) * step);
        weights += w;
    }
    gl_FragColor = sum / weights;
}
