// The cross-library first-frame table: one decoded first frame per file
// version, shared by every library of the process, so that several pets of
// one character decode a file's first frame once. Frames are kept cut to
// their visible box and the budget counts only that part, so the first
// frames of a whole character fit. Its budget is a hard limit (the table
// owns its images): pinned keys are protected only while other entries can
// go.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include <QImage>

#include "pet/base/byte_budget_lru.h"
#include "pet/media/decoded_frames.h"

namespace pet::media {

class SharedFirstFrames {
  public:
    static SharedFirstFrames& instance();
    SharedFirstFrames();

    void set_budget(long long max_bytes);
    long long total_bytes() const;

    // By file: the key is the file's share key; a file that cannot be
    // examined is never shared. A whole frame read back is transparent
    // around the kept part; a hit counts as use.
    void share_first_frame(const std::filesystem::path& path, const QImage& image);
    void share_first_part(const std::filesystem::path& path, VisibleFrame part);
    QImage shared_first_frame(const std::filesystem::path& path);
    VisibleFrame shared_first_part(const std::filesystem::path& path);  // null image when none
    bool shared_first_frame_ready(const std::filesystem::path& path) const;
    void pin_shared_first_frame(const std::filesystem::path& path);

    // By key (what the file operations use).
    void put(const std::string& key, const QImage& image);
    void put(const std::string& key, VisibleFrame part);
    QImage get(const std::string& key);
    VisibleFrame get_part(const std::string& key);
    bool contains(const std::string& key) const;
    void pin(const std::string& key);

  private:
    using Lru = ByteBudgetLru<std::string, VisibleFrame>;

    mutable std::mutex lock_;
    Lru lru_;  // pins are kept for the process's life
};

// Sets the budget of the registry and of the table together
// (max(0, max_bytes)); nothing is evicted until the next touch or put.
void set_first_frame_budget(long long max_bytes);

}  // namespace pet::media
