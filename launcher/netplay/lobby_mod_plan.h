// The files a lobby's mod plan needs from the local player's own copies of
// other games, and the launch gate that starts the match.
//
// Both reach the lobby and the mod catalogue only through the port's
// tables. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "mods/mod_ops.h"

struct LauncherModel;

// One outside file or folder the local player still has to choose.
struct FilesNeededEntry {
    std::string package_id;
    std::string feature_id;
    std::string package_name;
    VarnLauncherCModResource resource;
};

// The required, not yet satisfied resources of the lobby's installed mods,
// one entry per distinct label, in lobby mod, feature and resource order.
// Empty when the model lacks any table or operation it needs.
std::vector<FilesNeededEntry> lobby_mod_files_needed(const LauncherModel* model);

// The modal's process-wide memory: the list's signature and the open flag.
// files_needed_update feeds it a fresh list: a longer signature than the
// one stored opens the modal, an empty list closes it, "Later" (closing)
// holds until the signature grows again.
struct FilesNeededState {
    std::string signature;
    bool open;
};
FilesNeededState* files_needed_state();
std::string files_needed_signature(const std::vector<FilesNeededEntry>& list);
void files_needed_update(FilesNeededState* state, const std::vector<FilesNeededEntry>& list);

// When the lobby asks to start: checks the local media, lets the mod
// system prepare the plan, copies the match record into the settings and
// sets launch_state to play. A refusal for missing media is acknowledged to
// the lobby; a mod failure keeps the launch pending for a later frame.
void netplay_launch_gate(LauncherModel* model);
