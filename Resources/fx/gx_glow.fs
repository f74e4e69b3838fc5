#version 120
// The glow picture ("rt01"): the spread mask brightened; blurSize grows
// with the glow's width, so a wide glow keeps its strength at the rim.
uniform sampler2D source;
uniform float blurSize;
uniform float glowBrightness;
uniform float bExportMode;

void main()
{
    vec4 c = texture2D(source, gl_TexCoord[0].xy);
    float gain = 2.0 * glowBrightness * (1.0 + max(blurSize, 0.0));
    c = clamp(c * gain, 0.0, 1.0);
    // Premultiplied: no colour brighter than its coverage.
    c.rgb = min(c.rgb, vec3(c.a));
    gl_FragColor = c;
}
