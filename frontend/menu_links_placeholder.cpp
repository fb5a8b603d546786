// PLACEHOLDER: a stand-in for the Dear ImGui overlay host
// (menu_host_keyboard_mode), which is not built yet. It does nothing; the
// file goes when that module arrives.
#include "frontend/menu_links.h"

void menu_host_keyboard_mode() {}
