#version 120
// Shadow coverage: opaque where a caster lies between the light and the
// receiver, clear elsewhere. The wall-shadow filter reads the coverage from
// green (which it erodes) times red, so both carry it, premultiplied like
// the alpha. Depths are compared in the casters' clip-space units
// (gx_shadow_caster.fs).
uniform sampler2D shadowMap;
varying vec4 shadowCoordinate;

void main()
{
    vec2 uv = shadowCoordinate.xy / shadowCoordinate.w;
    float receiverDepth = shadowCoordinate.z + 1.0;
    float covered = 0.0;
    if (uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0 && shadowCoordinate.w > 0.0) {
        float stored = texture2D(shadowMap, uv).r;
        if (stored < 1.0) {
            float casterDepth = stored / (1.0 - stored);
            covered = casterDepth + 0.01 < receiverDepth ? 1.0 : 0.0;
        }
    }
    gl_FragColor = vec4(covered, covered, 0.0, covered);
}
