// A headless Dear ImGui for launcher tests: no platform back end, a fake
// renderer that serves texture requests with made-up ids, a recorder of
// every item a frame submits, an input helper that aims mouse, key and text
// events at recorded items, and a scraper that reads drawn glyphs back as
// code points with their position and colour.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"

struct HarnessItem {
    ImGuiID id = 0;
    ImRect rect;
    std::string label;  // as submitted, "##" parts included; empty for unlabelled items
    ImGuiItemFlags item_flags = 0;
    ImGuiItemStatusFlags status = 0;
    std::string window;  // name of the window that submitted it

    ImVec2 centre() const { return rect.GetCenter(); }
    bool disabled() const { return (item_flags & ImGuiItemFlags_Disabled) != 0; }
};

struct ScrapedGlyph {
    uint32_t code = 0;
    ImVec2 pos;       // top-left corner of the quad
    ImU32 colour = 0;
};

// A failed ImGui check seen while a harness lives.
struct HarnessCheck {
    std::string expr, file;
    int line = 0;
};

class ImguiHarness {
public:
    explicit ImguiHarness(ImVec2 display = ImVec2(1280, 720), float framebuffer_scale = 1.0f);
    ~ImguiHarness();
    ImguiHarness(const ImguiHarness&) = delete;
    ImguiHarness& operator=(const ImguiHarness&) = delete;

    // One frame: queued input for this frame, NewFrame, draw(), Render, the
    // fake renderer's texture work, then the scrape of what was drawn.
    void frame(const std::function<void()>& draw);
    // As frame(), repeated until the input queue is empty (at least once).
    void frames_until_idle(const std::function<void()>& draw, int limit = 32);

    // ---- what the last frame submitted
    const std::vector<HarnessItem>& items() const { return items_; }
    // The nth item whose label equals `label`, or whose visible part
    // (before "##") does; null when there is none.
    const HarnessItem* find(const char* label, int nth = 0) const;
    const HarnessItem* find_id(ImGuiID id) const;
    // Id of `path` ("window/.../label"): each segment hashed with the one
    // before as seed, the way ImGui hashes ids pushed inside one window.
    static ImGuiID id_path(const char* path);

    // ---- input, applied at the start of the following frames
    void move_to(ImVec2 pos);
    void click(ImVec2 pos, ImGuiMouseButton button = ImGuiMouseButton_Left);
    bool click(const char* label, ImGuiMouseButton button = ImGuiMouseButton_Left);
    bool right_click(const char* label) { return click(label, ImGuiMouseButton_Right); }
    // Press on one point, move in steps to the other, release there.
    void drag(ImVec2 from, ImVec2 to, int steps = 4);
    bool drag(const char* from_label, const char* to_label, int steps = 4);
    void key(ImGuiKey key, ImGuiKey mod = ImGuiKey_None);
    void text(const char* utf8);
    bool idle() const { return queue_.empty(); }

    // ---- what the last frame drew
    const std::vector<ScrapedGlyph>& glyphs() const { return glyphs_; }
    // The scraped code points as UTF-8, in draw order. A space draws no
    // quad, so it is absent; drew() ignores the spaces of its text too.
    std::string drawn_text() const;
    bool drew(const char* utf8) const;

    // ---- fake renderer
    int textures_created() const { return textures_created_; }
    int textures_updated() const { return textures_updated_; }
    int textures_destroyed() const { return textures_destroyed_; }
    int frame_count() const { return frame_count_; }

    // Failed ImGui checks: recorded here instead of stopping the process.
    const std::vector<HarnessCheck>& checks() const { return checks_; }

private:
    void serve_textures(ImDrawData* dd);
    void scrape(ImDrawData* dd);
    static void on_item_add(void* user, ImGuiContext* ctx, ImGuiID id, const ImRect& bb, const ImGuiLastItemData* data);
    static void on_item_info(void* user, ImGuiContext* ctx, ImGuiID id, const char* label, ImGuiItemStatusFlags flags);
    static const char* on_find_label(void* user, ImGuiContext* ctx, ImGuiID id);
    static void on_check(const char* expr, const char* file, int line);

    ImGuiContext* ctx_ = nullptr;
    std::vector<HarnessItem> items_, building_;
    std::vector<ScrapedGlyph> glyphs_;
    std::deque<std::function<void(ImGuiIO&)>> queue_;
    int textures_created_ = 0, textures_updated_ = 0, textures_destroyed_ = 0;
    int frame_count_ = 0;
    ImTextureID next_texture_ = 1;
    std::vector<HarnessCheck> checks_;
    void (*old_check_)(const char*, const char*, int) = nullptr;
};
