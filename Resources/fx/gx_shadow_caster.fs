#version 120
// Stored as d / (1 + d) with d = z + 1 >= 0: increasing, and the engine's
// white clear (1.0) stands for "nothing in the way" at any distance.
varying float depth;

void main()
{
    float d = max(depth + 1.0, 0.0);
    float stored = d / (1.0 + d);
    gl_FragColor = vec4(stored, stored, stored, 1.0);
}
