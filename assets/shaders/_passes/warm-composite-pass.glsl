// Horizontal bleed and a warm tint, like a composite video picture.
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
    vec2 t = vec2(1.0 / TextureSize.x, 0.0);
    vec3 blend = 0.18 * texture(Texture, vTexCoord - t).rgb + 0.64 * c.rgb + 0.18 * texture(Texture, vTexCoord + t).rgb;
    FragColor = vec4(clamp(blend * vec3(1.06, 1.01, 0.92), 0.0, 1.0), c.a);
}
#endif
