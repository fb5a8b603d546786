// PLACEHOLDER: stand-ins for practice mode (level_select, practice_start) and
// the Dear ImGui overlay host (menu_host_keyboard_mode), which are not built
// yet. Each does nothing; the file goes when those modules arrive.
#include "frontend/menu_links.h"

void level_select(int) {}
void practice_start() {}
void menu_host_keyboard_mode() {}
