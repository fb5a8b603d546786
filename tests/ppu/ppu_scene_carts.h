// The PPU scene carts (tests/carts/ppu_*) carry a table of register writes
// and memory blocks that their program applies through the bus at reset.
// These helpers read that table from a built image and apply it to a scene
// fixture through the same ports, in the order the cart's program writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ppu_scene.h"

// The built image tests/carts/<name> (empty when it is missing).
std::vector<uint8_t> scene_cart_image(const std::string& name);
// The start state the carts' set-up leaves, then the image's scene table.
// False when the image holds no table or the table is malformed.
bool scene_cart_load(Scene& s, const std::vector<uint8_t>& img);
