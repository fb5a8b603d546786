// Text that arrived from a peer or a server (player names, chat lines,
// lobby titles, mod lists) made safe to draw. One strict decoder serves
// every screen that shows such text, so that no screen is looser than
// another.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies field[0..field_size) up to its first NUL into out[out_size] as
// well-formed UTF-8, cut only between characters and always terminated
// (when out_size is at least 1). Each malformed sequence (a stray or
// missing continuation byte, an overlong form, a surrogate, a value above
// U+10FFFF) becomes one U+FFFD, and so does each code point that could
// steer or fake what is drawn: C0 and C1 controls and DEL (a line feed
// would fake a second line or speaker), the bidirectional marks, embeddings,
// overrides and isolates, the private-use areas, where this launcher keeps
// its own glyphs, the zero-width space, the line and paragraph separators,
// the byte-order mark, the tag characters (U+E0000-E007F) and the
// noncharacters (U+FDD0-FDEF and the last two of every plane). Returns the
// length written.
size_t peer_text_clean(const char* field, size_t field_size, char* out, size_t out_size);

// True for a code point peer_text_clean replaces.
bool peer_text_refused(uint32_t code_point);
