#version 120
// Shadow coverage as premultiplied black: opaque where a caster lies
// between the light and the receiver, clear elsewhere.
uniform sampler2D shadowMap;
varying vec4 shadowCoordinate;

void main()
{
    vec3 p = shadowCoordinate.xyz / shadowCoordinate.w;
    float receiverDepth = p.z * 0.5 + 0.5;
    float covered = 0.0;
    if (p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0 && shadowCoordinate.w > 0.0) {
        float casterDepth = texture2D(shadowMap, p.xy).r;
        covered = casterDepth + 0.002 < receiverDepth ? 1.0 : 0.0;
    }
    gl_FragColor = vec4(0.0, 0.0, 0.0, covered);
}
