// Fakes for the registration test: the registry records what it was given
// and whether the post-mortem hook was already installed at that moment.
#include "tests/generated/module_fakes.h"

#include "core/image_identity.h"

ModuleFakes g_module_fakes;

const ImageIdentity k_supported_image = {
    0x300000u,
    0x12345678u,
    {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF,
     0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87, 0x78, 0x69, 0x5A, 0x4B, 0x3C, 0x2D, 0x1E, 0x0F},
    "00112233445566778899aabbccddeefff0e1d2c3b4a5968778695a4b3c2d1e0f",
    "module test",
    "The Amber Crown (USA)",
};

bool register_program_module(const ProgramModule* module) {
    g_module_fakes.registrations += 1;
    g_module_fakes.module = module;
    g_module_fakes.hook_at_registration = wlog_postmortem_hook();
    return g_module_fakes.accept;
}

void interp_postmortem_dump(int, FILE*) {}
