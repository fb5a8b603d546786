// The netplay pages' sentences for the lobby server's and the peer layer's
// failure codes.
//
// The port's table reports one pending code at a time through `last_error`;
// `lobby_error_text` turns it into the text the user reads, puts it under
// the player-name field, under the lobby-name field or into the status line,
// and acknowledges it with `clear_error`. Called once per frame by the
// netplay pages after polling; UI thread only.
#pragma once

struct LauncherModel;
struct LauncherNetplayOps;

void lobby_error_text(LauncherModel* model, const LauncherNetplayOps* ops);

// The four start-refusal codes' texts; `relay` is relay_carried's answer.
// Null for a null or empty code and for every other code.
const char* netplay_refusal_text(const char* code, int relay);
