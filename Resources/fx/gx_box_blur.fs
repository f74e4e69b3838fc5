#version 120
// One direction of a box blur, blurSize texels to either side; nine taps
// spread over the width keep the cost fixed whatever the size.
uniform sampler2D source;
uniform vec4 invTexSize;
uniform float blurSize;
uniform vec2 direction;

void main()
{
    vec2 step = direction * invTexSize.xy * (blurSize / 4.0);
    vec4 sum = vec4(0.0);
    for (int i = -4; i <= 4; ++i)
        sum += texture2D(source, gl_TexCoord[0].xy + float(i) * step);
    gl_FragColor = sum / 9.0;
}
