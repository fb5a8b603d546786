// Package transfer: installing a ".snesmod" archive (from a file dialog or
// as bytes a netplay host sent), and the reproducible archive an installed
// version packs into, whose SHA-256 is its package digest.
//
// An install writes nothing outside root/.staging-*, root/.incoming-* and
// root/packages/<id>/<version>, and publishes a version in one rename (a
// replacement in one exchange), so a failure or a crash at any step leaves
// the installed versions whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mods/mods.h"

// Archives the pack writer takes at most this many files.
constexpr size_t MOD_PACK_MAX_FILES = 4096;
// File contents may not grow the archive past this many bytes.
constexpr uint64_t MOD_PACK_MAX_BYTES = 256ull << 20;

// What a killed install left in the mod root, put right before the catalog
// is read: stale root/.staging-* and root/.incoming-* are removed, and a
// root/.replaced-* version goes back to packages/<id>/<version> when that is
// missing (it is removed when the new version is in place).
void mods_recover_installs(const std::string& root);

bool mods_install_archive(ModRuntime& rt, const std::string& archive_path, std::string* id_out,
                          std::string* version_out, std::string* error, bool replace);
// Slot 7 of the operations table: install, rescan, select the version.
int mods_install_archive_op(void* user, const char* archive_path);
// Bytes from a netplay host that must hash to `expected_digest` (any case).
int mods_install_received(const void* data, int size, const char* expected_digest, char* id_buffer, int id_size,
                          char* version_buffer, int version_size, char* error_buffer, uint32_t error_size);

void put_u16_le(std::vector<uint8_t>& out, uint16_t value);
void put_u32_le(std::vector<uint8_t>& out, uint32_t value);
// Appends the stored ZIP of every file below `package_dir`: sorted by path
// component by component, no dates, so equal trees give equal bytes.
bool mods_pack_package(const std::string& package_dir, std::vector<uint8_t>* out, std::string* error);
// Cached per id@version until the next catalog load or a change of that
// version; a failure is cached too.
bool mods_compute_package_digest(ModRuntime& rt, const std::string& package_id, const std::string& version,
                                 std::string* digest);
int mods_package_digest(const char* package_id, const char* version, char* buffer, size_t size);
// A malloc'd copy of the archive (release with mods_free) and its digest.
int mods_pack_for_transfer(const char* package_id, const char* version, void** data_out, int* size_out,
                           char* digest_buffer, size_t digest_size, char* error_buffer, uint32_t error_size);
