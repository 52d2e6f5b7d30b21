// Incremental reading of one appended-to file: whatever it held before the
// first read is never delivered, a line written in parts comes out once
// and whole, a poll reads a bounded amount, and a truncated or replaced
// file is read again from its start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "pet/agent_link/line_tailer.h"

namespace pet::agent_link {

class ByteOffsetTailer : public LineTailer {
  public:
    static constexpr std::size_t DEFAULT_MAX_CHUNK_BYTES = 65536;

    explicit ByteOffsetTailer(std::filesystem::path file_path,
                              std::size_t max_chunk_bytes = DEFAULT_MAX_CHUNK_BYTES);

    std::vector<TailedLine> read_new_lines_with_cursors() override;
    void reset() override;

    const std::filesystem::path& file_path() const { return file_path_; }
    std::int64_t offset() const { return offset_; }

  private:
    std::vector<TailedLine> split_lines(std::string buffer, std::int64_t buffer_start,
                                        const FileIdentity& identity);

    const std::filesystem::path file_path_;
    const std::size_t max_chunk_bytes_;
    std::int64_t offset_ = 0;
    bool backfilled_ = false;
    std::string partial_;
    bool discard_until_newline_ = false;
    std::optional<FileIdentity> identity_;
};

}  // namespace pet::agent_link
