#include "tests/media/pack_fixture.h"

#include <fstream>
#include <vector>

#include <webp/encode.h>

#include "pet/media/pack_checks.h"

namespace pet::media::testing {
namespace fs = std::filesystem;

std::vector<FixtureClip> core_clips() {
    return {
        {"待机", "idle"}, {"走路", "move"}, {"转身", "turn"}, {"点击", "click"}, {"拖拽", "drag"}};
}

std::string fixture_sha(const std::string& clip_name) {
    std::string sha(64, '0');
    for (std::size_t i = 0; i < clip_name.size() && i < 32; ++i) {
        static const char* hex = "0123456789abcdef";
        const auto byte = static_cast<unsigned char>(clip_name[i]);
        sha[2 * i] = hex[byte >> 4];
        sha[2 * i + 1] = hex[byte & 15];
    }
    return sha;
}

std::string webp_bytes(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &out);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

json::Json write_pack(const fs::path& version_dir, const std::vector<FixtureClip>& clips,
                      std::array<int, 2> canvas) {
    const std::string frame = webp_bytes(canvas[0], canvas[1]);
    json::Json index = {{"schema", 1},
                        {"canvas", {canvas[0], canvas[1]}},
                        {"fps", 24.0},
                        {"format", "lossless-frame-v1"},
                        {"pipeline", "unblend-white-v6"},
                        {"parts", {"core", "extra"}},
                        {"clips", json::Json::array()},
                        {"id", "pack-cat"}};
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const FixtureClip& clip = clips[i];
        const std::string dir = "clips/c" + std::to_string(i);
        index["clips"].push_back({{"name", clip.name},
                                  {"category", clip.category},
                                  {"dir", dir},
                                  {"frames", clip.frames},
                                  {"part", clip.part},
                                  {"content_sha", fixture_sha(clip.name)}});
        json::Json meta = {{"frames", clip.frames},
                           {"fps", 24.0},
                           {"encoder", ENCODER_DESC},
                           {"content_sha", fixture_sha(clip.name)},
                           {"canvas", {canvas[0], canvas[1]}}};
        write_text(version_dir / dir / "meta.json", meta.dump());
        for (int f = 1; f <= clip.frames; ++f) {
            write_text(version_dir / dir / frame_file_name(f), frame);
        }
    }
    write_text(version_dir / "character.json", index.dump());
    return index;
}

}  // namespace pet::media::testing
