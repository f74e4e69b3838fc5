#version 120
// The depth map: each vertex's distance along the camera's view axis.
uniform mat4 worldViewProj;
uniform mat4 worldView;
varying float viewZ;

void main()
{
    viewZ = (worldView * gl_Vertex).z;
    gl_Position = worldViewProj * gl_Vertex;
}
