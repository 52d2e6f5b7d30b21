// A pet's library with the built-in character as the fallback: when the
// configured character's assets are missing, the pet shows the built-in
// one, and that pet's own profile is made to name it (never another pet's),
// so the next start does not fail the same way.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "pet/media/clip_library.h"

namespace pet::overlay {

// Throws media::MissingAssetsError when the character has nothing to load.
using LibraryLoader = std::function<std::unique_ptr<media::ClipLibrary>(const std::string& id)>;
// Writes `character` = id into one pet's profile; false when it could not.
using CharacterWriter = std::function<bool(const std::string& id)>;

struct PetLibrary {
    std::unique_ptr<media::ClipLibrary> library;
    bool fell_back = false;
};

// An empty `character` means the built-in one. Missing assets of the
// built-in character propagate; a failed write-back throws
// std::runtime_error and applies no fallback.
PetLibrary create_library_for(const std::string& character, const LibraryLoader& load,
                              const CharacterWriter& write_back);

// The writer for the profile of `slot` in the configuration directory.
CharacterWriter slot_character_writer(std::filesystem::path config_dir, int slot);

}  // namespace pet::overlay
