// Cursor reaches the pet through the agent transcripts it keeps per
// project: every 30 s the newest transcripts of the last day are looked up
// and each is read from where it stood when first found. The readers and
// the scan time belong to the monitor, not to a start, so lines written
// while the link was off are read after it is on again.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "pet/agent_link/base_agent_monitor.h"
#include "pet/agent_link/byte_offset_tailer.h"

namespace pet::agent_link {

class CursorMonitor : public BaseAgentMonitor {
    Q_OBJECT

  public:
    static constexpr double RESCAN_INTERVAL_S = 30.0;
    static constexpr double MAX_AGE_S = 86400.0;
    static constexpr std::size_t MAX_FILES = 50;

    // Wall-clock seconds since the epoch.
    using Clock = std::function<double()>;

    // .cursor/projects in the user's home.
    static std::filesystem::path default_base_dir();

    explicit CursorMonitor(std::filesystem::path config_dir, QObject* parent = nullptr,
                           std::filesystem::path base_dir = default_base_dir(), Clock clock = {});
    ~CursorMonitor() override;

    // The transcripts being read, for the owner's diagnostics and tests.
    std::size_t reader_count() const;

  protected:
    void poll(std::optional<int> gen) override;

  private:
    void rescan();
    void read_transcripts(int gen);

    const std::filesystem::path base_dir_;
    const Clock clock_;
    std::optional<double> last_scan_;
    std::map<std::filesystem::path, std::unique_ptr<ByteOffsetTailer>> readers_;
};

// The transcript files below `base_dir` modified within `max_age_s` of
// `now`, newest first, at most `limit`.
std::vector<std::filesystem::path> recent_transcripts(const std::filesystem::path& base_dir,
                                                      double now, double max_age_s,
                                                      std::size_t limit);

}  // namespace pet::agent_link
