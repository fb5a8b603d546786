// One run of the widescreen renderer over fixtures mutated by `data`:
// image bytes (the level table, header and block definitions first), work
// RAM (camera, limits, level number, map, direct pages), VRAM, per-line
// register changes, a shorter image, hook calls with any registers, the
// switches and the spawn shift, and frames through the line callback and
// the capture. Every image and work-RAM buffer is exactly its size, so an
// out-of-range read shows under AddressSanitizer; fixed arrays under the
// bounds check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Called after every captured frame with two bytes of the input, for the
// composition; may be empty.
using WsMutationCompose = std::function<void(uint16_t width_seed, uint8_t flags)>;

void ws_mutation_drive(const uint8_t* data, size_t size, const WsMutationCompose& compose = nullptr);

// Composes the captured frame at an even width from 256 to 1024 picked by
// the seed, into a buffer of exactly that many rows and columns.
void ws_mutation_compose(uint16_t width_seed, uint8_t flags);
