#include "tests/support/broken_clips.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pet::testing {
namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_all(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Replaces a two-byte unsigned Matroska element (`id`, size 0x82) whose
// value is `from` with `to`.
void patch_dimension(std::string& bytes, char id, int from, int to) {
    const std::string old{id, char(0x82), char(from >> 8), char(from & 0xFF)};
    const auto at = bytes.find(old);
    if (at == std::string::npos) {
        throw std::runtime_error("clip header without the expected frame size");
    }
    bytes[at + 2] = char(to >> 8);
    bytes[at + 3] = char(to & 0xFF);
}

}  // namespace

std::vector<BrokenClip> every_broken_clip() {
    return {BrokenClip::Empty,        BrokenClip::Truncated,  BrokenClip::Huge,
            BrokenClip::LinkToDevice, BrokenClip::LinkToFile, BrokenClip::LinkToRoot,
            BrokenClip::LinkLoop};
}

std::string broken_clip_name(BrokenClip kind) {
    switch (kind) {
        case BrokenClip::Empty:
            return "empty";
        case BrokenClip::Truncated:
            return "truncated";
        case BrokenClip::Huge:
            return "huge";
        case BrokenClip::LinkToDevice:
            return "link-to-device";
        case BrokenClip::LinkToFile:
            return "link-to-file";
        case BrokenClip::LinkToRoot:
            return "link-to-root";
        case BrokenClip::LinkLoop:
            return "link-loop";
    }
    return "?";
}

void write_broken_clip(BrokenClip kind, const fs::path& good, const fs::path& target) {
    fs::create_directories(target.parent_path());
    std::error_code ec;
    fs::remove(target, ec);
    switch (kind) {
        case BrokenClip::Empty:
            write_all(target, "");
            return;
        case BrokenClip::Truncated: {
            // The first cluster's head and a few bytes of its first block.
            const std::string bytes = read_all(good);
            const auto cluster = bytes.find("\x1F\x43\xB6\x75");
            if (cluster == std::string::npos) {
                throw std::runtime_error("clip without a cluster");
            }
            write_all(target, bytes.substr(0, cluster + 40));
            return;
        }
        case BrokenClip::Huge: {
            std::string bytes = read_all(good);
            patch_dimension(bytes, char(0xB0), 640, 10000);
            patch_dimension(bytes, char(0xBA), 360, 10000);
            write_all(target, bytes);
            return;
        }
        case BrokenClip::LinkToDevice:
            fs::create_symlink("/dev/zero", target);
            return;
        case BrokenClip::LinkToFile:
            fs::create_symlink("/etc/passwd", target);
            return;
        case BrokenClip::LinkToRoot:
            fs::create_directory_symlink("/", target);
            return;
        case BrokenClip::LinkLoop:
            fs::create_symlink(target.filename(), target);
            return;
    }
}

}  // namespace pet::testing
