// Runs one launcher visit for a console row, as a port would, and prints
// what it returned: "result=<n>" and "path=<out path>". Driven by
// HUX_SCRIPT in tests; --console picks the row (default "snes").
#include <cstdio>
#include <cstring>

#include "launcher/launcher_descriptor.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_settings.h"

namespace {

struct DemoRow {
    const char* id;
    const char* platform_name;  // picks the console row
    const char* family_tag;     // picks the palette
    const char* title;
};

// One test descriptor per console row.
const DemoRow ROWS[] = {
    {"snes", "SUPER NINTENDO", "snes", "Demo (SNES)"},
    {"psx", "PLAYSTATION", "ps", "Demo (PlayStation)"},
    {"n64", "NINTENDO 64", "n64", "Demo (N64)"},
    {"genesis", "SEGA GENESIS", "genesis", "Demo (Genesis)"},
    {"gba", "GAME BOY ADVANCE", "gba", "Demo (GBA)"},
    {"nes", "NINTENDO ENTERTAINMENT SYSTEM", "nes", "Demo (NES)"},
    {"gbc", "GAME BOY COLOR", "gbc", "Demo (GBC)"},
    {"gb", "GAME BOY", "gb", "Demo (GB)"},
    {"nds", "NINTENDO DS", "nds", "Demo (DS)"},
    {"smsgg", "MASTER SYSTEM", "sms", "Demo (Master System)"},
    {"vb", "VIRTUAL BOY", "vb", "Demo (Virtual Boy)"},
};

}  // namespace

int main(int argc, char** argv) {
    const char* id = "snes";
    const char* initial = nullptr;
    bool resume = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--console") && i + 1 < argc)
            id = argv[++i];
        else if (!strcmp(argv[i], "--initial") && i + 1 < argc)
            initial = argv[++i];
        else if (!strcmp(argv[i], "--resume"))
            resume = true;  // opened over a running game
        else {
            fprintf(stderr, "usage: launcher_demo [--console <id>] [--initial <path>] [--resume]\n");
            return 64;
        }
    }
    const DemoRow* row = nullptr;
    for (const DemoRow& r : ROWS)
        if (!strcmp(r.id, id)) row = &r;
    if (!row) {
        fprintf(stderr, "launcher_demo: no console row \"%s\"\n", id);
        return 64;
    }
    LauncherDescriptor d = {};
    d.title = row->title;
    d.platform_name = row->platform_name;
    d.family_tag = row->family_tag;
    d.config_path = "config.ini";
    d.in_game = resume ? 1 : 0;
    LauncherSettings settings = {};
    char out[512] = {0};
    const int result = run_window(row->title, &settings, &d, initial, out, sizeof out);
    printf("result=%d\npath=%s\n", result, out);
    return 0;
}
