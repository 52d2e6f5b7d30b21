// A fresh, private directory per test that stands in for the user's data
// directory. XDG_CONFIG_HOME and XDG_CACHE_HOME point into it for the test's
// lifetime, so nothing a test does reaches the real home directory.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace pet::testing {

class TempDataDir {
  public:
    TempDataDir();
    ~TempDataDir();
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // root()/config, the XDG configuration home.
    std::filesystem::path config_home() const { return root_ / "config"; }
    std::filesystem::path cache_home() const { return root_ / "cache"; }

    // Writes bytes to root()/relative, creating parents.
    std::filesystem::path write_file(const std::filesystem::path& relative,
                                     const std::string& bytes) const;

  private:
    std::filesystem::path root_;
    std::string saved_config_home_;
    std::string saved_cache_home_;
    bool had_config_home_ = false;
    bool had_cache_home_ = false;
};

// Fixture form for tests that want `data_` ready in every case.
class DataDirTest : public ::testing::Test {
  protected:
    TempDataDir data_;
};

// Whole contents of a file ("" when missing).
std::string read_file(const std::filesystem::path& path);

}  // namespace pet::testing
