// Dark gaps between source pixels, like a handheld LCD.
#if defined(VERTEX)
in vec2 VertexCoord;
in vec2 TexCoord;
out vec2 vTexCoord;
void main() {
    gl_Position = vec4(VertexCoord * 2.0 - 1.0, 0.0, 1.0);
    vTexCoord = TexCoord;
}
#elif defined(FRAGMENT)
uniform sampler2D Texture;
uniform vec2 InputSize;
uniform vec2 TextureSize;
in vec2 vTexCoord;
out vec4 FragColor;
void main() {
    vec4 c = texture(Texture, vTexCoord);
    // How far this fragment lies inside its source pixel: 0 on the pixel's
    // edge, 0.5 at its centre, the nearer edge of the two axes deciding.
    // Fragments near an edge are the gap and darken; the centre stays lit.
    vec2 cell = fract(vTexCoord * InputSize);
    vec2 inside = min(cell, 1.0 - cell);
    float lit = smoothstep(0.0, 0.35, min(inside.x, inside.y));
    FragColor = vec4(clamp(c.rgb * mix(0.55, 1.05, lit), 0.0, 1.0), c.a);
}
#endif
