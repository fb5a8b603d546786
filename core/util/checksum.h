// CRC-32 (zlib / ISO-HDLC), SHA-256 (FIPS 180-4) and the "KVGUARD" wrapper
// that lets a load refuse a state made by another driver or damaged on the way.
#pragma once

#include <cstddef>
#include <cstdint>

// 0 for length 0.
uint32_t crc32(const void* bytes, size_t length);
// The table step only: the caller supplies the initial value and inversion.
uint32_t crc32_update(uint32_t running, const void* bytes, size_t length);

void sha256(const void* bytes, size_t length, uint8_t out[32]);
void sha256_compress(uint32_t state[8], const uint8_t block[64]);
// Lower-case hex of a digest into `out` (2 * n + 1 bytes).
void digest_hex(const uint8_t* digest, size_t n, char* out);

// Guarded state layout: magic(8) | u64 n | name[32] | payload[n] | crc32(4).
constexpr size_t STATE_GUARD_HEADER = 48;
constexpr size_t STATE_GUARD_OVERHEAD = 52;

bool state_guard_name_valid(const char* name);
// The payload must already lie at offset 48. Returns n + 52, 0 on failure;
// a null buffer asks for the size only.
uint64_t state_guard_wrap(uint8_t* buffer, uint64_t capacity, uint64_t n, const char* name);
bool state_guard_unwrap(const uint8_t* bytes, uint64_t length, const char* required_name,
                        const uint8_t** payload, uint64_t* payload_length);
