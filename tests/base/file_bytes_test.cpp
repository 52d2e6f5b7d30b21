#include "pet/base/file_bytes.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_data_dir.h"

namespace pet {
namespace {

namespace fs = std::filesystem;

// The look taken before a path is opened: only a regular file within the
// bound passes, and neither a FIFO nor a device is ever opened by it.
TEST(CheckRegularFile, OnlyARegularFileWithinTheBoundPasses) {
    const pet::testing::TempDataDir data;
    const fs::path& root = data.root();
    std::ofstream(root / "small") << "12345";
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    fs::create_symlink(root / "fifo", root / "link-to-fifo");
    fs::create_symlink(root / "small", root / "link-to-small");
    const struct {
        fs::path path;
        std::size_t max_bytes;
        FileBytes::Status status;
        int error_number;
    } cases[] = {
        {root / "small", 5, FileBytes::Status::Ok, 0},
        {root / "link-to-small", 5, FileBytes::Status::Ok, 0},
        {root / "small", 4, FileBytes::Status::Unreadable, EFBIG},
        {root / "fifo", 100, FileBytes::Status::Unreadable, 0},
        {root / "link-to-fifo", 100, FileBytes::Status::Unreadable, 0},
        {"/dev/zero", 100, FileBytes::Status::Unreadable, 0},
        {root, 100, FileBytes::Status::Unreadable, EISDIR},
        {root / "absent", 100, FileBytes::Status::Missing, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const FileBytes checked = check_regular_file(c.path, c.max_bytes);
        EXPECT_EQ(checked.status, c.status);
        EXPECT_EQ(checked.error_number, c.error_number);
        EXPECT_TRUE(checked.bytes.empty());
    }
    EXPECT_EQ(read_file_bytes(root / "fifo").error_number, 0) << "reading takes the same look";
}

}  // namespace
}  // namespace pet
