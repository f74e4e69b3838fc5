#version 120
// The first half of the wall shadow's erosion: the green channel's minimum
// over the seven texels of its row around each texel; the other channels
// stay as they are. "SomeFilter" then takes the minimum over the columns of
// this picture, which makes the 7 x 7 minimum in 14 samples instead of 49.
uniform sampler2D source;
uniform vec4 invTexSize;

void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    vec4 c = texture2D(source, uv);
    for (int i = -3; i <= 3; ++i)
        c.g = min(c.g, texture2D(source, uv + vec2(float(i) * invTexSize.x, 0.0)).g);
    gl_FragColor = c;
}
