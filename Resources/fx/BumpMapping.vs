#version 120
// The lit material's vertex program: the eye-space place and tangent frame,
// the world place, the gradient coordinate (the mesh's second extra vertex
// value, texture set 1), the texture coordinate moved by the texture unit's
// scale, scroll and turn (its texture matrix), and the clip-space place,
// from which the fragment program finds its pixel in the screen-space
// shadow picture.
uniform mat4 worldViewProj;
uniform mat4 worldView;
uniform mat4 world;
uniform mat4 textureMatrix;

varying vec3 vertex2;
varying vec3 tang;
varying vec3 b;
varying vec3 vertex_normal;
varying vec3 vertex0;
varying float normalFlip;
varying vec4 shadowUV;

void main()
{
    vertex2 = (worldView * gl_Vertex).xyz;
    vec3 n = normalize(mat3(worldView) * gl_Normal);
    // The mesh carries no tangents: any frame around the normal serves a
    // normal map that the material set-up rotates by the texture angle.
    vec3 helper = abs(n.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    tang = normalize(cross(helper, n));
    b = cross(n, tang);
    vertex_normal = n;
    vertex0 = (world * gl_Vertex).xyz;
    normalFlip = gl_MultiTexCoord1.y;
    gl_Position = worldViewProj * gl_Vertex;
    shadowUV = gl_Position;
    gl_TexCoord[0] = textureMatrix * gl_MultiTexCoord0;
}
