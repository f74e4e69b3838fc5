#version 120
// Shadow receivers: the place of each vertex in the light's shadow texture.
uniform mat4 worldViewProj;
uniform mat4 world;
uniform mat4 texViewProj;
varying vec4 shadowCoordinate;

void main()
{
    gl_Position = worldViewProj * gl_Vertex;
    shadowCoordinate = texViewProj * (world * gl_Vertex);
}
