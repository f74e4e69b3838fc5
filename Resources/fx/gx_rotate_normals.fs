#version 120
// The last step of the normal map. The lit material turns the normals by the
// texture angle itself, so the map passes unchanged; rotateAngle is declared
// for the listener that sets it.
uniform sampler2D source;
uniform float rotateAngle;

void main()
{
    gl_FragColor = texture2D(source, gl_TexCoord[0].xy);
}
