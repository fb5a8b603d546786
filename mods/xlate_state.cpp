// The translation patcher's state: defaults and reset, the language entry
// points and fallback chain, the VRAM hook and the "stats" command.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

#include "mods/xlate_internal.h"

namespace {

// The only answer to a command other than "stats"; 48 bytes.
constexpr char k_unsupported[] = "{\"ok\":false,\"error\":\"unsupported xlate command\"}";
static_assert(sizeof k_unsupported - 1 == 48);

int32_t copy_answer(const char* text, size_t length, char* buffer, int32_t size) {
    const size_t n = std::min(length, size_t(size) - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    return length > size_t(INT32_MAX) ? INT32_MAX : int32_t(length);
}

}  // namespace

namespace {
// Built before main and destroyed at exit, so no first call can race its
// creation and the VRAM hook reads it without a guard test.
XlateState s_state;
}  // namespace

XlateState* xlate_state() { return &s_state; }

void xlate_shutdown() {
    XlateState fresh;
    *xlate_state() = std::move(fresh);
}

void xlate_get_language(char* buffer, int32_t size) {
    if (!buffer || size <= 0) return;
    const XlateState* st = xlate_state();
    const std::string& lang = st->enabled && !st->language.empty() ? st->language : std::string("off");
    const size_t n = std::min(lang.size(), size_t(size) - 1);
    std::memcpy(buffer, lang.data(), n);
    buffer[n] = 0;
}

void xlate_set_language(const char* language) {
    XlateState* st = xlate_state();
    st->language = language && *language ? language : "off";
    st->rom_pending = 1;
    st->vram_dirty = 1;
}

const char* xlate_last_error() { return xlate_state()->last_error.c_str(); }

void xlate_mark_vram_dirty() {
    if (s_state.enabled) s_state.vram_dirty = 1;
}

void xlate_chain_build(const XlateState& st, const std::string& language, XlateChain* out) {
    out->count = 0;
    const std::string* c = language.empty() ? &st.default_lang : &language;
    for (;;) {
        if (c->empty() || *c == "off") return;
        for (size_t i = 0; i < out->count; ++i)
            if (out->langs[i] == *c) return;
        out->langs[out->count++] = *c;
        const auto it = st.fallbacks.find(*c);
        if (it == st.fallbacks.end() || out->count == XLATE_CHAIN_MAX) return;
        c = &it->second;
    }
}

std::vector<std::string> xlate_language_chain(const std::string& language) {
    XlateChain chain;
    xlate_chain_build(*xlate_state(), language, &chain);
    return std::vector<std::string>(chain.langs, chain.langs + chain.count);
}

int32_t xlate_command(const char* command, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return 0;
    if (command && std::strcmp(command, "stats") != 0)
        return copy_answer(k_unsupported, sizeof k_unsupported - 1, buffer, size);
    const XlateState* st = xlate_state();
    XlateChain chain;
    xlate_chain_build(*st, st->language, &chain);
    const std::string& effective = chain.count ? chain.langs[chain.count - 1]
                                   : !st->language.empty() ? st->language
                                                           : st->default_lang;
    nlohmann::ordered_json j;
    j["ok"] = true;
    j["language"] = st->language;
    j["effective_language"] = effective;
    j["table"] = st->table_path;
    j["rom_patches"] = st->rom_patches.size();
    j["ram_patches"] = st->ram_patches.size();
    j["vram_patches"] = st->vram_patches.size();
    j["glyphs"] = st->glyphs.size();
    j["language_fallbacks"] = st->fallbacks.size();
    j["rom_applies"] = st->rom_applies;
    j["ram_applies"] = st->ram_applies;
    j["vram_applies"] = st->vram_applies;
    // Texts come from a file and a caller: bytes that are not UTF-8 are
    // replaced so that the answer always parses.
    const std::string text = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return copy_answer(text.data(), text.size(), buffer, size);
}
