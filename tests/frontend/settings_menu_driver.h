// Drives the settings menu with arbitrary tables, inputs and pictures and
// checks its invariants after every step. Fed by a seeded generator in the
// unit test and by fuzzer bytes in the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

struct MenuEntropy {
    virtual ~MenuEntropy() = default;
    virtual uint32_t next() = 0;          // any 32 bits
    virtual bool exhausted() const = 0;   // fuzz input used up
    uint32_t below(uint32_t bound) { return bound ? next() % bound : 0; }
    bool chance(uint32_t one_in) { return below(one_in) == 0; }
};

struct MenuDriveStats {
    uint64_t tables = 0, steps = 0, draws = 0, pixels = 0;
};

// Builds one table (edge-case or synthetic), runs up to `steps` random
// operations on a menu over it, drawing now and then into guarded pictures
// of 1x1 to max_w x max_h. `fail` is called with a description for every
// broken invariant.
void menu_drive_one(MenuEntropy& e, int steps, int max_w, int max_h, void (*fail)(const char* what),
                    MenuDriveStats* stats);
