// A test's own copy of a built-in character, in its data folder's
// "characters" root, which the program searches before its assets. The
// program then converts the character's frame sequences beside that copy,
// in the test's folder: whether a pet plays a sequence or starts a decoder
// never depends on what another test's process converted beside the
// checkout's videos, and no run writes there. The videos are hard-linked,
// not copied, so a copy costs a few dozen links; a symbolic link would be
// refused as pointing outside the character's folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "pet/base/data_dir.h"
#include "pet/base/program_assets.h"
#include "tests/support/temp_data_dir.h"

namespace pet::testing {

// Mirrors <assets>/characters/<id> under the data folder of `data`: real
// folders, each file a hard link to the shipped one (a copy where the
// folders lie on different file systems); a second call adds what is
// missing. Returns the copy's folder.
inline std::filesystem::path own_builtin_character(const TempDataDir& data,
                                                   std::string_view id = "vurodadu") {
    namespace fs = std::filesystem;
    const fs::path source = pet::program_assets_dir() / "characters" / std::string(id);
    const fs::path target =
        data.config_home() / pet::app_folder_name() / "characters" / std::string(id);
    fs::create_directories(target);
    for (auto it = fs::recursive_directory_iterator(source);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = it->path().lexically_relative(source);
        if (it->is_directory()) {
            // Sequences another run converted beside the shipped videos are
            // exactly what the copy leaves behind.
            if (relative == "frameseq") {
                it.disable_recursion_pending();
                continue;
            }
            fs::create_directories(target / relative);
        } else if (!fs::exists(target / relative)) {
            std::error_code link_error;
            fs::create_hard_link(it->path(), target / relative, link_error);
            if (link_error) {
                fs::copy_file(it->path(), target / relative);
            }
        }
    }
    return target;
}

}  // namespace pet::testing
