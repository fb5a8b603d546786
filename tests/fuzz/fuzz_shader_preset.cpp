// Shader presets and their sources: the input's first half is the preset
// text, the rest a pass source that the preset may name (and that may
// include itself or the preset). Reading must end, within the budgets, for
// any text.
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "frontend/shader_preset.h"
#include "frontend/text_file.h"
#include "fuzz/fuzz_entry.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static FILE* quiet = std::freopen("/dev/null", "w", stderr);
    (void)quiet;
    static const std::string dir = [] {
        char tmpl[] = "/tmp/zep_fuzz_preset_XXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    const size_t half = size / 2;
    const std::string preset = dir + "/p.glslp", source = dir + "/a.glsl";
    FILE* f = std::fopen(preset.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, half, f);
    std::fclose(f);
    f = std::fopen(source.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + half, 1, size - half, f);
    std::fclose(f);
    if (ShaderPreset* p = shader_preset_parse(preset.c_str())) {
        ByteBuffer out = {};
        shader_source_read(p, source.c_str(), &out);
        byte_buffer_free(&out);
        shader_preset_free(p);
    }
    return 0;
}
