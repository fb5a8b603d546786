// Calls the settings menu makes into practice mode and the Dear ImGui
// overlay host.
#pragma once

// Restarts the game at a level (0..13) and closes the menu.
void level_select(int level);
// Turns practice tracking on once the runtime has booted.
void practice_start();
// Puts the Dear ImGui overlay into keyboard and gamepad mode.
void menu_host_keyboard_mode();
