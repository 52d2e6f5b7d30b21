// The reset generations file <dir>/.config-reset-generations.json, which
// fences a full reset of a configuration file off from older snapshots:
// each configuration file name maps to the random token of its last full
// reset and a flag that stays true while that reset is unfinished.
//
// The file is trusted or refused as one: any deviation raises
// JsonStateError from every read, so every load and save of every store in
// the directory fails until the file is repaired. Version 1 (a plain token
// per file) is still read; writes are version 2.
#pragma once

#include <filesystem>
#include <string>

#include "pet/base/json_dialect.h"

namespace pet {

inline constexpr const char* RESET_GENERATIONS_FILENAME = ".config-reset-generations.json";
inline constexpr int RESET_GENERATIONS_VERSION = 2;

std::filesystem::path reset_generations_path(const std::filesystem::path& dir);

struct ResetEntry {
    std::string token;  // 32 lower-case hex digits for entries this program writes
    bool pending = false;
};

// The entries keyed by configuration file name, in file order, as a version
// 2 "generations" object. A missing file gives an empty object. Throws
// JsonStateError for an untrusted file.
json::Json read_reset_generations(const std::filesystem::path& dir);

// This file's entry ({"", false} without one). Throws JsonStateError for an
// untrusted file; a pending entry is returned, not refused.
ResetEntry read_reset_entry(const std::filesystem::path& dir, const std::string& file_name);

// The token an ordinary load or save compares: "" without an entry. Throws
// JsonStateError for an untrusted file and, while the file's full reset is
// unfinished, "配置 reset 尚未完成，拒绝普通读取/保存".
std::string reset_token_for(const std::filesystem::path& dir, const std::string& file_name);

// First write of a full reset: a new random token for `file_name` with
// pending true. Returns the token. A pending entry does not block a new
// reset. Throws JsonStateError (untrusted file) or AtomicWriteFailed. Runs
// under the directory write lock (taken again if the caller holds it).
std::string begin_reset_generation(const std::filesystem::path& dir, const std::string& file_name);

// Last write of a full reset: the entry's pending flag goes false.
void finish_reset_generation(const std::filesystem::path& dir, const std::string& file_name,
                             const std::string& token);

// "config…json" without "/" or "\": the only names an entry may have.
bool is_reset_file_name(std::string_view name);

}  // namespace pet
