// The run-time half of island components: a provider is a program in its
// component folder, run as a child of the pet with that folder as its
// working directory and spoken to in JSON lines on its standard input and
// output, one request at a time. Component code thus never runs inside the
// pet: a provider that crashes costs one reading and is started again at
// the next call, and one that hangs is killed with its process group.
//
// Only the component sampler's thread loads providers and calls them.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "pet/base/json_dialect.h"
#include "pet/island/island_components.h"
#include "pet/island/segment_declaration.h"
#include "pet/island/segments.h"

namespace pet::platform {
class SpawnedProcess;
}

namespace pet::island {

inline constexpr std::size_t PROVIDER_CACHE_LIMIT = 32;
// Longest line either side may send, its newline included.
inline constexpr std::size_t PROVIDER_LINE_LIMIT = 64 * 1024;

// The component is missing for now: keep the user's choice, neither
// sample nor show it.
class ProviderUnavailable : public KindedError {
  public:
    explicit ProviderUnavailable(const std::string& message)
        : KindedError("ProviderUnavailable", message) {}
};

// The provider is there but cannot be used: the segment shows an error.
class ProviderBroken : public KindedError {
  public:
    explicit ProviderBroken(const std::string& message) : KindedError("ProviderBroken", message) {}
};

// A call that was not answered in time: its child was killed. It counts as
// a slow read.
class ProviderKilled : public KindedError {
  public:
    explicit ProviderKilled(const std::string& message) : KindedError("Timeout", message) {}
};

struct ProviderLimits {
    double hello_seconds = 5.0;  // the greeting after a start
    double call_seconds = 10.0;  // a read or a format
};

// One provider program: started at the first call, and again at the next
// call after it ended or was killed.
class ProviderProcess {
  public:
    ProviderProcess(const ComponentDeclaration& declaration, ProviderLimits limits);
    ~ProviderProcess();
    ProviderProcess(const ProviderProcess&) = delete;
    ProviderProcess& operator=(const ProviderProcess&) = delete;

    // Starts the child when none runs and checks that it offers both
    // entries; throws ProviderBroken.
    void ensure_started();
    // Throw KindedError with the provider's own kind, ProviderKilled, or
    // ProviderBroken when it cannot be started again.
    json::Json read();
    std::optional<std::string> format(const json::Json& value);
    // The running child's id, or -1.
    int pid() const;

  private:
    void start_locked();
    json::Json call_locked(const json::Json& request, double seconds);
    std::string read_line_locked(double seconds);
    void drop_child_locked();

    const std::string program_;
    const std::string directory_;
    const std::string read_entry_;
    const std::string format_entry_;
    const ProviderLimits limits_;
    mutable std::mutex lock_;
    std::shared_ptr<platform::SpawnedProcess> child_;
    std::string pending_;  // received bytes after the last whole line
};

struct ProviderEntries {
    ReadValue read;
    FormatValue format_value;
    std::shared_ptr<ProviderProcess> process;
};

// The entries of a component's provider, started (once per version of the
// file) and greeted. Throws ProviderUnavailable when its file is missing,
// ProviderBroken when it cannot be used.
ProviderEntries load_provider(const ComponentDeclaration& declaration,
                              const ProviderLimits& limits = {});
// Empties the provider cache; the children of dropped entries end once no
// caller holds them.
void reset_provider_cache();

// The segment model's declaration of a component with its entries.
SegmentDeclaration contract_declaration(const ComponentDeclaration& declaration, ReadValue read,
                                        FormatValue format_value);
// The same box without entries: what measuring it needs.
SegmentDeclaration probe_declaration(const ComponentDeclaration& declaration);

}  // namespace pet::island
