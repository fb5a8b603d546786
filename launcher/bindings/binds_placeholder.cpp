// Stand-ins until the binding stores exist: the launcher runs with default
// bindings and the Zapper options stay where they are.
#include "launcher/bindings/binds.h"

void binds_load_all(LauncherModel*, const char*, const char*) {}

void binds_nes_zapper_set(bool, bool) {}
