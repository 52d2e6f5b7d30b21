#include "tests/support/temp_data_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pet::testing {
namespace fs = std::filesystem;

namespace {

bool save_env(const char* name, std::string& out) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return false;
    }
    out = value;
    return true;
}

void restore_env(const char* name, bool had, const std::string& value) {
    if (had) {
        ::setenv(name, value.c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

}  // namespace

TempDataDir::TempDataDir() {
    std::string pattern = (fs::temp_directory_path() / "pet-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
    fs::create_directories(config_home());
    fs::create_directories(cache_home());
    had_config_home_ = save_env("XDG_CONFIG_HOME", saved_config_home_);
    had_cache_home_ = save_env("XDG_CACHE_HOME", saved_cache_home_);
    ::setenv("XDG_CONFIG_HOME", config_home().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", cache_home().c_str(), 1);
}

TempDataDir::~TempDataDir() {
    restore_env("XDG_CONFIG_HOME", had_config_home_, saved_config_home_);
    restore_env("XDG_CACHE_HOME", had_cache_home_, saved_cache_home_);
    std::error_code ec;
    // Tests may leave read-only files or directories behind on purpose.
    // A link is left alone: the change would land on what it points at,
    // such as the checkout's own character files.
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Only folders need opening up for the removal; a file may be a
        // hard link to a shipped one, whose mode must stay as it is.
        std::error_code kind_error;
        if (!it->is_symlink(kind_error) && it->is_directory(kind_error)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(root_, ec);
}

fs::path TempDataDir::write_file(const fs::path& relative, const std::string& bytes) const {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return path;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

}  // namespace pet::testing
