// A small IPS/IPS32/BPS encoder for the applier tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <string>

#include "core/util/checksum.h"

namespace penc {

inline std::string be(uint64_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
}

inline std::string le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
}

inline uint32_t crc(const std::string& s) { return s.empty() ? 0 : crc32(s.data(), s.size()); }

// IPS records; `width` 3 for IPS, 4 for IPS32.
inline std::string rec(uint64_t offset, const std::string& data, int width = 3) {
    return be(offset, width) + be(data.size(), 2) + data;
}
inline std::string run(uint64_t offset, uint32_t count, uint8_t fill, int width = 3) {
    return be(offset, width) + be(0, 2) + be(count, 2) + std::string(1, char(fill));
}
inline std::string ips(const std::string& records) { return "PATCH" + records + "EOF"; }
inline std::string ips32(const std::string& records) { return "IPS32" + records + "EEOF"; }

// BPS's variable-length number.
inline std::string num(uint64_t v) {
    std::string s;
    for (;;) {
        const uint8_t x = v & 0x7F;
        v >>= 7;
        if (v == 0) {
            s.push_back(char(x | 0x80));
            return s;
        }
        s.push_back(char(x));
        --v;
    }
}
inline std::string rel(int64_t d) { return num(d < 0 ? (uint64_t(-d) << 1) | 1 : uint64_t(d) << 1); }
inline std::string sread(uint64_t len) { return num((len - 1) << 2 | 0); }
inline std::string tread(const std::string& bytes) { return num((bytes.size() - 1) << 2 | 1) + bytes; }
inline std::string scopy(uint64_t len, int64_t d) { return num((len - 1) << 2 | 2) + rel(d); }
inline std::string tcopy(uint64_t len, int64_t d) { return num((len - 1) << 2 | 3) + rel(d); }

// A whole BPS patch: header, actions and footer. The CRCs are right
// unless overridden; the patch CRC always covers the bytes before it.
struct Bps {
    std::string source, target, actions, meta;
    uint64_t source_size = UINT64_MAX, target_size = UINT64_MAX;   // MAX: the strings' sizes
    bool wrong_source_crc = false, wrong_target_crc = false, wrong_patch_crc = false;
    std::string head() const {
        return "BPS1" + num(source_size == UINT64_MAX ? source.size() : source_size) +
               num(target_size == UINT64_MAX ? target.size() : target_size) + num(meta.size()) + meta;
    }
    std::string build() const {
        std::string p = head() + actions + le32(crc(source) ^ (wrong_source_crc ? 1u : 0u)) +
                        le32(crc(target) ^ (wrong_target_crc ? 1u : 0u));
        return p + le32(crc(p) ^ (wrong_patch_crc ? 1u : 0u));
    }
};

// A patch with a raw head (already encoded numbers) and valid CRCs.
inline std::string bps_raw(const std::string& source, const std::string& target, const std::string& body) {
    std::string p = "BPS1" + body + le32(crc(source)) + le32(crc(target));
    return p + le32(crc(p));
}

}  // namespace penc
