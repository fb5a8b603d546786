// Raw DEFLATE through zlib, held to an exact output size.
#include <zlib.h>

#include "mods/mods_zip.h"

bool inflate_raw(const uint8_t* data, size_t size, uint32_t expected, std::vector<uint8_t>* out) {
    out->clear();
    // One bit per literal/length code and one per distance code is the
    // cheapest a 258-byte match can be: input this short cannot decode to
    // the declared size, so nothing that large is allocated for it.
    if (size == 0 || uint64_t(expected) > uint64_t(size) * 1032 + 258) return false;
    if (size > UINT32_MAX) return false;   // zlib counts input in 32 bits
    std::vector<uint8_t> buf(expected);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    // zlib refuses a null output pointer even with no room, so an empty
    // output starts straight at the probe.
    uint8_t probe = 0;
    int rc = Z_OK;
    if (expected) {
        z.next_out = buf.data();
        z.avail_out = uInt(expected);
        rc = inflate(&z, Z_NO_FLUSH);
    }
    if (rc != Z_STREAM_END && z.total_out == expected && (rc == Z_OK || rc == Z_BUF_ERROR)) {
        // Full but not ended: one more byte of room shows whether the
        // stream would produce more than declared or simply ends here.
        z.next_out = &probe;
        z.avail_out = 1;
        rc = inflate(&z, Z_NO_FLUSH);
        if (z.avail_out == 0) rc = Z_DATA_ERROR;
    }
    const bool ok = rc == Z_STREAM_END && z.total_out == expected;
    inflateEnd(&z);
    if (ok) out->swap(buf);
    return ok;
}
