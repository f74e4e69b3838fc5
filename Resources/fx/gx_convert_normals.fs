#version 120
// A height field (bCreate 1) turned into a tangent-space normal map by its
// slopes; a ready normal map passes as it is.
uniform sampler2D source;
uniform vec4 invTexSize;
uniform float bCreate;

void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    if (bCreate < 0.5) {
        gl_FragColor = texture2D(source, uv);
        return;
    }
    vec2 dx = vec2(invTexSize.x, 0.0);
    vec2 dy = vec2(0.0, invTexSize.y);
    float slopeX = texture2D(source, uv + dx).r - texture2D(source, uv - dx).r;
    float slopeY = texture2D(source, uv + dy).r - texture2D(source, uv - dy).r;
    vec3 n = normalize(vec3(-slopeX * 8.0, -slopeY * 8.0, 1.0));
    gl_FragColor = vec4(n * 0.5 + 0.5, 1.0);
}
