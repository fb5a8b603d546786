/*
 * Drives ImGui without a window by feeding scripted input, recording the submitted items and
 * reading text back out of the draw lists. Input calls only queue closures; frame() runs one of
 * them before NewFrame, lets the hooks fill building_ while draw() runs, then answers texture
 * requests, scrapes glyphs and swaps building_ into items_. Lookups by label or id therefore see
 * the last finished frame, so a test has to run a frame before it can aim at an item. The check
 * handler receives no user pointer and reaches its harness through a file-level global.
 */
#include "imgui_harness.h"

#include <cstring>
#include <unordered_map>

#include "zep_imgui_hooks.h"

namespace {

// Where on_check stores failures: the checks_ of the harness constructed last, or null when that
// one is gone.
std::vector<HarnessCheck>* g_checks = nullptr;

// Picks the sequence length by range, then puts six bits in each trailing byte. For example, 0xE9
// takes the two-byte branch: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
void append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// "Play##main" gives "Play"; a label that starts with "##" gives an empty string.
std::string visible_part(const std::string& label) {
    const size_t cut = label.find("##");
    return cut == std::string::npos ? label : label.substr(0, cut);
}

}  // namespace

ImguiHarness::ImguiHarness(ImVec2 display, float framebuffer_scale) {
    IMGUI_CHECKVERSION();
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    // Null names keep ImGui from reading or writing its settings and log files, so no state
    // carries over between tests.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display;
    io.DisplayFramebufferScale = ImVec2(framebuffer_scale, framebuffer_scale);
    io.DeltaTime = 1.0f / 60.0f;
    io.BackendRendererName = "harness";
    // With RendererHasTextures, ImGui passes texture work through ImDrawData::Textures, which
    // serve_textures() must answer. With RendererHasVtxOffset, a command's indices may be relative
    // to its VtxOffset, which scrape() adds.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures | ImGuiBackendFlags_RendererHasVtxOffset;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.Fonts->AddFontDefault();
    ZepImguiRecorder rec;
    rec.user = this;
    rec.item_add = on_item_add;
    rec.item_info = on_item_info;
    rec.find_label = on_find_label;
    zep_imgui_set_recorder(&rec);
    g_checks = &checks_;
    old_check_ = zep_imgui_set_assert_handler(on_check);
}

// The hooks come off before the context goes, so that teardown can't call back into a harness
// being destroyed. g_checks is cleared only if it still points here, since a later harness may
// have claimed it.
ImguiHarness::~ImguiHarness() {
    zep_imgui_set_assert_handler(old_check_);
    zep_imgui_set_recorder(nullptr);
    if (g_checks == &checks_) g_checks = nullptr;
    ImGui::DestroyContext(ctx_);
}

void ImguiHarness::on_check(const char* expr, const char* file, int line) {
    if (g_checks) g_checks->push_back({expr ? expr : "", file ? file : "", line});
}

// Appends to the frame in progress. Items of another context and items without an id are dropped;
// the label and status come later through on_item_info().
void ImguiHarness::on_item_add(void* user, ImGuiContext* ctx, ImGuiID id, const ImRect& bb,
                               const ImGuiLastItemData* data) {
    auto* h = static_cast<ImguiHarness*>(user);
    if (ctx != h->ctx_ || id == 0) return;
    HarnessItem it;
    it.id = id;
    it.rect = bb;
    it.item_flags = data ? data->ItemFlags : 0;
    if (ctx->CurrentWindow) it.window = ctx->CurrentWindow->Name;
    // The disabled state lives in the item flags of the current stack too.
    it.item_flags |= ctx->CurrentItemFlags & ImGuiItemFlags_Disabled;
    h->building_.push_back(std::move(it));
}

void ImguiHarness::on_item_info(void* user, ImGuiContext* ctx, ImGuiID id, const char* label,
                                ImGuiItemStatusFlags flags) {
    auto* h = static_cast<ImguiHarness*>(user);
    if (ctx != h->ctx_) return;
    // Searches from the back, because the item being described is normally the one added last;
    // with a repeated id, the latest submission gets the label.
    for (auto it = h->building_.rbegin(); it != h->building_.rend(); ++it) {
        if (it->id != id) continue;
        if (label) it->label = label;
        it->status = flags;
        return;
    }
}

// During draw() this answers from the previous frame, as items_ is swapped only at the end of
// frame().
const char* ImguiHarness::on_find_label(void* user, ImGuiContext*, ImGuiID id) {
    const HarnessItem* it = static_cast<ImguiHarness*>(user)->find_id(id);
    return it && !it->label.empty() ? it->label.c_str() : nullptr;
}

void ImguiHarness::frame(const std::function<void()>& draw) {
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    // One entry per frame keeps a press and its release in separate frames, so widgets see both
    // states.
    if (!queue_.empty()) {
        queue_.front()(io);
        queue_.pop_front();
    }
    building_.clear();
    ImGui::NewFrame();
    if (draw) draw();
    ImGui::Render();
    ImDrawData* dd = ImGui::GetDrawData();
    // Must come before scrape(), which compares each command's texture id with the atlas id
    // assigned here.
    serve_textures(dd);
    scrape(dd);
    items_.swap(building_);
    ++frame_count_;
}

// With three entries queued, three frames run. The limit is tested after a frame, so even a limit
// of 0 draws once, and input beyond the limit stays queued.
void ImguiHarness::frames_until_idle(const std::function<void()>& draw, int limit) {
    do {
        frame(draw);
    } while (!queue_.empty() && --limit > 0);
}

void ImguiHarness::serve_textures(ImDrawData* dd) {
    if (!dd || !dd->Textures) return;
    for (ImTextureData* t : *dd->Textures) {
        switch (t->Status) {
            case ImTextureStatus_WantCreate:
                // Ids count up from 1, because 0 is ImGui's default invalid id.
                t->SetTexID(next_texture_++);
                t->SetStatus(ImTextureStatus_OK);
                ++textures_created_;
                break;
            case ImTextureStatus_WantUpdates:
                t->SetStatus(ImTextureStatus_OK);
                ++textures_updated_;
                break;
            case ImTextureStatus_WantDestroy:
                // A texture still used in this frame keeps its request, which is looked at again
                // on the next frame.
                if (t->UnusedFrames > 0) {
                    t->SetTexID(ImTextureID_Invalid);
                    t->SetStatus(ImTextureStatus_Destroyed);
                    ++textures_destroyed_;
                }
                break;
            default:
                break;
        }
    }
}

void ImguiHarness::scrape(ImDrawData* dd) {
    glyphs_.clear();
    if (!dd) return;
    // Glyph rectangles of every baked size, keyed by their top-left UV.
    struct Key {
        float u, v;
        bool operator==(const Key& o) const { return u == o.u && v == o.v; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            uint32_t a, b;
            std::memcpy(&a, &k.u, 4);
            std::memcpy(&b, &k.v, 4);
            return (size_t(a) << 32) ^ b;
        }
    };
    // The pointers lead into the baked glyph arrays, so nothing may add glyphs while the map is in
    // use. If two glyphs share a UV corner, the first one stays.
    std::unordered_map<Key, const ImFontGlyph*, KeyHash> by_uv;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (atlas && atlas->Builder) {
        ImStableVector<ImFontBaked, 32>& pool = atlas->Builder->BakedPool;
        for (int i = 0; i < pool.Size; ++i) {
            ImFontBaked& baked = pool[i];
            for (const ImFontGlyph& g : baked.Glyphs)
                if (g.Visible) by_uv.emplace(Key{g.U0, g.V0}, &g);
        }
    }
    const ImTextureID atlas_id = atlas ? atlas->TexRef.GetTexID() : ImTextureID_Invalid;
    for (const ImDrawList* list : dd->CmdLists) {
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback || cmd.GetTexID() != atlas_id) continue;
            const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
            const ImDrawVert* vtx = list->VtxBuffer.Data + cmd.VtxOffset;
            // Walk triangle by triangle: shapes of three indices (a play
            // triangle, say) may sit between glyph quads.
            for (unsigned n = 0; n + 6 <= cmd.ElemCount; n += 3) {
                // A match consumes six indices, three here and three from the loop's step; a
                // mismatch moves on by one triangle, so a stray triangle can't hide the quads
                // after it.
                const unsigned a = idx[n];
                // A glyph is one quad: (a, a+1, a+2), (a, a+2, a+3).
                if (idx[n + 1] != a + 1 || idx[n + 2] != a + 2 || idx[n + 3] != a || idx[n + 4] != a + 2 ||
                    idx[n + 5] != a + 3)
                    continue;
                const auto found = by_uv.find(Key{vtx[a].uv.x, vtx[a].uv.y});
                if (found == by_uv.end()) continue;
                const ImFontGlyph* g = found->second;
                // The opposite corner must match exactly too, which rejects quads that merely
                // start at a glyph's UV.
                if (vtx[a + 2].uv.x != g->U1 || vtx[a + 2].uv.y != g->V1) continue;
                n += 3;  // the quad's second triangle
                glyphs_.push_back({g->Codepoint, vtx[a].pos, vtx[a].col});
            }
        }
    }
}

std::string ImguiHarness::drawn_text() const {
    std::string out;
    for (const ScrapedGlyph& g : glyphs_) append_utf8(out, g.code);
    return out;
}

// "Load game" is searched as "Loadgame". Separate texts are joined without a break, so a match can
// span two widgets, and null or blank text always matches.
bool ImguiHarness::drew(const char* utf8) const {
    std::string needle;
    for (const char* c = utf8 ? utf8 : ""; *c; ++c)
        if (*c != ' ') needle += *c;
    return drawn_text().find(needle) != std::string::npos;
}

// Counts nth down on each match: with "OK##a" and "OK##b", asking for "OK" with nth 1 skips the
// first and returns the second. The pointer leads into items_, so don't keep it across frames.
const HarnessItem* ImguiHarness::find(const char* label, int nth) const {
    if (!label) return nullptr;
    for (const HarnessItem& it : items_) {
        if (it.label.empty()) continue;
        if (it.label == label || visible_part(it.label) == label)
            if (nth-- == 0) return &it;
    }
    return nullptr;
}

const HarnessItem* ImguiHarness::find_id(ImGuiID id) const {
    for (const HarnessItem& it : items_)
        if (it.id == id) return &it;
    return nullptr;
}

// "Main/Play" hashes "Main" with seed 0, then "Play" with that result as seed. A slash always
// separates, so a label containing one can't be expressed.
ImGuiID ImguiHarness::id_path(const char* path) {
    ImGuiID seed = 0;
    const char* p = path ? path : "";
    while (true) {
        const char* slash = std::strchr(p, '/');
        const size_t len = slash ? size_t(slash - p) : std::strlen(p);
        seed = ImHashStr(p, len, seed);
        if (!slash) break;
        p = slash + 1;
    }
    return seed;
}

void ImguiHarness::move_to(ImVec2 pos) {
    queue_.push_back([pos](ImGuiIO& io) { io.AddMousePosEvent(pos.x, pos.y); });
}

// Takes three frames; the move goes first so that the pointer is already over the item when the
// button goes down.
void ImguiHarness::click(ImVec2 pos, ImGuiMouseButton button) {
    move_to(pos);
    queue_.push_back([button](ImGuiIO& io) { io.AddMouseButtonEvent(button, true); });
    queue_.push_back([button](ImGuiIO& io) { io.AddMouseButtonEvent(button, false); });
}

// Aims at the item's centre as of now; if the layout shifts before the queued frames run, the
// click still goes to the old spot. Nothing is queued on false.
bool ImguiHarness::click(const char* label, ImGuiMouseButton button) {
    const HarnessItem* it = find(label);
    if (!it) return false;
    click(it->centre(), button);
    return true;
}

void ImguiHarness::drag(ImVec2 from, ImVec2 to, int steps) {
    // Guards the division below. From x 0 to 100 in 4 steps, the moves land on 25, 50, 75 and 100,
    // so the release happens exactly on the target.
    if (steps < 1) steps = 1;
    move_to(from);
    queue_.push_back([](ImGuiIO& io) { io.AddMouseButtonEvent(ImGuiMouseButton_Left, true); });
    for (int s = 1; s <= steps; ++s) {
        const float t = float(s) / float(steps);
        move_to(ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
    }
    queue_.push_back([](ImGuiIO& io) { io.AddMouseButtonEvent(ImGuiMouseButton_Left, false); });
}

bool ImguiHarness::drag(const char* from_label, const char* to_label, int steps) {
    const HarnessItem* a = find(from_label);
    const HarnessItem* b = find(to_label);
    if (!a || !b) return false;
    drag(a->centre(), b->centre(), steps);
    return true;
}

// Uses two frames. The modifier goes down before the key and up after it, so it is held for the
// whole key press.
void ImguiHarness::key(ImGuiKey k, ImGuiKey mod) {
    queue_.push_back([k, mod](ImGuiIO& io) {
        if (mod != ImGuiKey_None) io.AddKeyEvent(mod, true);
        io.AddKeyEvent(k, true);
    });
    queue_.push_back([k, mod](ImGuiIO& io) {
        io.AddKeyEvent(k, false);
        if (mod != ImGuiKey_None) io.AddKeyEvent(mod, false);
    });
}

void ImguiHarness::text(const char* utf8) {
    // Copied because the closure runs in a later frame, when the caller's buffer may be gone.
    const std::string s = utf8 ? utf8 : "";
    queue_.push_back([s](ImGuiIO& io) { io.AddInputCharactersUTF8(s.c_str()); });
}
