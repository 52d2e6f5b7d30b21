// The operating system's credential store (the Secret Service on Linux),
// where API keys live. Entries are addressed by a reference text under one
// service name. The plain-text fallback stays off: without a real backend
// the store is unavailable and keys stay in memory only.
#pragma once

#include <optional>
#include <string>

namespace pet::chat {

inline constexpr const char* SECRET_SERVICE_NAME = "kyv-pet-standalone";

class SecretStore {
  public:
    explicit SecretStore(std::string service_name = SECRET_SERVICE_NAME);

    // True only when a usable backend answers. Worked out once on first use;
    // when unavailable one warning is logged per object.
    bool available();

    // The stored text; "" when unavailable, when `ref` is empty, when
    // nothing is stored or when reading fails (a warning names the
    // reference and the failure kind, never a value).
    std::string get(const std::string& ref);

    // True when stored; false when unavailable, when `ref` is empty or when
    // storing fails (a warning likewise).
    bool set(const std::string& ref, const std::string& value);

    // Forgets the entry; true when it is gone (also when there was none),
    // false when unavailable, when `ref` is empty or when removing fails.
    bool remove(const std::string& ref);

    // Bound of one credential-store call: a call that outlasts it counts as
    // failed.
    static constexpr int JOB_TIMEOUT_MS = 15000;

  private:
    std::string service_name_;
    std::optional<bool> available_;
};

}  // namespace pet::chat
