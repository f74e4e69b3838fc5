#version 120
// The deferred shadow picture: how much of each light reaches each pixel of
// the object, one channel per light in the order of the lit material's
// lights (red the first). A channel is darkened only by its own light's
// shadow texture; a light that casts no shadow leaves its channel white.
uniform sampler2D shadowMap0;
uniform sampler2D shadowMap1;
uniform sampler2D shadowMap2;
uniform sampler2D shadowMap3;
uniform float castsShadows0;
uniform float castsShadows1;
uniform float castsShadows2;
uniform float castsShadows3;
varying vec4 shadowCoordinate0;
varying vec4 shadowCoordinate1;
varying vec4 shadowCoordinate2;
varying vec4 shadowCoordinate3;

float reached(sampler2D shadowMap, vec4 shadowCoordinate, float casts)
{
    if (casts < 0.5 || shadowCoordinate.w <= 0.0)
        return 1.0;
    vec2 uv = shadowCoordinate.xy / shadowCoordinate.w;
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0)
        return 1.0;
    float stored = texture2D(shadowMap, uv).r;
    if (stored >= 1.0)
        return 1.0;
    float receiverDepth = shadowCoordinate.z + 1.0;
    float casterDepth = stored / (1.0 - stored);
    return casterDepth + 0.01 < receiverDepth ? 0.4 : 1.0;
}

void main()
{
    gl_FragColor = vec4(reached(shadowMap0, shadowCoordinate0, castsShadows0),
                        reached(shadowMap1, shadowCoordinate1, castsShadows1),
                        reached(shadowMap2, shadowCoordinate2, castsShadows2),
                        reached(shadowMap3, shadowCoordinate3, castsShadows3));
}
