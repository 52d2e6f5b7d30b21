// Pasted and dropped images that exist only in memory become PNG files so
// that an attachment is always a path. They live in a folder of this user
// alone (the cache folder, else $XDG_RUNTIME_DIR), mode 0700, each file
// 0600: never the shared temporary folder, where another user could read a
// screenshot or plant a link in its place.
#pragma once

#include <filesystem>
#include <optional>

#include <QtCore/QString>

class QImage;

namespace pet::chat_windows::modern {

inline constexpr char CLIPBOARD_CACHE_FOLDER[] = "kyv-pet-chat-clipboard";
inline constexpr int CLIPBOARD_CACHE_MAX_AGE_SECONDS = 86400;

// The private folder, created when missing; nothing when neither place can
// be made this user's own.
std::optional<std::filesystem::path> clipboard_cache_dir();

// Saves the image as "paste-<ns since the epoch>.png" after removing the
// folder's paste files older than a day; nothing for an empty image or a
// failed write (logged).
std::optional<QString> save_clipboard_image(const QImage& image);

// A "paste-*.png" file directly in the cache folder: the only files the
// composer ever deletes.
bool is_clipboard_cache_file(const QString& path);
// Deletes the file when it is a cache file; errors are ignored.
void remove_clipboard_cache_file(const QString& path);

}  // namespace pet::chat_windows::modern
