#version 120
// The deferred shadow drawing: the place of each vertex in the shadow
// textures of the first four lights, each with the projection of its own
// texture (the pass starts at the same light as the lit material's).
uniform mat4 worldViewProj;
uniform mat4 world;
uniform mat4 texViewProj0;
uniform mat4 texViewProj1;
uniform mat4 texViewProj2;
uniform mat4 texViewProj3;
varying vec4 shadowCoordinate0;
varying vec4 shadowCoordinate1;
varying vec4 shadowCoordinate2;
varying vec4 shadowCoordinate3;

void main()
{
    gl_Position = worldViewProj * gl_Vertex;
    vec4 place = world * gl_Vertex;
    shadowCoordinate0 = texViewProj0 * place;
    shadowCoordinate1 = texViewProj1 * place;
    shadowCoordinate2 = texViewProj2 * place;
    shadowCoordinate3 = texViewProj3 * place;
}
