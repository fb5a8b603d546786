// Shared inside host/ by the command line and the image choice.
#pragma once

// The image an argument vector names, by the command line's rule: the value
// of "--rom" (the last one given), else the first argument that neither
// begins with a dash nor is empty. The values of the other path options are
// never the image. Null when there is none.
const char* host_image_argument(int argc, char* const* argv);

// True for the options that take the next argument as their value.
bool host_option_takes_value(const char* arg);
