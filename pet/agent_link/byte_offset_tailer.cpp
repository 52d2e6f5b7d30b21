#include "pet/agent_link/byte_offset_tailer.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QString>

#include "pet/base/logging.h"

namespace pet::agent_link {
namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Text of one line: UTF-8 with bad bytes replaced, no byte-order mark, no
// blanks (a carriage return included) at either end.
std::string line_text(const char* bytes, std::size_t length) {
    QString text = QString::fromUtf8(bytes, static_cast<qsizetype>(length));
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    return text.trimmed().toStdString();
}

}  // namespace

std::vector<std::string> LineTailer::read_new_lines() {
    std::vector<std::string> lines;
    for (auto& line : read_new_lines_with_cursors()) {
        lines.push_back(std::move(line.text));
    }
    return lines;
}

ByteOffsetTailer::ByteOffsetTailer(std::filesystem::path file_path, std::size_t max_chunk_bytes)
    : file_path_(std::move(file_path)), max_chunk_bytes_(max_chunk_bytes) {}

void ByteOffsetTailer::reset() {
    offset_ = 0;
    backfilled_ = false;
    partial_.clear();
    discard_until_newline_ = false;
    identity_.reset();
}

std::vector<TailedLine> ByteOffsetTailer::read_new_lines_with_cursors() {
    // Non-blocking, so that a pipe put at the path cannot hold the worker.
    const Descriptor file(::open(file_path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};
    }
    const std::int64_t size = status.st_size;
    const FileIdentity identity{static_cast<std::uint64_t>(status.st_dev),
                                static_cast<std::uint64_t>(status.st_ino)};
    if (!backfilled_) {
        backfilled_ = true;
        offset_ = size;
        identity_ = identity;
        partial_.clear();
        return {};
    }
    if (size < offset_ || (identity_ && *identity_ != identity)) {
        offset_ = 0;
        partial_.clear();
        discard_until_newline_ = false;
    }
    identity_ = identity;
    if (size == offset_) {
        return {};
    }
    const auto wanted =
        static_cast<std::size_t>(std::min<std::int64_t>(size - offset_, max_chunk_bytes_));
    std::string bytes(wanted, '\0');
    const ssize_t got = ::pread(file.get(), bytes.data(), wanted, offset_);
    if (got < 0) {
        log::warning("读取 tail 文件失败 " + file_path_.string() + ": " + std::strerror(errno));
        return {};
    }
    bytes.resize(static_cast<std::size_t>(got));
    const std::int64_t read_start = offset_;
    offset_ += got;

    std::string buffer = std::move(partial_);
    partial_.clear();
    buffer += bytes;
    std::int64_t buffer_start =
        read_start - static_cast<std::int64_t>(buffer.size() - bytes.size());

    if (discard_until_newline_) {
        const std::size_t newline = buffer.find('\n');
        if (newline == std::string::npos) {
            return {};
        }
        buffer.erase(0, newline + 1);
        buffer_start += static_cast<std::int64_t>(newline + 1);
        discard_until_newline_ = false;
    }
    if (!buffer.empty() && buffer.back() != '\n') {
        const std::size_t last_newline = buffer.rfind('\n');
        const std::size_t held_from = last_newline == std::string::npos ? 0 : last_newline + 1;
        partial_ = buffer.substr(held_from);
        buffer.resize(held_from);
        if (partial_.size() > max_chunk_bytes_) {
            log::warning("tail 行超过 " + std::to_string(max_chunk_bytes_) +
                         " 字节上限，丢弃该超长行: " + file_path_.string());
            partial_.clear();
            discard_until_newline_ = true;
        }
    }
    return split_lines(std::move(buffer), buffer_start, identity);
}

std::vector<TailedLine> ByteOffsetTailer::split_lines(std::string buffer, std::int64_t buffer_start,
                                                      const FileIdentity& identity) {
    std::vector<TailedLine> lines;
    std::size_t start = 0;
    while (start < buffer.size()) {
        std::size_t end = buffer.find('\n', start);
        if (end == std::string::npos) {
            end = buffer.size();
        }
        const std::size_t length = end - start;
        if (length > max_chunk_bytes_) {
            // A line that came whole within two reads can still exceed the
            // bound that a held-back part is checked against.
            log::warning("tail 行超过 " + std::to_string(max_chunk_bytes_) +
                         " 字节上限，丢弃该超长行: " + file_path_.string());
        } else {
            std::string text = line_text(buffer.data() + start, length);
            if (!text.empty()) {
                lines.push_back({std::move(text),
                                 {file_path_.string(), identity,
                                  buffer_start + static_cast<std::int64_t>(start)}});
            }
        }
        start = end + 1;
    }
    return lines;
}

}  // namespace pet::agent_link
