#include "pet/platform/process_command_line.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace pet::platform {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_cmdline(long long pid, const fs::path& proc_root) {
    if (pid <= 0) {
        return std::nullopt;
    }
    std::ifstream in(proc_root / std::to_string(pid) / "cmdline", std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.empty()) {
        return std::nullopt;
    }
    return bytes;
}

// The length of the well-formed UTF-8 sequence at `at`, 0 when it is not one.
std::size_t utf8_sequence(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned min = 0;
    unsigned code = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < min || code > 0x10FFFF || surrogate ? 0 : length;
}

}  // namespace

std::optional<std::vector<std::string>> process_arguments(long long pid,
                                                          const fs::path& proc_root) {
    const std::optional<std::string> bytes = read_cmdline(pid, proc_root);
    if (!bytes) {
        return std::nullopt;
    }
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < bytes->size()) {
        const std::size_t end = std::min(bytes->find('\0', start), bytes->size());
        arguments.push_back(bytes->substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

std::optional<std::string> process_command_line(long long pid, const fs::path& proc_root) {
    const std::optional<std::string> bytes = read_cmdline(pid, proc_root);
    if (!bytes) {
        return std::nullopt;
    }
    std::string text;
    for (std::size_t at = 0; at < bytes->size();) {
        const char c = (*bytes)[at];
        const std::size_t length = c == '\0' ? 1 : utf8_sequence(*bytes, at);
        if (c == '\0') {
            text += ' ';
        } else if (length == 0) {
            text += "\xEF\xBF\xBD";
        } else {
            text.append(*bytes, at, length);
        }
        at += length == 0 ? 1 : length;
    }
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::nullopt;
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace pet::platform
