// zep_sdl: the port's program. Everything it does starts in frontend_main.
#include "frontend/frontend_internal.h"

int main(int argc, char** argv) { return frontend_main(argc, argv); }
