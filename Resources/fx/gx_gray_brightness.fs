#version 120
// The first step of the normal map: a ready normal map passes as it is; a
// picture to convert (bCreate 1) becomes its brightness, the height field.
uniform sampler2D scene;
uniform float bCreate;

void main()
{
    vec4 c = texture2D(scene, gl_TexCoord[0].xy);
    if (bCreate > 0.5) {
        float height = dot(c.rgb, vec3(0.299, 0.587, 0.114));
        gl_FragColor = vec4(height, height, height, 1.0);
    } else {
        gl_FragColor = vec4(c.rgb, 1.0);
    }
}
