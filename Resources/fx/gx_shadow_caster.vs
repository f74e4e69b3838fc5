#version 120
// Shadow casters: the light-space depth of each fragment, as clip-space z
// (linear in the distance for both perspective and orthographic cameras).
uniform mat4 worldViewProj;
varying float depth;

void main()
{
    gl_Position = worldViewProj * gl_Vertex;
    depth = gl_Position.z;
}
