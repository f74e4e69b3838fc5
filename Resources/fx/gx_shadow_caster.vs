#version 120
// Shadow casters: the light-space depth of each fragment.
uniform mat4 worldViewProj;
varying float depth;

void main()
{
    gl_Position = worldViewProj * gl_Vertex;
    depth = gl_Position.z / gl_Position.w * 0.5 + 0.5;
}
