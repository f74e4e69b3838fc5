#version 120
// The last step of the material's drawing: the scene, cut by the 3D mask
// when there is one (useMask 1). Colours stay premultiplied like every
// target of the engine; bExportMode is declared for the listener that sets
// it.
uniform sampler2D scene;
uniform sampler2D mask;
uniform mat4 textureScale;
uniform float bExportMode;
uniform float useMask;

void main()
{
    vec4 c = texture2D(scene, gl_TexCoord[0].xy);
    if (useMask > 0.0)
        c *= texture2D(mask, (textureScale * gl_TexCoord[0]).xy).r;
    gl_FragColor = c;
}
