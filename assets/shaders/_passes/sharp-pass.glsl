// Unsharp mask against the four direct neighbours.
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
    vec2 t = 1.0 / TextureSize;
    vec4 blur = (texture(Texture, vTexCoord - vec2(t.x, 0.0)) + texture(Texture, vTexCoord + vec2(t.x, 0.0)) +
                 texture(Texture, vTexCoord - vec2(0.0, t.y)) + texture(Texture, vTexCoord + vec2(0.0, t.y))) * 0.25;
    FragColor = vec4(clamp(c.rgb + (c.rgb - blur.rgb) * 0.35, 0.0, 1.0), c.a);
}
#endif
