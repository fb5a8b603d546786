// Writing the loaded translation into the running console: replacement
// bytes chosen along the language chain, texts encoded through the glyphs,
// and three passes (cartridge image, work RAM, VRAM) that write only where
// the memory still holds the game's own bytes or a known translation.
#include <cstring>

#include "core/cart.h"
#include "core/snes.h"
#include "mods/xlate_internal.h"
#include "ppu/ppu.h"

namespace {

// Overwrites the game's text and graphics in the running console with the chosen language's bytes.
// Each xlate_apply_patches call rebuilds the language chain and glyph index in s_apply, then runs
// the passes that are due. For each patch a pass checks the bounds, picks the replacement along
// the chain, and writes only if the bytes differ from it and are known, or, for VRAM patches with
// a guard, if the guard bytes match. The passes share s_apply's buffers, so they cannot run on two
// threads or inside one another.
constexpr uint64_t WRAM_BYTES = 0x20000;
constexpr uint64_t VRAM_BYTES = 0x10000;

// What the passes keep between calls, so that a call allocates nothing
// once the texts have reached their size.
struct {
    XlateChain chain;
    XlateGlyphIndex index;
    XlateBytes scratch;      // the replacement's encoded text
    // Apart from scratch because the replacement about to be written may lie in scratch while
    // accepts encodes other texts.
    XlateBytes accept;       // xlate_patch_accepts' encoded texts
    XlateBytes current;      // VRAM bytes read for a patch
    std::string error;
    // Null outside the passes, because the index holds positions in the glyph list and goes stale
    // when that list changes.
    const XlateGlyphIndex* active;   // the index while the passes run, else null
} s_apply;

// Character length from the lead byte: 0xC3 gives 2, 0xE3 gives 3, 0xF0 gives 4. ASCII and stray
// continuation bytes give 1, so the encoder always moves on.
size_t char_length(uint8_t lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

bool same(const XlateBytes& a, const uint8_t* bytes, size_t length) {
    return a.size() == length && (length == 0 || std::memcmp(a.data(), bytes, length) == 0);
}

// A guest address in $7E0000-$7FFFFF becomes its work RAM offset; any other
// value is taken as the offset itself.
uint64_t wram_offset(uint32_t address) {
    // 0x7E1234 becomes 0x01234 and 0x7F0010 becomes 0x10010. Other values pass unchanged, and
    // ram_pass rejects those past the end of work RAM.
    return address >= 0x7E0000 && address <= 0x7FFFFF ? address & 0x1FFFF : address;
}

uint8_t vram_byte(const uint16_t* vram, uint32_t a) {
    // VRAM is an array of words with the even byte in the low half: in the word 0xABCD, byte 0 is
    // 0xCD and byte 1 is 0xAB.
    const uint16_t w = vram[a >> 1];
    return uint8_t(a & 1 ? w >> 8 : w);
}

void vram_put(uint16_t* vram, uint32_t a, uint8_t v) {
    uint16_t& w = vram[a >> 1];
    // The other half of the word is kept, since a patch may start or end in the middle of one.
    w = a & 1 ? uint16_t((w & 0x00FF) | v << 8) : uint16_t((w & 0xFF00) | v);
}

// Knowing every language's bytes, not just the source, is what lets a new language replace one
// written earlier. Texts come last because each must be encoded to compare; one that cannot be
// encoded is passed over.
int accepts(const XlateState& st, const XlatePatch& p, const uint8_t* bytes, size_t length) {
    if (same(p.source, bytes, length)) return 1;
    for (const auto& [lang, raw] : p.lang_bytes)
        if (same(raw, bytes, length)) return 1;
    for (const auto& [lang, text] : p.lang_texts)
        if (xlate_encode_with(st, s_apply.active, text, &s_apply.accept, nullptr) && same(s_apply.accept, bytes, length))
            return 1;
    return 0;
}

void rom_pass(XlateState& st) {
    for (const XlatePatch& p : st.rom_patches) {
        const Snes* s = g_snes;
        if (!s) break;
        const Cartridge* cart = s->cart;
        if (!cart || !cart->rom || p.source.empty()) continue;
        // Summed in 64 bits, so an address near the top of 32 bits cannot wrap round and pass the
        // test.
        if (uint64_t(p.address) + p.source.size() > cart->rom_size) continue;
        const XlateBytes* r = xlate_patch_bytes_chain(st, p, s_apply.chain, &s_apply.scratch);
        if (!r) r = &p.source;   // untranslated: the game's own bytes go back
        // A replacement of another length would leave old bytes behind or run over what follows,
        // so it is skipped.
        if (r->size() != p.source.size()) continue;
        uint8_t* at = cart->rom + p.address;
        // Bytes already in place are neither written nor counted, and unknown bytes are left
        // alone.
        if (!same(*r, at, r->size()) && accepts(st, p, at, r->size())) {
            std::memcpy(at, r->data(), r->size());
            st.rom_applies += 1;
        }
    }
    st.rom_pending = 0;
}

// Has no flag and runs at every apply, because the game can rewrite work RAM at any time. Unlike
// the ROM pass it puts nothing back when there is no replacement.
void ram_pass(XlateState& st) {
    for (const XlatePatch& p : st.ram_patches) {
        const Snes* s = g_snes;
        if (!s) break;
        if (!s->wram || p.source.empty()) continue;
        const uint64_t off = wram_offset(p.address);
        if (off + p.source.size() > WRAM_BYTES) continue;
        const XlateBytes* r = xlate_patch_bytes_chain(st, p, s_apply.chain, &s_apply.scratch);
        if (!r || r->size() != p.source.size()) continue;
        uint8_t* at = s->wram + off;
        if (!same(*r, at, r->size()) && accepts(st, p, at, r->size())) {
            std::memcpy(at, r->data(), r->size());
            st.ram_applies += 1;
        }
    }
}

void vram_pass(XlateState& st) {
    for (const XlatePatch& p : st.vram_patches) {
        Snes* s = g_snes;
        if (!s || !s->ppu) break;
        uint16_t* vram = ppu_vram(s->ppu);
        if (p.source.empty() || uint64_t(p.address) + p.source.size() > VRAM_BYTES) continue;
        const XlateBytes* r = xlate_patch_bytes_chain(st, p, s_apply.chain, &s_apply.scratch);
        if (!r || r->size() != p.source.size()) continue;
        XlateBytes& cur = s_apply.current;
        cur.resize(p.source.size());
        for (size_t i = 0; i < cur.size(); ++i) cur[i] = char(vram_byte(vram, uint32_t(p.address + i)));
        const uint8_t* cur_bytes = reinterpret_cast<const uint8_t*>(cur.data());
        if (same(*r, cur_bytes, cur.size())) continue;   // already translated
        // Without a guard the current bytes must be known ones. With a guard, the guard bytes
        // decide alone and the bytes to be replaced may be anything.
        if (p.guard.empty()) {
            if (!accepts(st, p, cur_bytes, cur.size())) continue;
        } else {
            if (uint64_t(p.guard_address) + p.guard.size() > VRAM_BYTES) continue;
            bool match = true;
            for (size_t i = 0; i < p.guard.size() && match; ++i)
                match = vram_byte(vram, uint32_t(p.guard_address + i)) == uint8_t(p.guard[i]);
            if (!match) continue;
        }
        for (size_t i = 0; i < r->size(); ++i) vram_put(vram, uint32_t(p.address + i), uint8_t((*r)[i]));
        st.vram_applies += 1;
    }
    // vram_put writes the array directly, not through the data ports, so the pass does not flag
    // its own writes as a change.
    st.vram_dirty = 0;
}

}  // namespace

void xlate_glyph_index_build(const XlateState& st, XlateGlyphIndex* out) {
    for (int32_t& f : out->first) f = -1;
    // Runs backwards so that the lowest position is stored last and wins, as in the encoder's
    // plain scan: with "A" at 3 and 7, the slot ends as 3.
    for (size_t i = st.glyphs.size(); i-- > 0;)
        if (st.glyphs[i].text.size() == 1) out->first[uint8_t(st.glyphs[i].text[0])] = int32_t(i);
}

// Works one character at a time and clears out first, so text must not point into it. On failure
// it returns 0 and out keeps what was encoded so far. A non-null index must have been built from
// the current glyph list.
int xlate_encode_with(const XlateState& st, const XlateGlyphIndex* index, std::string_view text, XlateBytes* out,
                      std::string* error) {
    out->clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t n = char_length(uint8_t(text[i]));
        if (i + n > text.size()) n = 1;   // a cut character: its lead byte alone
        const std::string_view ch = text.substr(i, n);
        i += n;
        const XlateGlyph* hit = nullptr;
        // The index covers all one-byte glyphs, so a miss here is final; longer characters need
        // the scan.
        if (index && n == 1) {
            const int32_t k = index->first[uint8_t(ch[0])];
            if (k >= 0) hit = &st.glyphs[size_t(k)];
        } else {
            for (const XlateGlyph& g : st.glyphs)
                if (g.text == ch) {
                    hit = &g;
                    break;
                }
        }
        if (hit) {
            // A glyph may stand for any number of bytes, so the result's length can differ from
            // the text's, which is why the passes check it.
            out->append(hit->bytes);
        } else if (n == 1 && uint8_t(ch[0]) < 0x80) {
            out->push_back(ch[0]);
        } else {
            if (error) {
                error->assign("missing glyph mapping for '");
                error->append(ch);
                error->push_back('\'');
            }
            return 0;
        }
    }
    return 1;
}

int xlate_encode_utf8(std::string_view text, XlateBytes* out, std::string* error) {
    return xlate_encode_with(*xlate_state(), nullptr, text, out, error);
}

// For one language raw bytes win over text, and a text that cannot be encoded falls through to the
// next language. With the chain fr, en and a missing glyph in the fr text, the en bytes are
// returned and last_error names the glyph. The result is valid until scratch is reused or the
// patch changes.
const XlateBytes* xlate_patch_bytes_chain(XlateState& st, const XlatePatch& patch, const XlateChain& chain,
                                          XlateBytes* scratch) {
    for (size_t i = 0; i < chain.count; ++i) {
        const std::string& lang = chain.langs[i];
        const auto raw = patch.lang_bytes.find(lang);
        if (raw != patch.lang_bytes.end()) return &raw->second;
        const auto text = patch.lang_texts.find(lang);
        if (text == patch.lang_texts.end()) continue;
        if (xlate_encode_with(st, s_apply.active, text->second, scratch, &s_apply.error)) return scratch;
        st.last_error = s_apply.error;
    }
    return nullptr;
}

const XlateBytes* xlate_patch_bytes(const XlatePatch& patch, const std::string& language, XlateBytes* scratch) {
    if (language.empty() || language == "off") return nullptr;
    XlateState* st = xlate_state();
    XlateChain chain;
    xlate_chain_build(*st, language, &chain);
    return xlate_patch_bytes_chain(*st, patch, chain, scratch);
}

int xlate_patch_accepts(const XlatePatch& patch, const uint8_t* bytes, size_t length) {
    return accepts(*xlate_state(), patch, bytes, length);
}

void xlate_apply_patches() {
    XlateState& st = *xlate_state();
    if (!st.enabled) return;
    const std::string& lang = st.language.empty() ? st.default_lang : st.language;
    // "off" gives an empty chain: no replacement anywhere.
    if (lang == "off") s_apply.chain.count = 0;
    else xlate_chain_build(st, lang, &s_apply.chain);
    // Rebuilt on each call, since a table loaded in between would leave old positions in it.
    xlate_glyph_index_build(st, &s_apply.index);
    s_apply.active = &s_apply.index;
    if (st.rom_pending) rom_pass(st);
    ram_pass(st);
    if (st.vram_dirty) vram_pass(st);
    s_apply.active = nullptr;
}
