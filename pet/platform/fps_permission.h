// The right to read games' present events, which the island's frame-rate
// segment needs. Only Windows guards it (membership of the group
// Performance Log Users, granted through an elevation prompt); this
// system's backend says "unsupported" and grants nothing, so the settings
// window offers no button for it here.
#pragma once

#include <memory>
#include <string>

namespace pet::platform {

// What a grant ended with: outcome "ok", "cancelled", "unknown" (timed
// out), "unsupported" or "error", and a text for the user (may be empty).
struct GrantResult {
    std::string outcome;
    std::string detail;
};

class FpsPermission {
  public:
    virtual ~FpsPermission() = default;
    virtual bool is_supported() const = 0;
    // "active", "pending_relogon", "missing" or "unsupported"; starts no
    // child process, so the GUI thread may ask.
    virtual std::string query_status() const = 0;
    // Blocks until the user has answered the system's prompt (bounded by
    // the backend); never called on the GUI thread.
    virtual GrantResult grant() = 0;
};

// This system's backend. Shared, because a grant running on a worker may
// outlive whoever asked for it.
std::shared_ptr<FpsPermission> fps_permission();

}  // namespace pet::platform
