// The program's update check on request: a bubble says it is looking, a
// worker asks the release source, and the answer comes back as a bubble on
// the pet shown; a newer release opens the settings window on its update
// page. One check at a time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pet/app/app_services.h"
#include "pet/base/gui_delivered_worker.h"
#include "pet/bubble/alert_record.h"

namespace pet::app {

class PetHost;

inline constexpr int UPDATE_CHECKING_MS = 6000;
inline constexpr int UPDATE_FAILED_MS = 7000;
inline constexpr int UPDATE_UP_TO_DATE_MS = bubble::DEFAULT_ALERT_DURATION_MS;
inline constexpr int UPDATE_NEWER_MS = 9000;
inline constexpr double UPDATE_QUIT_JOIN_S = 2.0;

struct ReleaseInfo {
    std::string version;  // without a leading "v"
    std::string html_url;
    std::string notes;
};

// Where the program's releases are published. Runs on the worker thread
// and may block (its own time-out); may throw.
class ReleaseSource {
  public:
    virtual ~ReleaseSource() = default;
    virtual std::optional<ReleaseInfo> latest_release() = 0;
};

// This build is not tied to a publisher: no release source answers, and the
// check says it could not reach one.
class NoReleaseSource final : public ReleaseSource {
  public:
    std::optional<ReleaseInfo> latest_release() override { return std::nullopt; }
};

// True when the dotted numeric parts of `tag` (a leading "v" allowed)
// compare greater than those of `current`; missing parts count as 0 and a
// part's non-digit tail is ignored.
bool is_newer(std::string_view tag, std::string_view current);

struct UpdateCheckDeps {
    std::shared_ptr<ReleaseSource> source = std::make_shared<NoReleaseSource>();
    // The pet the answer is shown on, asked again when the answer arrives.
    std::function<PetHost*()> host;
    std::function<void()> open_update_page;
    std::string program_version;
};

class UpdateChecks final : public UpdatePort {
  public:
    explicit UpdateChecks(UpdateCheckDeps deps);
    ~UpdateChecks() override;

    void check() override;
    bool running() const { return running_; }
    void shutdown(double bound_s = UPDATE_QUIT_JOIN_S) { worker_.shutdown(bound_s); }

  private:
    void deliver(bool ok, const std::optional<ReleaseInfo>& release, const std::string& failure);
    void say(const std::string& text, int duration_ms);

    UpdateCheckDeps deps_;
    bool running_ = false;
    GuiDeliveredWorker worker_;
};

}  // namespace pet::app
