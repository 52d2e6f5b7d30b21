// Small file helpers shared by the slot profile tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "pet/base/json_dialect.h"
#include "pet/base/json_state_files.h"
#include "tests/support/temp_data_dir.h"

namespace pet::testing {

inline void put_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// As a save does: a new file renamed over the old one, so a watcher sees
// the whole file at once.
inline void replace_text(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path temporary =
        path.parent_path() / (path.filename().string() + ".tmp");
    put_text(temporary, text);
    std::filesystem::rename(temporary, path);
}

inline void put_json(const std::filesystem::path& path, const json::Json& value) {
    put_text(path, json::dump(value));
}

// The file's object; null when it does not read as one.
inline json::Json get_json(const std::filesystem::path& path) {
    const JsonDictRead read = read_json_dict(path);
    return read.ok() ? *read.data : json::Json();
}

// A data directory inside the test's private temporary tree.
class SlotDirTest : public DataDirTest {
  protected:
    void SetUp() override { std::filesystem::create_directories(dir_); }
    std::filesystem::path dir_ = data_.root() / "data";
};

}  // namespace pet::testing
