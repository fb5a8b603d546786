// The runtime around the console: the port's descriptor, boot and reset and
// the registry of translated program modules. It sits above the execution
// layer (cpu/) and calls it directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/frame_marks.h"
#include "core/guest_helpers.h"
#include "core/util/state_stream.h"
#include "cpu/dispatch_rows.h"

struct Snes;
struct CpuRegs;

// The port's table of callbacks and settings; null slots are skipped.
struct PortDescriptor {
    const char* name;
    void (*on_boot)();
    void (*run_frame)();
    void (*render_frame)();
    uint64_t reserved;  // not read by the runtime
    const char* save_prefix;
    void (*save_extra)(StateStream* s);
    void (*load_extra)(StateStream* s, uint32_t version, uint8_t guard_result);
    void (*after_load)(uint32_t version);
    void (*reset)();
    void (*hard_reset_hook)();
    uint32_t coverage_toggle;
    uint32_t min_state_version;
    uint64_t (*extra_size)();
    uint64_t (*extra_save)(uint8_t* dst, uint64_t room);  // length, 0 = failure
    bool (*extra_load)(const uint8_t* block, uint64_t length);
    const char* (*guard_name)();
    bool (*pre_load)(const uint8_t* payload, uint64_t length, uint8_t guard_result, PortDescriptor* port);
    // Given the entry's own first arguments (buffer and size, or file path).
    bool (*gate)(const void* arg, uint64_t size);
    // Stops the port's frame driving so that its next frame starts afresh
    // (a variant switch calls it); null: nothing to stop.
    void (*stop)();
};

struct ProgramModule {
    const char* id;
    const char* display_name;
    const DispatchRow* dispatch;  // sorted by guest address
    uint32_t dispatch_count;
    const RamGuardRow* guards;
    uint32_t guard_count;
    uint32_t image_size;          // expected image size, 0 = any
    uint8_t image_sha256[32];
    const char* program_digest;   // 64 hex characters
    const char* generation_digest;
};

constexpr uint32_t PROGRAM_MODULE_CAPACITY = 16;

// --- descriptor and boot -----------------------------------------------------
int set_port_descriptor(PortDescriptor* port);
const PortDescriptor* port_descriptor();
const char* port_descriptor_name();
// Null when the cartridge loader refuses the image (nothing is kept).
Snes* runtime_boot(const uint8_t* image, uint32_t size);
void runtime_reset();
void runtime_coverage_flush();
// ROM base kept at boot for the off-rails fallback of `snes_rom_pointer`.
const uint8_t* runtime_rom_base();
void runtime_battery_ram(uint8_t** sram, uint32_t* size);

// --- program modules ---------------------------------------------------------
bool register_program_module(const ProgramModule* module);
uint32_t program_module_count();
const ProgramModule* program_module_at(uint32_t index);
const ProgramModule* find_program_module(const char* id);
bool module_image_matches(const ProgramModule* module, const uint8_t* data, uint64_t size);
void set_current_module(const ProgramModule* module);
const ProgramModule* current_module();

// --- frame-runner values -------------------------------------------------------
// The frame marks (frame counter, frame started, interrupt depth) are the
// board's (core/frame_marks.h); this one only the frame runner sets.
extern uint8_t g_fail;  // a frame could not be completed

// The port's on-boot callback of this build.
void port_on_boot();
