#include "pet/media/character_clip_files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <system_error>

#include "pet/media/ffmpeg_decoder.h"
#include "pet/media/library_loading.h"
#include "pet/media/pack_checks.h"

namespace pet::media {
namespace fs = std::filesystem;

namespace {

// Matroska element ids (with their length marker bits).
constexpr std::uint32_t EBML_HEADER = 0x1A45DFA3;
constexpr std::uint32_t SEGMENT = 0x18538067;
constexpr std::uint32_t TRACKS = 0x1654AE6B;
constexpr std::uint32_t TRACK_ENTRY = 0xAE;
constexpr std::uint32_t VIDEO = 0xE0;
constexpr std::uint32_t PIXEL_WIDTH = 0xB0;
constexpr std::uint32_t PIXEL_HEIGHT = 0xBA;
constexpr std::uint32_t CLUSTER = 0x1F43B675;
constexpr std::uint32_t BLOCK_GROUP = 0xA0;
constexpr std::uint32_t BLOCK = 0xA1;
constexpr std::uint32_t SIMPLE_BLOCK = 0xA3;

// A hostile file may nest or repeat elements without end; the first frame of
// a real clip comes after a few dozen elements.
constexpr int MAX_DEPTH = 8;
constexpr int MAX_ELEMENTS = 100000;
// Smallest block: track number, timecode and flags, then frame data.
constexpr std::uint64_t MIN_BLOCK_BYTES = 5;

struct WebmFacts {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool frame = false;
};

// Reads element headers and small integers at given offsets of one file.
class ElementReader {
  public:
    ElementReader(const fs::path& file, std::uint64_t size)
        : in_(file, std::ios::binary), size_(size) {}
    bool open() const { return in_.is_open(); }
    std::uint64_t size() const { return size_; }

    // A variable-length integer at `at`: its value (marker bits kept for an
    // id, removed for a size) and its length; nothing when unreadable.
    bool vint(std::uint64_t at, bool keep_marker, std::uint64_t& value, int& length,
              bool& unknown) {
        std::uint8_t first = 0;
        if (!bytes(at, &first, 1) || first == 0) {
            return false;
        }
        length = 1;
        while (!(first & (0x80 >> (length - 1)))) {
            ++length;
        }
        std::array<std::uint8_t, 8> rest{};
        if (length > 1 && !bytes(at + 1, rest.data(), length - 1)) {
            return false;
        }
        value = keep_marker ? first : (first & (0xFF >> length));
        bool all_ones = value == (0xFFu >> length);
        for (int i = 0; i < length - 1; ++i) {
            value = (value << 8) | rest[i];
            all_ones = all_ones && rest[i] == 0xFF;
        }
        unknown = !keep_marker && all_ones;
        return true;
    }

    std::uint64_t unsigned_value(std::uint64_t at, std::uint64_t length) {
        std::array<std::uint8_t, 8> raw{};
        if (length == 0 || length > raw.size() || !bytes(at, raw.data(), int(length))) {
            return 0;
        }
        std::uint64_t value = 0;
        for (std::uint64_t i = 0; i < length; ++i) {
            value = (value << 8) | raw[i];
        }
        return value;
    }

  private:
    bool bytes(std::uint64_t at, std::uint8_t* out, int count) {
        if (at + count > size_) {
            return false;
        }
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(at));
        in_.read(reinterpret_cast<char*>(out), count);
        return in_.gcount() == count;
    }

    std::ifstream in_;
    const std::uint64_t size_;
};

bool descends(std::uint32_t id) {
    return id == SEGMENT || id == TRACKS || id == TRACK_ENTRY || id == VIDEO || id == CLUSTER ||
           id == BLOCK_GROUP;
}

// Walks the elements in [begin, end) until a complete frame block is found.
void walk(ElementReader& reader, std::uint64_t begin, std::uint64_t end, int depth,
          WebmFacts& facts, int& budget) {
    std::uint64_t at = begin;
    while (at < end && !facts.frame && --budget > 0) {
        std::uint64_t id = 0;
        std::uint64_t size = 0;
        int id_length = 0;
        int size_length = 0;
        bool unused = false;
        bool unknown = false;
        if (!reader.vint(at, true, id, id_length, unused) || id_length > 4 ||
            !reader.vint(at + id_length, false, size, size_length, unknown)) {
            return;
        }
        const std::uint64_t body = at + id_length + size_length;
        // An element of unknown size (a live recording) runs to its parent's
        // end; one cut off by the end of the file runs to that end.
        const bool cut = unknown || size > reader.size() - std::min(body, reader.size());
        const std::uint64_t body_end = cut ? end : body + size;
        if (id == PIXEL_WIDTH) {
            facts.width = reader.unsigned_value(body, size);
        } else if (id == PIXEL_HEIGHT) {
            facts.height = reader.unsigned_value(body, size);
        } else if (id == BLOCK || id == SIMPLE_BLOCK) {
            facts.frame = !cut && size >= MIN_BLOCK_BYTES;
            return;  // a cut block is the last thing the file holds
        } else if (descends(static_cast<std::uint32_t>(id)) && depth < MAX_DEPTH) {
            walk(reader, body, std::min(body_end, end), depth + 1, facts, budget);
        }
        if (cut) {
            return;
        }
        at = body_end;
    }
}

std::optional<std::string> webm_refusal(const fs::path& file, std::uint64_t size) {
    ElementReader reader(file, size);
    if (!reader.open()) {
        return "无法读取";
    }
    std::uint64_t id = 0;
    int length = 0;
    bool unused = false;
    if (!reader.vint(0, true, id, length, unused) || id != EBML_HEADER) {
        return "不是 WebM 文件";
    }
    WebmFacts facts;
    int budget = MAX_ELEMENTS;
    walk(reader, 0, size, 0, facts, budget);
    if (facts.width == 0 || facts.height == 0) {
        return "没有视频轨";
    }
    const auto most = static_cast<std::uint64_t>(MAX_FRAME_PIXELS);
    if (facts.width > most || facts.height > most || facts.width * facts.height > most) {
        return "视频帧尺寸过大: " + std::to_string(facts.width) + "x" +
               std::to_string(facts.height);
    }
    if (!facts.frame) {
        return "没有完整的帧（文件不完整？）";
    }
    return std::nullopt;
}

std::optional<std::string> gif_refusal(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 10> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    if (in.gcount() != static_cast<std::streamsize>(head.size()) ||
        (std::string(head.begin(), head.begin() + 6) != "GIF87a" &&
         std::string(head.begin(), head.begin() + 6) != "GIF89a")) {
        return "不是 GIF 文件";
    }
    const long long width = head[6] | (head[7] << 8);
    const long long height = head[8] | (head[9] << 8);
    if (width * height > MAX_FRAME_PIXELS) {
        return "图像尺寸过大: " + std::to_string(width) + "x" + std::to_string(height);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> clip_file_refusal(const fs::path& folder, const fs::path& file) {
    const std::optional<fs::path> resolved = resolve_inside(folder, file);
    if (!resolved) {
        return "链接指向角色目录之外或无法解析";
    }
    std::error_code ec;
    if (!fs::is_regular_file(*resolved, ec)) {
        return "不是普通文件";
    }
    const std::uintmax_t size = fs::file_size(*resolved, ec);
    if (ec || size == 0) {
        return "空文件";
    }
    // The player is chosen by the name the scan found, not the link's target.
    return has_extension(file, ".gif") ? gif_refusal(*resolved) : webm_refusal(*resolved, size);
}

}  // namespace pet::media
