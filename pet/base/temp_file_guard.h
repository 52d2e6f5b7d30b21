// Removes a temporary file when the scope that wrote it ends, however it
// ends: after a replace it is gone already, after a failure it must not
// stay behind.
#pragma once

#include <filesystem>
#include <system_error>

namespace pet {

struct TempFileGuard {
    const std::filesystem::path& temp;
    ~TempFileGuard() {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
    }
};

}  // namespace pet
