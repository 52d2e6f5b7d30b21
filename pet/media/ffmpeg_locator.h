// Finds the FFmpeg programs and runs the frame-count and duration probe.
// On Linux the system's `ffmpeg` and `ffprobe` are used; an environment
// variable can name other executables. Every child goes through the spawn
// funnel.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace pet::media {

inline constexpr const char* FFMPEG_ENV = "KYV_PET_FFMPEG";
inline constexpr const char* FFPROBE_ENV = "KYV_PET_FFPROBE";

struct ExecutableLookup {
    std::optional<std::filesystem::path> path;  // absolute, when found
    std::string error;                          // why not, otherwise
};

// The executable named by `env_var` when that is set and non-empty (it must
// then be an executable file: a broken override is reported, not silently
// replaced), else `name` searched on PATH. Reads the environment each call.
ExecutableLookup find_executable(const std::string& name, const char* env_var);

// The process's answer, looked up once on first use.
class FfmpegLocator {
  public:
    static const FfmpegLocator& instance();

    FfmpegLocator();  // looks both programs up now

    bool available() const { return ffmpeg_.path && ffprobe_.path; }
    // Why the locator is unavailable ("" when available).
    std::string unavailable_reason() const;
    std::filesystem::path ffmpeg() const { return ffmpeg_.path.value_or(""); }
    std::filesystem::path ffprobe() const { return ffprobe_.path.value_or(""); }

  private:
    ExecutableLookup ffmpeg_;
    ExecutableLookup ffprobe_;
};

class ProbeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct MediaMeta {
    long long frames = 0;   // frames of the video stream; 0 when unknown
    double duration = 0.0;  // seconds; 0.0 when unknown
};

// Counts the packets (one per shown frame) of the first video stream and
// reads its duration (the container's when the stream has none). Waits at
// most `timeout` seconds; the child is killed on timeout. Throws ProbeError.
MediaMeta probe_frame_count(const std::filesystem::path& ffprobe,
                            const std::filesystem::path& video, double timeout = 20.0);
// The same with the process's locator.
MediaMeta probe_frame_count(const std::filesystem::path& video);

}  // namespace pet::media
