#include "pet/media/ffmpeg_locator.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "pet/media/spawn_funnel.h"

namespace pet::media {
namespace fs = std::filesystem;

namespace {

bool is_executable_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

fs::path absolute_path(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute.lexically_normal();
}

// Values come as text ("48", "2.000000", "N/A").
std::optional<double> number_field(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return std::nullopt;
    }
    if (found->is_number()) {
        return found->get<double>();
    }
    if (!found->is_string()) {
        return std::nullopt;
    }
    const std::string text = found->get<std::string>();
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ExecutableLookup find_executable(const std::string& name, const char* env_var) {
    const char* override_path = env_var ? std::getenv(env_var) : nullptr;
    if (override_path != nullptr && *override_path != '\0') {
        if (is_executable_file(override_path)) {
            return {absolute_path(override_path), ""};
        }
        return {std::nullopt,
                std::string(env_var) + " 指向的不是可执行文件: " + std::string(override_path)};
    }
    const char* path_env = std::getenv("PATH");
    std::stringstream dirs(path_env ? path_env : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) {
            continue;  // an empty entry would mean the working directory
        }
        const fs::path candidate = fs::path(dir) / name;
        if (is_executable_file(candidate)) {
            return {absolute_path(candidate), ""};
        }
    }
    return {std::nullopt, "找不到 " + name + "（PATH 中没有，也未设置 " +
                              std::string(env_var ? env_var : "") + "）"};
}

const FfmpegLocator& FfmpegLocator::instance() {
    static const FfmpegLocator locator;
    return locator;
}

FfmpegLocator::FfmpegLocator()
    : ffmpeg_(find_executable("ffmpeg", FFMPEG_ENV)),
      ffprobe_(find_executable("ffprobe", FFPROBE_ENV)) {}

std::string FfmpegLocator::unavailable_reason() const {
    if (!ffmpeg_.path) {
        return ffmpeg_.error;
    }
    return ffprobe_.path ? "" : ffprobe_.error;
}

MediaMeta probe_frame_count(const fs::path& ffprobe, const fs::path& video, double timeout) {
    // An absolute path can never be taken for an option or a protocol.
    const std::vector<std::string> argv = {ffprobe.string(),
                                           "-v",
                                           "error",
                                           "-select_streams",
                                           "v:0",
                                           "-count_packets",
                                           "-show_entries",
                                           "stream=nb_read_packets,duration:format=duration",
                                           "-of",
                                           "json",
                                           absolute_path(video).string()};
    std::shared_ptr<platform::SpawnedProcess> child;
    try {
        child = spawn_child(argv);
    } catch (const platform::SpawnError& error) {
        throw ProbeError(error.what());
    }
    const auto output = child->read_stdout(timeout, 1024 * 1024);
    child->close_pipes();
    if (!output) {
        child->kill();
        child->wait_for(1.0);
        throw ProbeError("ffprobe 超时或输出异常");
    }
    const auto status = child->wait_for(timeout);
    if (!status) {
        child->kill();
        child->wait_for(1.0);
        throw ProbeError("ffprobe 未退出");
    }
    if (*status != 0) {
        throw ProbeError("ffprobe 退出码 " + std::to_string(*status));
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(*output);
    } catch (const std::exception& error) {
        throw ProbeError(std::string("ffprobe 输出不是 JSON: ") + error.what());
    }
    MediaMeta meta;
    const auto streams = document.find("streams");
    if (streams == document.end() || !streams->is_array() || streams->empty()) {
        throw ProbeError("没有视频流");
    }
    const nlohmann::json& stream = streams->front();
    if (const auto packets = number_field(stream, "nb_read_packets"); packets && *packets > 0) {
        meta.frames = static_cast<long long>(*packets);
    }
    auto duration = number_field(stream, "duration");
    if ((!duration || *duration <= 0) && document.contains("format")) {
        duration = number_field(document["format"], "duration");
    }
    if (duration && *duration > 0) {
        meta.duration = *duration;
    }
    return meta;
}

MediaMeta probe_frame_count(const fs::path& video) {
    const FfmpegLocator& locator = FfmpegLocator::instance();
    if (!locator.available()) {
        throw ProbeError(locator.unavailable_reason());
    }
    return probe_frame_count(locator.ffprobe(), video);
}

}  // namespace pet::media
