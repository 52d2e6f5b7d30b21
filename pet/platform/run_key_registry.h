// The current user's Run key of the Windows registry, the Windows way to
// start a program at login. Linux has no registry: its backend reports
// every access as failed, which the autostart logic turns into "not
// enabled" and "nothing removed".
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace pet::platform {

struct RegistryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class RunKeyRegistry {
  public:
    virtual ~RunKeyRegistry() = default;
    // The string value `name`; nothing when it is missing. Throws
    // RegistryError when the key cannot be read.
    virtual std::optional<std::string> read_value(const std::string& name) = 0;
    // Throws RegistryError when the key cannot be opened for writing.
    virtual void write_value(const std::string& name, const std::string& command) = 0;
    // A missing value is fine; throws RegistryError when the key cannot be
    // opened for writing.
    virtual void delete_value(const std::string& name) = 0;
};

// The backend of this system.
std::shared_ptr<RunKeyRegistry> system_run_key_registry();

}  // namespace pet::platform
