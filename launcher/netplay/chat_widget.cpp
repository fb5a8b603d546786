// The chat box shared by the lobby chat and the server chat: a titled log
// of speakers and lines with the player menu on other players' names, and
// an input line that shows emoji as colour glyphs while the player types
// and sends plain UTF-8.
#include "launcher/netplay/chat_widget.h"

#include <cstring>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay/emoji_glyphs.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/netplay_ui_internal.h"
#include "launcher/netplay/netplay_widgets.h"
#include "launcher/ui/ui_internal.h"

namespace {

// True for bytes of the form 10xxxxxx: 0x9F & 0xC0 is 0x80, while ASCII and lead bytes give
// another value.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Bytes of the UTF-8 unit at `p` (1 for a stray byte). A lead byte counts
// only with its continuation bytes: one cut short by the next character
// would swallow that character's first bytes, and a glyph right after
// broken text would then never turn back into its emoji.
size_t unit_length(const char* p, size_t left) {
    const unsigned char lead = static_cast<unsigned char>(p[0]);
    size_t n = 1;
    if ((lead & 0xE0) == 0xC0) n = 2;
    else if ((lead & 0xF0) == 0xE0) n = 3;
    else if ((lead & 0xF8) == 0xF0) n = 4;
    // A sequence cut off by the end of the text counts as a stray byte, which also keeps the loop
    // below from reading past `left`.
    if (n > left) return 1;
    for (size_t i = 1; i < n; ++i)
        if (!continuation(p[i])) return 1;
    return n;
}

// The display form of `text`: back to plain, then emoji to glyphs.
void display_of(const char* text, char* display, size_t size) {
    char plain[EMOJI_PLAIN_TEXT_SIZE];
    emoji_glyphs_to_text(text, plain, sizeof plain);
    emoji_text_to_glyphs(plain, display, size);
}

// A chat record's text field, terminated within its field.
void field_copy(char* dst, size_t size, const char* field, size_t field_size) {
    size_t n = 0;
    while (n < field_size && n + 1 < size && field[n]) ++n;
    std::memcpy(dst, field, n);
    dst[n] = 0;
}

}  // namespace

void emoji_glyphs_to_text(const char* text, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = 0;
    if (!text || !*text) return;
    const EmojiGlyphCache& cache = emoji_glyph_cache();
    const size_t len = std::strlen(text);
    size_t n = 0;
    for (size_t p = 0; p < len;) {
        const unsigned char lead = static_cast<unsigned char>(text[p]);
        const size_t k = unit_length(text + p, len - p);
        const char* src = text + p;
        size_t src_len = k;
        if (k == 4) {
            // Rebuilds the code point from its four bytes: F3 B0 80 82 gives 0xC0000 + 0x30000 + 0
            // + 2 = 0xF0002.
            const uint32_t cp = (uint32_t(lead & 0x07) << 18) | (uint32_t(text[p + 1] & 0x3F) << 12) |
                                (uint32_t(text[p + 2] & 0x3F) << 6) | uint32_t(text[p + 3] & 0x3F);
            // The lower bound is tested first so the unsigned subtraction cannot wrap. With three
            // cache entries 0xF0002 becomes the key of entry 2, while 0xF0003 is copied through as
            // it stands.
            if (cp >= uint32_t(EMOJI_GLYPH_FIRST) && cp - uint32_t(EMOJI_GLYPH_FIRST) < cache.entries.size()) {
                const std::string& key = cache.entries[cp - uint32_t(EMOJI_GLYPH_FIRST)].key;
                src = key.data();
                src_len = key.size();
            }
        }
        // A key can be longer than the glyph it replaces, such as 8 bytes for a flag against 4, so
        // room is checked on the output length and a sequence is never split.
        if (n + src_len > size - 1) break;
        std::memcpy(out + n, src, src_len);
        n += src_len;
        p += k;
    }
    out[n] = 0;
}

bool chat_reencode(char* buffer, size_t capacity, int* length, int* cursor) {
    if (!buffer || capacity == 0 || !length || !cursor) return false;
    char display[EMOJI_PLAIN_TEXT_SIZE];
    display_of(buffer, display, sizeof display);
    const size_t display_len = std::strlen(display);
    // On either refusal the buffer, length and cursor are left exactly as they were.
    if (std::strcmp(display, buffer) == 0 || display_len >= capacity) return false;

    // The cursor keeps its place among the characters: the converted
    // prefix before it is as long as its new offset. A cursor inside a
    // sequence first moves back to the sequence's start.
    const size_t text_len = std::strlen(buffer);
    size_t at = *cursor > 0 ? size_t(*cursor) : 0;
    if (at > text_len) at = text_len;
    if (at > EMOJI_PLAIN_TEXT_SIZE - 1) at = EMOJI_PLAIN_TEXT_SIZE - 1;
    while (at > 0 && at < text_len && continuation(buffer[at])) --at;
    char prefix[EMOJI_PLAIN_TEXT_SIZE];
    std::memcpy(prefix, buffer, at);
    prefix[at] = 0;
    char prefix_display[EMOJI_PLAIN_TEXT_SIZE];
    display_of(prefix, prefix_display, sizeof prefix_display);
    // With "a" and an 8-byte flag typed and the cursor at 9, a ready glyph makes the converted
    // prefix 1 + 4 bytes long, so the cursor moves to 5.
    size_t moved = std::strlen(prefix_display);
    // The prefix is converted on its own and may come out differently from the same part of the
    // full text, hence the clamp and the step back to a character start.
    if (moved > display_len) moved = display_len;
    while (moved > 0 && moved < display_len && continuation(display[moved])) --moved;

    std::memcpy(buffer, display, display_len + 1);
    *length = int(display_len);
    *cursor = int(moved);
    return true;
}

// The conversion runs on a copy because ImGui tracks the text length and the changed state itself;
// edits have to go through DeleteChars and InsertChars.
void chat_input_callback(ImGuiInputTextCallbackData* data) {
    if (!data || !data->Buf || data->BufSize <= 0) return;
    char work[EMOJI_PLAIN_TEXT_SIZE];
    const size_t capacity = size_t(data->BufSize) < sizeof work ? size_t(data->BufSize) : sizeof work;
    netplay_copy(work, capacity, data->Buf);
    int length = int(std::strlen(work));
    int cursor = data->CursorPos;
    if (!chat_reencode(work, capacity, &length, &cursor)) return;
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, work, work + length);
    // Set last, since InsertChars moves the cursor itself. Equal selection ends leave nothing
    // selected.
    data->CursorPos = data->SelectionStart = data->SelectionEnd = cursor;
}

int chat_input_callback_thunk(ImGuiInputTextCallbackData* data) {
    if (data && data->EventFlag == ImGuiInputTextFlags_CallbackEdit) chat_input_callback(data);
    return 0;
}

void draw_chat(LauncherModel* m, const LauncherTheme& theme, const ChatOps& ops, const char* id, const char* title,
               const char* empty_hint, const char* input_hint, const char* failure_text, char* input,
               uint32_t* seen_serial, uint8_t* refocus) {
    // The widget ids below are fixed strings, so this id is what separates two chat boxes in one
    // window.
    ImGui::PushID(id ? id : "chat");
    netplay_text(theme.brand, title);
    ImGui::Spacing();

    // Leaves one input row and 10 pixels below the log: 400 available and a row of 20 give 370.
    // The floor of 80 keeps the log usable in a short window.
    float log_h = ImGui::GetContentRegionAvail().y - (ImGui::GetFrameHeight() + 10);
    if (log_h < 80) log_h = 80;
    if (ImGui::BeginChild("##chat_log", ImVec2(0, log_h), ImGuiChildFlags_Borders)) {
        ImGui::PushTextWrapPos(0.0f);
        const int count = ops.count ? ops.count(ops.user_data) : 0;
        int32_t last_serial = 0;
        if (count <= 0) {
            netplay_text(theme.text_dim, empty_hint);
        } else {
            char shown[640], name[128], author[40], message[40], raw_name[64];
            for (int i = 0; i < count; ++i) {
                ChatLine line;
                std::memset(&line, 0, sizeof line);
                if (!ops.get || !ops.get(ops.user_data, i, &line)) continue;
                // Taken before the moderation check, so a hidden line still counts as seen.
                last_serial = line.serial;
                netplay_outside_text(line.text, sizeof line.text, shown, sizeof shown);
                if (line.system) {
                    netplay_text(theme.text_dim, shown);
                    continue;
                }
                field_copy(author, sizeof author, line.author_id, sizeof line.author_id);
                // The user's own lines are shown even if their id is on the moderation list.
                if (!line.self && moderation_is_listed(author)) continue;
                field_copy(message, sizeof message, line.message_id, sizeof line.message_id);
                // The player menu gets the name as the record holds it, while the log draws the
                // converted form.
                field_copy(raw_name, sizeof raw_name, line.name, sizeof line.name);
                netplay_outside_text(line.name, sizeof line.name, name, sizeof name);
                netplay_text(line.self ? theme.good : theme.accent, name[0] ? name : "?");
                if (!line.self) {
                    ImGui::PushID(i);
                    draw_player_menu(m, theme, author, raw_name, message);
                    ImGui::PopID();
                }
                ImGui::SameLine(0, 6);
                ImGui::TextUnformatted(shown);
            }
        }
        // Scrolls down only when the newest serial has changed, so a user reading older lines is
        // not pulled back on every frame.
        if (seen_serial && uint32_t(last_serial) != *seen_serial) {
            ImGui::SetScrollHereY(1.0f);
            *seen_serial = uint32_t(last_serial);
        }
        ImGui::PopTextWrapPos();
    }
    // ImGui requires EndChild whatever BeginChild returned, so it stands outside the block.
    ImGui::EndChild();

    const float w = ImGui::GetContentRegionAvail().x - 72 - 8;
    // SetKeyboardFocusHere applies to the next widget, so it must come right before the input
    // line. The request was left by Enter on an earlier frame, because Enter takes the focus away
    // from the field.
    if (refocus && *refocus) {
        ImGui::SetKeyboardFocusHere();
        *refocus = 0;
    }
    bool enter = false;
    if (input) {
        ImGui::SetNextItemWidth(w);
        // `input` must point to at least 256 bytes, the size ImGui is told it may write.
        enter = ImGui::InputTextWithHint("##chat_edit", input_hint ? input_hint : "", input, 256,
                                         ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
                                         chat_input_callback_thunk, nullptr);
        if (enter && refocus) *refocus = 1;
    }
    ImGui::SameLine(0, 8);
    const bool clicked = ui_button(launcher_text("Send"), ImVec2(72, 0));
    if ((enter || clicked) && input) {
        size_t start = 0;
        while (input[start] == ' ') ++start;
        // Only outer spaces are trimmed: "  hi " has start 2 and end 4 and becomes "hi". A line of
        // nothing but spaces is not sent. The ranges can overlap, hence memmove.
        size_t end = std::strlen(input);
        while (end > start && input[end - 1] == ' ') --end;
        if (end > start) {
            std::memmove(input, input + start, end - start);
            input[end - start] = 0;
            char plain[EMOJI_PLAIN_TEXT_SIZE];
            emoji_glyphs_to_text(input, plain, sizeof plain);
            // A missing send operation counts as a failure. The line is cleared on success alone,
            // so a failed message stays in the field to be sent again.
            const int r = ops.send ? ops.send(ops.user_data, plain) : 1;
            if (r == 0) input[0] = 0;
            else netplay_set_status(m, failure_text);
        }
    }
    ImGui::PopID();
}
