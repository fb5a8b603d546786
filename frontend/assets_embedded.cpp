// The program's own copy of every file under assets/ that it reads.
//
// The bytes are taken from the tree at compile time with the assembler's
// .incbin, which finds "assets/..." through the source root on the include
// path. The build does not see these files as dependencies: after changing one,
// touch this file (or rebuild clean) so the program carries the new bytes.
#include "frontend/assets.h"

#define ZEP_EMBED(sym, file)                                                  \
    asm(".section .rodata\n"                                                  \
        ".balign 16\n"                                                        \
        ".globl " #sym "_begin\n" #sym "_begin:\n"                            \
        ".incbin \"" file "\"\n"                                              \
        ".globl " #sym "_end\n" #sym "_end:\n"                                \
        ".byte 0\n"                                                           \
        ".previous\n");                                                       \
    extern "C" const uint8_t sym##_begin[];                                   \
    extern "C" const uint8_t sym##_end[];

ZEP_EMBED(zep_asset_font, "assets/fonts/LatoLatin-Regular.ttf")
ZEP_EMBED(zep_asset_crt_pass, "assets/shaders/_passes/crt-soft-pass.glsl")
ZEP_EMBED(zep_asset_lcd_pass, "assets/shaders/_passes/lcd-grid-pass.glsl")
ZEP_EMBED(zep_asset_sharp_pass, "assets/shaders/_passes/sharp-pass.glsl")
ZEP_EMBED(zep_asset_warm_pass, "assets/shaders/_passes/warm-composite-pass.glsl")
ZEP_EMBED(zep_asset_crt, "assets/shaders/crt-soft.glslp")
ZEP_EMBED(zep_asset_lcd, "assets/shaders/lcd-grid.glslp")
ZEP_EMBED(zep_asset_sharp, "assets/shaders/sharp.glslp")
ZEP_EMBED(zep_asset_warm, "assets/shaders/warm-composite.glslp")

#define ZEP_ROW(path, sym) {path, sym##_begin, static_cast<size_t>(sym##_end - sym##_begin)}

const EmbeddedAsset* embedded_assets(size_t* count) {
    static const EmbeddedAsset k_rows[] = {
        ZEP_ROW("assets/fonts/LatoLatin-Regular.ttf", zep_asset_font),
        ZEP_ROW("assets/shaders/_passes/crt-soft-pass.glsl", zep_asset_crt_pass),
        ZEP_ROW("assets/shaders/_passes/lcd-grid-pass.glsl", zep_asset_lcd_pass),
        ZEP_ROW("assets/shaders/_passes/sharp-pass.glsl", zep_asset_sharp_pass),
        ZEP_ROW("assets/shaders/_passes/warm-composite-pass.glsl", zep_asset_warm_pass),
        ZEP_ROW("assets/shaders/crt-soft.glslp", zep_asset_crt),
        ZEP_ROW("assets/shaders/lcd-grid.glslp", zep_asset_lcd),
        ZEP_ROW("assets/shaders/sharp.glslp", zep_asset_sharp),
        ZEP_ROW("assets/shaders/warm-composite.glslp", zep_asset_warm),
    };
    if (count) *count = sizeof(k_rows) / sizeof(k_rows[0]);
    return k_rows;
}
