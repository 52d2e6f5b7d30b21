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

#include <QByteArrayView>
#include <QImage>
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
#include "pet/platform/process_cpu_time.h"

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
// Conversion yields the processor to the pets: the child runs niced (and in
// the idle classes when the run works in the background).
constexpr int CONVERT_NICE_INCREMENT = 10;

// How often the watch looks at the child when it says nothing.
constexpr int WATCH_INTERVAL_MS = 500;

// Stage one's progress: the frames it has written so far (FFmpeg numbers
// them from 1 without gaps) and the processor time it has used.
class StallWatch {
  public:
    StallWatch(const ConvertBound& bound, const fs::path& build_dir, pid_t pid)
        : bound_(bound), build_dir_(build_dir), pid_(pid), moved_at_(Clock::now()) {}

    // False once the child has stalled (see ConvertBound).
    bool progressing() {
        const auto now = Clock::now();
        const double cpu = platform::process_cpu_seconds(pid_).value_or(cpu_);
        if (cpu > cpu_) {
            cpu_ = cpu;
            moved_at_ = now;
        }
        const int before = frames_;
        while (fs::exists(frame_path(frames_ + 1))) {
            ++frames_;
        }
        if (frames_ > before) {
            cpu_at_frame_ = cpu_;
            moved_at_ = now;
            return true;
        }
        const double idle = std::chrono::duration<double>(now - moved_at_).count();
        return cpu_ - cpu_at_frame_ < bound_.stall_cpu_seconds && idle < bound_.stall_idle_seconds;
    }

    int frames() const { return frames_; }

  private:
    fs::path frame_path(int number) const {
        char name[32];
        std::snprintf(name, sizeof name, "f_%04d%s", number, STAGE_ONE_SUFFIX);
        return build_dir_ / name;
    }

    const ConvertBound bound_;
    const fs::path build_dir_;
    const pid_t pid_;
    int frames_ = 0;
    double cpu_ = 0.0;            // the child's processor seconds, last seen
    double cpu_at_frame_ = 0.0;   // ... when its last new frame appeared
    Clock::time_point moved_at_;  // its last new frame or processor time
};

// Reads both pipes until both end, keeping the tail of standard error.
// False when the child stalled first.
bool drain_while_progressing(platform::SpawnedProcess& child, StallWatch& watch,
                             std::string& stderr_tail) {
    std::array<int, 2> fds = {child.stdout_fd(), child.stderr_fd()};
    char buffer[16384];
    while (fds[0] >= 0 || fds[1] >= 0) {
        if (!watch.progressing()) {
            return false;
        }
        pollfd entries[2];
        nfds_t count = 0;
        for (int fd : fds) {
            if (fd >= 0) {
                entries[count++] = {fd, POLLIN, 0};
            }
        }
        const int ready = ::poll(entries, count, WATCH_INTERVAL_MS);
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

// The exit status of a child whose pipes have ended; nothing when it
// stalled before exiting.
std::optional<int> wait_while_progressing(platform::SpawnedProcess& child, StallWatch& watch) {
    while (true) {
        if (const std::optional<int> status = child.wait_for(WATCH_INTERVAL_MS / 1000.0)) {
            return status;
        }
        if (!watch.progressing()) {
            return std::nullopt;
        }
    }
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

// The name-ordered frames of stage one ("f_*.png"; ".part" files are not
// frames). Throws fs::filesystem_error when the directory cannot be listed.
std::vector<fs::path> list_frames(const fs::path& dir) {
    std::vector<fs::path> frames;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("f_") && name.ends_with(STAGE_ONE_SUFFIX)) {
            frames.push_back(entry.path());
        }
    }
    std::sort(frames.begin(), frames.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    return frames;
}

// Stage two for one frame: the WebP beside it replaces it. The error text
// when it fails.
std::optional<std::string> rewrite_frame(const fs::path& frame) {
    const FileBytes file = read_file_bytes(frame, LARGE_FILE_CAP_BYTES);
    if (!file.ok()) {
        return file.error.empty() ? std::string("读取失败") : file.error;
    }
    const std::optional<RgbaImage> decoded = decode_frame_png(file.bytes);
    if (!decoded) {
        return std::string("PNG 解码失败");
    }
    const std::optional<std::string> encoded = encode_frame_webp(unblend_v3(*decoded));
    if (!encoded) {
        return std::string("WebP 编码失败");
    }
    fs::path target = frame;
    target.replace_extension(".webp");
    const fs::path part = fs::path(target.string() + ".part");
    std::optional<std::string> problem;
    if (!write_whole_file(part, *encoded)) {
        problem = std::string("写入失败: ") + std::strerror(errno);
    } else {
        std::error_code ec;
        fs::rename(part, target, ec);
        if (!ec) {
            fs::remove(frame, ec);
            if (ec) {
                log::debug("删除阶段一帧失败: " + frame.string() + " (" + ec.message() + ")");
            }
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
    // VP9 WebM. RGBA out keeps every colour away from chroma subsampling.
    // These frames only carry the exact pixels to stage two, which encodes
    // every one of them again: PNG at the least deflate effort is lossless,
    // about as small as lossless WebP, and costs a fraction of its encoder's
    // processor time (raw frames would cost a little less but take ten
    // times the disk while a clip is converted).
    // Each clip gets one thread: the clips themselves run side by side.
    std::vector<std::string> argv = {ffmpeg.string(), "-nostdin", "-v", "error", "-y"};
    const std::vector<std::string> input = ffmpeg_input_params();
    argv.insert(argv.end(), input.begin(), input.end());
    argv.insert(argv.end(), {"-i", video.string()});
    const std::vector<std::string> one_thread = single_thread_output_params();
    argv.insert(argv.end(), one_thread.begin(), one_thread.end());
    argv.insert(argv.end(), {"-pix_fmt", "rgba", "-c:v", "png", "-compression_level", "1",
                             (build_dir / (std::string("f_%04d") + STAGE_ONE_SUFFIX)).string()});
    return argv;
}

ConvertResult convert_to_frames(const fs::path& ffmpeg, const fs::path& video,
                                const fs::path& build_dir, const ConvertBound& bound,
                                const ChildCallback& on_child, bool background) {
    if (session_ending()) {
        return {ConvertStatus::Unavailable, "会话正在结束"};
    }
    platform::SpawnOptions options;
    options.capture_stdout = true;
    options.capture_stderr = true;
    options.nice_increment = CONVERT_NICE_INCREMENT;
    options.background = background;
    std::shared_ptr<platform::SpawnedProcess> child;
    try {
        child = spawn_child(ffmpeg_argv(ffmpeg, video, build_dir), options);
    } catch (const platform::SpawnError& error) {
        return {ConvertStatus::SpawnFailed, err_text(error.what())};
    }
    if (on_child)
        on_child(child);
    StallWatch watch(bound, build_dir, child->pid());
    std::string stderr_tail;
    const bool drained = drain_while_progressing(*child, watch, stderr_tail);
    child->close_pipes();
    const std::optional<int> status =
        drained ? wait_while_progressing(*child, watch) : std::nullopt;
    if (!status)
        terminate_proc(child);
    if (on_child)
        on_child(nullptr);
    if (!status) {
        return {ConvertStatus::Stalled,
                err_text("ffmpeg 转换停滞（已写出 " + std::to_string(watch.frames()) +
                         " 帧后再无进展），已结束")};
    }
    if (*status != 0) {
        const std::string said = err_text(stderr_tail);
        return {ConvertStatus::Failed,
                said.empty() ? "ffmpeg 退出码 " + std::to_string(*status) : said};
    }
    return {ConvertStatus::Done, ""};
}

ConvertResult convert_to_frames(const fs::path& video, const fs::path& build_dir,
                                const ConvertBound& bound) {
    const std::optional<fs::path> exe = ffmpeg_exe();
    if (!exe) {
        return {ConvertStatus::Unavailable, "找不到 ffmpeg"};
    }
    return convert_to_frames(*exe, video, build_dir, bound);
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
    config.quality = WEBP_QUALITY;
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

std::optional<RgbaImage> decode_frame_png(const std::string& bytes) {
    const QImage loaded = QImage::fromData(
        QByteArrayView(reinterpret_cast<const uchar*>(bytes.data()), qsizetype(bytes.size())),
        "PNG");
    if (loaded.isNull()) {
        return std::nullopt;
    }
    // Straight alpha both ways, so the bytes are the file's own; a
    // premultiplying format would change every translucent colour.
    const QImage rgba = loaded.convertToFormat(QImage::Format_RGBA8888);
    RgbaImage image(rgba.width(), rgba.height());
    const std::size_t row_bytes = std::size_t(rgba.width()) * 4;
    for (int y = 0; y < rgba.height(); ++y) {
        std::memcpy(image.at(0, y), rgba.constScanLine(y), row_bytes);
    }
    return image;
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
