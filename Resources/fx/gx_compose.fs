#version 120
// The last pass of the focus blur: the blurred picture as it is. bExportMode
// is declared for the listener that sets it.
uniform sampler2D source;
uniform float bExportMode;

void main()
{
    gl_FragColor = texture2D(source, gl_TexCoord[0].xy);
}
