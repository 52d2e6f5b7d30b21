// The new lines of every file of a directory that matches a pattern: the
// bridge directory, one file per host process. The most recently written
// files are read; a day-old bridge file whose writer is definitely gone is
// deleted and reported.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pet/agent_link/byte_offset_tailer.h"
#include "pet/agent_link/writer_ownership.h"

namespace pet::agent_link {

class DirGlobTailer : public LineTailer {
  public:
    static constexpr double STALE_FILE_AGE_S = 86400.0;
    static constexpr int STALE_CLEANUP_LIMIT = 8;

    // `monotonic` (seconds) paces the rescans; `probe` judges writers.
    DirGlobTailer(std::filesystem::path directory, std::string pattern = "kyv*.jsonl",
                  double scan_interval = 5.0, std::size_t max_files = 64,
                  std::function<double()> monotonic = {}, platform::LivenessProbe probe = {});

    std::vector<TailedLine> read_new_lines_with_cursors() override;
    void reset() override;
    std::set<std::string> take_confirmed_dead() override;

    // The files being read, in reading order.
    std::vector<std::string> files() const;

  private:
    struct Candidate {
        std::string path;
        std::string name;
        std::int64_t mtime_ns;
    };
    void scan();
    std::vector<std::string> choose_candidates();
    std::set<std::string> clean_stale_writers(const std::vector<Candidate>& oldest_first);

    const std::filesystem::path directory_;
    const std::string pattern_;
    const double scan_interval_;
    const std::size_t max_files_;
    const std::function<double()> monotonic_;
    const platform::LivenessProbe probe_;
    double last_scan_ = 0.0;
    bool scanned_ = false;
    std::optional<std::int64_t> last_directory_time_;
    std::vector<std::pair<std::string, std::unique_ptr<ByteOffsetTailer>>> children_;
    std::set<std::string> confirmed_dead_;
};

}  // namespace pet::agent_link
