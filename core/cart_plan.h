// The loader's decision for an image, made before anything is built so that
// a refused image leaves no system object behind.
#pragma once

#include <cstdint>

#include "core/cart.h"

struct CartPlan {
    RomHeader header;      // the chosen candidate
    bool copier;           // a 512-byte copier header is dropped
    const uint8_t* data;   // image without the copier header (not owned)
    int32_t length;
    uint8_t type;          // CartType
    uint32_t padded_size;  // power of two, at least 32 KiB
    uint32_t sram_size;    // bounded to CART_SRAM_MAX
};

// Prints the loader's lines; false (with the failure line) when refused.
bool cart_plan_image(const uint8_t* image, int32_t length, CartPlan* plan);
void cart_apply_plan(Cartridge* c, const CartPlan* plan);
