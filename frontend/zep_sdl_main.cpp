// zep_sdl: the port's program. The console is wired first; everything else
// it does starts in frontend_main.
#include "frontend/frontend_internal.h"
#include "frontend/frontend_wire.h"

int main(int argc, char** argv) {
    console_wire();
    return frontend_main(argc, argv);
}
