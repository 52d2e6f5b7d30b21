// The look the menus take at a user-named file before the GUI thread
// decodes it or hands it to the platform: an image reader opens a FIFO and
// waits for a writer for good, reads a device without end, and decodes a
// huge file for seconds, all while the menu is frozen.
#pragma once

#include <cstddef>

#include <QtCore/QString>

namespace pet::menu {

// A photo from a camera is a few megabytes; far past that is no picture a
// menu row or a card should decode on the GUI thread.
inline constexpr std::size_t USER_PICTURE_MAX_BYTES = 32u * 1024 * 1024;

enum class UserFileLook { usable, missing, refused };

// `usable` for a regular file (links followed) of at most `max_bytes`, or a
// folder when `folder_allowed`; `missing` when nothing is there (callers
// fall back silently, as for a deleted file); anything else is `refused`
// with a log line naming the path, and the caller shows its built-in
// picture. Nothing is opened.
UserFileLook look_at_user_file(const QString& path, std::size_t max_bytes,
                               bool folder_allowed = false);

inline bool user_file_usable(const QString& path, std::size_t max_bytes) {
    return look_at_user_file(path, max_bytes) == UserFileLook::usable;
}

}  // namespace pet::menu
