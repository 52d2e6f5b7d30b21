// The inside of a `Config`, shared by the files that implement it
// (config.cpp: memory and save; config_load.cpp: load; config_character.cpp:
// the character, click-talk and chat helpers). Not for other users.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "pet/base/json_dialect.h"
#include "pet/config/config.h"
#include "pet/config/credential_store.h"

namespace pet {

struct Config::State {
    std::filesystem::path dir;
    std::string instance_id;
    std::filesystem::path path;

    json::Json data;
    // The map as it stood after the last successful load or save: the
    // store's idea of what is on disk, against which the save merges.
    json::Json baseline;
    // The reset token the snapshot in memory belongs to; empty until a load
    // or save binds one.
    std::optional<std::string> bound_generation;
    // Set only while a full reset is being saved.
    bool full_reset = false;
    // The format version of the file the last load read (nothing when no
    // file was read).
    std::optional<std::int64_t> loaded_version;

    std::shared_ptr<CredentialStore> credentials;
    // Set while the credential store is being called: a save reached from
    // an event that its nested event loop handles is refused, since the
    // store's memory may be half updated.
    bool credential_call_running = false;

    // Each retired-key note and the plaintext warning is logged once per
    // store.
    bool first_load_done = false;
    bool menu_template_noted = false;
    bool plaintext_warning_logged = false;

    std::string file_name() const { return path.filename().string(); }
    bool is_main_identity() const { return instance_id.empty(); }
};

// Marks a credential-store call of the store for its duration.
class CredentialCallScope {
  public:
    explicit CredentialCallScope(Config::State& state)
        : flag_(state.credential_call_running), outer_(flag_) {
        flag_ = true;
    }
    ~CredentialCallScope() { flag_ = outer_; }
    CredentialCallScope(const CredentialCallScope&) = delete;
    CredentialCallScope& operator=(const CredentialCallScope&) = delete;

  private:
    bool& flag_;
    bool outer_;
};

// The menu layout is always the tree now; an old template is dropped on
// every load and save, and the note is logged once per store.
void note_retired_menu_template(Config::State& state, const json::Json& old_value);

}  // namespace pet
