#include "pet/media/frame_convert.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <poll.h>
#include <unistd.h>

#include <QString>

#include <webp/decode.h>
#include <webp/encode.h>

#include "pet/base/file_bytes.h"
#include "pet/base/logging.h"
#include "pet/media/decoder_process.h"
#include "pet/media/ffmpeg_decoder.h"
#include "pet/media/ffmpeg_locator.h"
#include "pet/media/session_gate.h"
#include "pet/media/spawn_funnel.h"

namespace pet::media {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t ERR_TEXT_CHARS = 300;
// Enough of FFmpeg's standard error to hold its last lines.
constexpr std::size_t STDERR_TAIL_BYTES = 4096;
// The header comes within a fraction of a second; a child that says
// nothing for this long is not going to.
constexpr double PROBE_HEADER_TIMEOUT_S = 10.0;
// Conversion yields the processor to the pets: the child runs under nice.
constexpr const char* NICE_EXE = "/usr/bin/nice";
constexpr const char* NICE_LEVEL = "10";

double seconds_until(Clock::time_point deadline) {
    return std::chrono::duration<double>(deadline - Clock::now()).count();
}

std::vector<std::string> below_normal_priority(std::vector<std::string> argv) {
    if (::access(NICE_EXE, X_OK) != 0) {
        return argv;
    }
    argv.insert(argv.begin(), {NICE_EXE, "-n", NICE_LEVEL});
    return argv;
}

// Reads both pipes until both end or the deadline passes; keeps the tail of
// standard error. False on the deadline.
bool drain_until(platform::SpawnedProcess& child, Clock::time_point deadline,
                 std::string& stderr_tail) {
    std::array<int, 2> fds = {child.stdout_fd(), child.stderr_fd()};
    char buffer[16384];
    while (fds[0] >= 0 || fds[1] >= 0) {
        const double left = seconds_until(deadline);
        if (left <= 0) {
            return false;
        }
        pollfd entries[2];
        nfds_t count = 0;
        for (int fd : fds) {
            if (fd >= 0) {
                entries[count++] = {fd, POLLIN, 0};
            }
        }
        const int ready = ::poll(entries, count, int(std::min(left * 1000.0, 1000.0)) + 1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return false;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (entries[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::read(entries[i].fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (entries[i].fd == fds[1] && n > 0) {
                stderr_tail.append(buffer, std::size_t(n));
                if (stderr_tail.size() > STDERR_TAIL_BYTES) {
                    stderr_tail.erase(0, stderr_tail.size() - STDERR_TAIL_BYTES);
                }
            }
            if (n <= 0) {
                std::replace(fds.begin(), fds.end(), entries[i].fd, -1);
            }
        }
    }
    return true;
}

bool write_whole_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    return !out.fail();
}

std::string frame_name_text(const fs::path& path) {
    return path.filename().string();
}

// The name-ordered frames of stage one ("f_*.webp"; ".part" files are not
// frames). Throws fs::filesystem_error when the directory cannot be listed.
std::vector<fs::path> list_frames(const fs::path& dir) {
    std::vector<fs::path> frames;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("f_") && name.ends_with(".webp")) {
            frames.push_back(entry.path());
        }
    }
    std::sort(frames.begin(), frames.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    return frames;
}

// Stage two for one frame; the error text when it fails.
std::optional<std::string> rewrite_frame(const fs::path& frame) {
    const FileBytes file = read_file_bytes(frame, LARGE_FILE_CAP_BYTES);
    if (!file.ok()) {
        return file.error.empty() ? std::string("读取失败") : file.error;
    }
    const std::optional<RgbaImage> decoded = decode_frame_webp(file.bytes);
    if (!decoded) {
        return std::string("WebP 解码失败");
    }
    const std::optional<std::string> encoded = encode_frame_webp(unblend_v3(*decoded));
    if (!encoded) {
        return std::string("WebP 编码失败");
    }
    const fs::path part = fs::path(frame.string() + ".part");
    std::optional<std::string> problem;
    if (!write_whole_file(part, *encoded)) {
        problem = std::string("写入失败: ") + std::strerror(errno);
    } else {
        std::error_code ec;
        fs::rename(part, frame, ec);
        if (!ec) {
            return std::nullopt;
        }
        problem = ec.message();
    }
    std::error_code ec;
    fs::remove(part, ec);
    if (ec) {
        log::debug("删除 .part 失败: " + part.string() + " (" + ec.message() + ")");
    }
    return problem;
}

}  // namespace

std::string err_text(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()))
        .trimmed()
        .left(qsizetype(ERR_TEXT_CHARS))
        .toStdString();
}

std::optional<fs::path> ffmpeg_exe() {
    if (session_ending()) {
        return std::nullopt;
    }
    try {
        ensure_ffmpeg_exe();
        const fs::path path = FfmpegLocator::instance().ffmpeg();
        if (path.empty()) {
            return std::nullopt;
        }
        return path;
    } catch (...) {
        return std::nullopt;
    }
}

StreamHeader probe_stream_header(const fs::path& video) {
    const std::optional<fs::path> exe = ffmpeg_exe();
    if (!exe) {
        return {};
    }
    try {
        FfmpegDecoder reader(*exe, video, ffmpeg_input_params());
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(PROBE_HEADER_TIMEOUT_S));
        const StreamHeader header =
            reader.read_header([&] { return Clock::now() >= deadline || session_ending(); });
        // Closing before any frame is read ends the child early.
        reader.close();
        terminate_proc(reader.process());
        return header;
    } catch (...) {
        return {};
    }
}

double fps_or_default(const StreamHeader& header) {
    return header.fps > 0 ? header.fps : DEFAULT_FPS;
}

double probe_fps(const fs::path& video) {
    return fps_or_default(probe_stream_header(video));
}

std::vector<std::string> ffmpeg_argv(const fs::path& ffmpeg, const fs::path& video,
                                     const fs::path& build_dir) {
    // libvpx before the input: FFmpeg's own VP9 decoder drops the alpha of
    // VP9 WebM. BGRA out keeps every colour away from chroma subsampling.
    return {ffmpeg.string(),
            "-nostdin",
            "-v",
            "error",
            "-y",
            "-c:v",
            "libvpx-vp9",
            "-i",
            video.string(),
            "-pix_fmt",
            "bgra",
            "-c:v",
            "libwebp",
            "-lossless",
            "1",
            (build_dir / "f_%04d.webp").string()};
}

double ConvertBound::for_clip(double clip_seconds) const {
    return std::max(min_seconds, seconds_per_clip_second * std::max(0.0, clip_seconds));
}

ConvertResult convert_to_frames(const fs::path& ffmpeg, const fs::path& video,
                                const fs::path& build_dir, double clip_seconds,
                                const ConvertBound& bound, const ChildCallback& on_child) {
    if (session_ending()) {
        return {ConvertStatus::Unavailable, "会话正在结束"};
    }
    const double limit = bound.for_clip(clip_seconds);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(limit));
    platform::SpawnOptions options;
    options.capture_stdout = true;
    options.capture_stderr = true;
    std::shared_ptr<platform::SpawnedProcess> child;
    try {
        child = spawn_child(below_normal_priority(ffmpeg_argv(ffmpeg, video, build_dir)), options);
    } catch (const platform::SpawnError& error) {
        return {ConvertStatus::SpawnFailed, err_text(error.what())};
    }
    if (on_child)
        on_child(child);
    std::string stderr_tail;
    const bool drained = drain_until(*child, deadline, stderr_tail);
    child->close_pipes();
    const std::optional<int> status =
        drained ? child->wait_for(std::max(0.0, seconds_until(deadline))) : std::nullopt;
    if (!status)
        terminate_proc(child);
    if (on_child)
        on_child(nullptr);
    if (!status) {
        return {ConvertStatus::TimedOut,
                err_text("ffmpeg 转换超时（" + std::to_string(int(limit)) + " 秒）")};
    }
    if (*status != 0) {
        const std::string said = err_text(stderr_tail);
        return {ConvertStatus::Failed,
                said.empty() ? "ffmpeg 退出码 " + std::to_string(*status) : said};
    }
    return {ConvertStatus::Done, ""};
}

ConvertResult convert_to_frames(const fs::path& video, const fs::path& build_dir,
                                double clip_seconds, const ConvertBound& bound) {
    const std::optional<fs::path> exe = ffmpeg_exe();
    if (!exe) {
        return {ConvertStatus::Unavailable, "找不到 ffmpeg"};
    }
    return convert_to_frames(*exe, video, build_dir, clip_seconds, bound);
}

std::optional<std::string> encode_frame_webp(const RgbaImage& frame) {
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
        return std::nullopt;
    }
    config.lossless = WEBP_LOSSLESS ? 1 : 0;
    config.exact = WEBP_EXACT ? 1 : 0;
    config.method = WEBP_METHOD;
    if (!WebPValidateConfig(&config)) {
        return std::nullopt;
    }
    picture.use_argb = 1;
    picture.width = frame.width;
    picture.height = frame.height;
    if (!WebPPictureImportRGBA(&picture, frame.pixels.data(), frame.width * 4)) {
        WebPPictureFree(&picture);
        return std::nullopt;
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool ok = WebPEncode(&config, &picture) != 0;
    WebPPictureFree(&picture);
    std::optional<std::string> out;
    if (ok) {
        out.emplace(reinterpret_cast<const char*>(writer.mem), writer.size);
    }
    WebPMemoryWriterClear(&writer);
    return out;
}

std::optional<RgbaImage> decode_frame_webp(const std::string& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    int width = 0;
    int height = 0;
    if (!WebPGetInfo(data, bytes.size(), &width, &height) || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    RgbaImage image(width, height);
    if (WebPDecodeRGBAInto(data, bytes.size(), image.pixels.data(), image.pixels.size(),
                           width * 4) == nullptr) {
        return std::nullopt;
    }
    return image;
}

UnblendOutcome unblend_frames_in_place(const fs::path& build_dir,
                                       const std::function<bool()>& cancelled) {
    UnblendOutcome outcome;
    std::vector<fs::path> frames;
    try {
        frames = list_frames(build_dir);
    } catch (const fs::filesystem_error& error) {
        outcome.problem = "帧目录读不开: " + err_text(error.code().message());
        return outcome;
    }
    for (const fs::path& frame : frames) {
        if (session_ending() || (cancelled && cancelled())) {
            outcome.interrupted = true;
            return outcome;
        }
        std::optional<std::string> problem;
        try {
            problem = rewrite_frame(frame);
        } catch (const std::exception& error) {
            problem = error.what();
        }
        if (problem) {
            ++outcome.skipped;
            char message[1024];
            std::snprintf(message, sizeof message, "白底反解失败，跳过该帧（保留无损帧）: %s (%s)",
                          frame_name_text(frame).c_str(), err_text(*problem).c_str());
            log::warning(message);
        } else {
            ++outcome.reencoded;
        }
    }
    return outcome;
}

}  // namespace pet::media
