// Paths of the easter egg's pictures and of other user-chosen images that
// may point into the program's own assets: stored relative ("assets/…",
// so that a moved installation keeps them) or absolute (the user's own
// files), and resolved with a fallback so that a vanished file degrades to
// the built-in picture.
#pragma once

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pet {
class RandomSource;
}

namespace pet::menu {

// The built-in avatar, and the folder of the built-in pictures beside it.
QString diduruvude_image_path();
QString default_popup_image_dir();

// The file or folder a stored path designates ("~" expanded, a relative
// path taken under the program's folder) when it exists, else `fallback`.
QString resolve_fun_asset(const QString& path, const QString& fallback);

// How a chosen path is stored: inside the program's assets folder as
// "assets/…", anything else as typed (absolute, or relative as given);
// empty gives `default_value`.
QString store_fun_asset(const QString& value, const QString& default_value);

// The folder's regular files with a picture suffix, sorted by path. Only
// the name is looked at: nothing is opened.
QStringList popup_image_candidates(const QString& directory);

// A picture for a new card, equally likely among the readable pictures of
// the configured folder, else of the default folder; nothing when neither
// has one. Only the files drawn are opened (their headers), so a folder of
// thousands of pictures costs one listing, not thousands of reads.
std::optional<QString> choose_popup_image(const QString& image_dir, pet::RandomSource& random);

}  // namespace pet::menu
