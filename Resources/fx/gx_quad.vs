#version 120
// Full-screen quads of the compositors: the texture coordinate as set 0 and
// as the varying some of the built-in programs read.
uniform mat4 worldViewProj;
varying vec2 vTexCoord;

void main()
{
    gl_Position = worldViewProj * gl_Vertex;
    vTexCoord = gl_MultiTexCoord0.xy;
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
