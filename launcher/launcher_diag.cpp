// The launcher's environment switches. The launcher runs once per visit and
// reads its switches when the visit (or the request) needs them; the hand-off
// variable is removed once read, so it is never cached.
//
//   VARN_NETPLAY_LAUNCH         path     a lobby's launch record to settle (launcher_window.cpp)
//   VARN_UI_PICKER_SELFTEST     text     run the desktop picker once and report; off when
//                                        unset, empty, "0" or "false" (launcher_pickers.cpp)
//   VARN_UI_BUILTIN_FILE_PICKER text     the built-in browser always; off when unset, empty,
//                                        "0", "false" or "FALSE" (launcher_picker_dispatch.cpp)
//                                        the game panel reads it the same way for its built-in
//                                        fallback button (ui/game_pickers.cpp)
//   VARN_DISC_HINT              path     a game-file picker starts at it when it names a regular
//                                        file and no game is chosen (ui/game_pickers.cpp)
//   VARN_APPIMAGE_PATH          path     the browser may start beside it (launcher_picker_dispatch.cpp)
//   VARN_HOST_LD_LIBRARY_PATH   path     LD_LIBRARY_PATH of a picker child (launcher_picker_child.cpp)
//   XDG_SESSION_DESKTOP, XDG_CURRENT_DESKTOP
//                               text     KDE, Plasma or LXQt prefer kdialog (launcher_pickers.cpp)
//   HUX_SCRIPT                  text     the debug script (launcher_debug_script.cpp)
//   HUX_NAV_ALWAYS              flag     "1...": the navigation cursor always shows (ui/launcher_backend.cpp)
//   HUX_SMOKE_FRAMES            number   the launcher closes itself after that many frames;
//                                        0, negative or not a number: never (ui/launcher_backend.cpp)
//   HUX_TEST_HIDDEN             present  with HUX_SCRIPT: the window is hidden (launcher_platform.cpp)
//   HUX_FORCE_USABLE_BOUNDS     "WxH"    the usable area to fit into (launcher_platform.cpp)
//   HUX_FORCE_SCALE             number   UI scale, used above 1.0 and up to 4.0 (launcher_platform.cpp)
//   PSX_LAUNCHER_BOOT_TIMING, HUX_BOOT_TIMING
//                               flag     "[boot-timing]" lines; the first non-empty decides,
//                                        once per process (launcher_platform.cpp)
