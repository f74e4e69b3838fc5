#version 120
// One direction of the depth-of-field blur. The picture carries no depth, so
// the distance from focus is taken along the picture's height (focusDepth 0
// at the bottom, 1 at the top): sharp at the focus line, blurSize texels of
// blur at the farthest edge.
uniform sampler2D source;
uniform vec4 invTexSize;
uniform float blurSize;
uniform float focusDepth;
uniform vec2 direction;

void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    float amount = blurSize * abs(uv.y - focusDepth);
    vec2 step = direction * invTexSize.xy * (amount / 4.0);
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = -4; i <= 4; ++i) {
        float w = 5.0 - abs(float(i));
        sum += w * texture2D(source, uv + float(i) * step);
        weights += w;
    }
    gl_FragColor = sum / weights;
}
