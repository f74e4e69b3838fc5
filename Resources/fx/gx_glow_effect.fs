#version 120
// One direction of the glow's spread: a triangle-weighted blur glowRadius
// texels wide.
uniform sampler2D source;
uniform vec4 invTexSize;
uniform float glowRadius;
uniform vec2 direction;

void main()
{
    vec2 step = direction * invTexSize.xy * (glowRadius / 4.0);
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = -4; i <= 4; ++i) {
        float w = 5.0 - abs(float(i));
        sum += w * texture2D(source, gl_TexCoord[0].xy + float(i) * step);
        weights += w;
    }
    gl_FragColor = sum / weights;
}
