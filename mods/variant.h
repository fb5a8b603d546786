// Variants: named ways of running the title. Builtin variants come from the
// port and run the launched image; package variants come from mod packages
// and build their own image from a source ROM and a patch, with a boot
// policy for their first frame. The registry binds program modules to
// frame drivers, activates a variant with a save profile and remembers the
// player's last choice. Process-wide, run on the game's thread, no locks.
#pragma once

#include <cstddef>
#include <cstdint>

struct ModRuntime;
struct PortDescriptor;
struct ProgramModule;

constexpr uint32_t VARIANT_MAX = 32;
constexpr uint32_t VARIANT_BOOT_POKES_MAX = 8;
constexpr uint32_t VARIANT_FRAME_DRIVERS_MAX = 16;
constexpr size_t VARIANT_TEXT = 64;        // bytes of each short text field
constexpr size_t VARIANT_PATH = 1024;
constexpr size_t VARIANT_STATUS = 160;
constexpr size_t VARIANT_SAVE_DIR = 96;    // characters of a save folder, NUL included

struct BootPoke {
    uint32_t address;   // 24-bit bus address
    uint8_t value;
};

// A package variant's first frame: bus pokes, then the entry address
// (24-bit; 0 = the reset vector).
struct BootPolicy {
    BootPoke pokes[VARIANT_BOOT_POKES_MAX];
    uint32_t poke_count;   // 0..8
    uint32_t entry;
};

struct VariantSelectorWram {
    int32_t set;
    uint32_t address;   // work RAM offset, 0..0x1FFFF
    uint8_t value;
};

// One registry entry; texts are NUL-terminated.
struct Variant {
    char id[VARIANT_TEXT];
    char display_name[VARIANT_TEXT];
    char module[VARIANT_TEXT];          // ProgramModule id
    char save_namespace[VARIANT_TEXT];  // folder of its save profiles
    char selector_group[VARIANT_TEXT];
    int32_t selector_order;
    VariantSelectorWram selector_wram;  // the title-screen trigger of the picker
    char package_id[VARIANT_TEXT];      // empty for builtin variants
    char feature[VARIANT_TEXT];
    char source_rom[VARIANT_TEXT];      // resource id; empty = the launched image
    uint8_t source_sha256[32];
    uint32_t has_source_sha256;
    char patch[VARIANT_PATH];           // full path; empty = no patch
    uint8_t target_sha256[32];
    uint32_t has_target_sha256;
    BootPolicy boot;                    // ignored for builtin variants
    uint32_t builtin;
    uint32_t ready;
    char status[VARIANT_STATUS];        // "not yet checked", a build failure, or empty
    const ProgramModule* program_module;
};

// --- registry --------------------------------------------------------------------
// Null (with a "[variant]" line for a duplicate id or a full registry) when
// nothing was registered. The first variant registered becomes active.
Variant* register_builtin_variant(const char* id, const char* display_name, const char* module_id,
                                  const char* selector_group, int32_t selector_order, int32_t selector_set,
                                  uint32_t selector_address, uint8_t selector_value);
// Adds, or replaces in place, a package variant from the fields `id`
// through `boot` of the image; it starts "not yet checked".
Variant* register_package_variant(const Variant* image);
void remove_package_variants();
// The package variants of the runtime's selected packages, in catalog and
// manifest order. A variant whose texts do not fit, or whose save namespace
// is not one folder name, is refused with a "[variant]" line.
void register_mod_variants(ModRuntime& rt);

uint32_t variant_count();
Variant* variant_at(uint32_t index);
Variant* find_variant(const char* id);
Variant* active_variant();
int active_profile();

// Binds a port's own frame driver to a module id (16 at most).
void register_frame_driver(const char* module_id, PortDescriptor* driver);
// The bound driver, else the generic one built for the variant; null for a
// null variant.
PortDescriptor* frame_driver_for(Variant* v);

// Builds every package variant anew to set `ready` and `status`.
void refresh_variant_readiness(const uint8_t* image, uint64_t size);

// The variant's save folder: the root itself for no variant or a builtin
// variant below profile 2, else "<root>/variants/<namespace>/p<profile>".
// A null or empty root means "saves". The snprintf length.
int variant_save_dir(const Variant* v, int profile, const char* root, char* buffer, size_t size);
// 1 when <root>/variants/last-selection.txt names a registered variant;
// the id is copied out, the profile (1..3, else 1) stored when asked for.
int read_last_selection(const char* root, char* id, size_t size, int* profile);
// Writes the id and the profile as passed, replacing the file atomically.
int write_last_selection(const char* root, const Variant* v, int profile);

// Activates a variant with a profile (clamped to 1..3): its module, boot
// policy, frame driver and save folder. On success *out_image is the image
// to run: the launched one (*out_owned 0) or a new buffer the caller frees
// with free() (*out_owned 1). 0 with the reason in the error buffer.
int activate_variant(const char* id, int profile, const uint8_t* image, uint64_t size, const uint8_t** out_image,
                     uint64_t* out_size, int* out_owned, char* error, size_t error_size);

// --- image build ---------------------------------------------------------------------
// Builds a package variant's image from its source and patch and checks it
// against its module. 1 with a malloc'd image when `out` is given (else the
// image is dropped); 0 with the reason in the variant's status.
int build_variant_image(Variant* v, const uint8_t* image, uint64_t size, uint8_t** out, uint64_t* out_size);

// --- generic frame driver ------------------------------------------------------------
void set_boot_policy(const BootPolicy* policy);
BootPolicy* current_boot_policy();
// The one generic descriptor, refilled for the variant (its name keeps the
// last id written).
PortDescriptor* generic_frame_driver(const Variant* v);
// One frame of guest time with NMI and IRQ delivery; the first frame after
// a stop boots through the boot policy.
void frame_driver_run();
// The frame's 225 lines with HDMA and V-IRQs, each IRQ before its line.
void frame_driver_render();
// The next run boots again.
void frame_driver_stop();
