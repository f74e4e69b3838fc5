#version 120
// Opaque grey by depth over the object's own range: white at its nearest
// point (zMax, the camera looks along -z), black at its farthest (zMin).
uniform float zMin;
uniform float zMax;
varying float viewZ;

void main()
{
    float d = clamp((viewZ - zMin) / max(zMax - zMin, 1.0e-6), 0.0, 1.0);
    gl_FragColor = vec4(d, d, d, 1.0);
}
