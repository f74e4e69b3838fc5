#version 120
// The deferred shadow picture: how much light reaches each pixel of the
// object, white where nothing stands between it and the first shadow-casting
// light. The lit material reads it by screen place, one channel per light;
// the one shadow texture darkens them all.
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
    gl_FragColor = vec4(1.0 - 0.6 * covered);
}
