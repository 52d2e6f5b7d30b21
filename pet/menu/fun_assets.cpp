#include "pet/menu/fun_assets.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>

#include "pet/base/path_checks.h"
#include "pet/base/program_assets.h"
#include "pet/base/random_source.h"
#include "pet/menu/custom_file_icon.h"
#include "pet/menu/user_file_check.h"

namespace pet::menu {
namespace {

namespace fs = std::filesystem;

QString from_fs(const fs::path& path) {
    return QString::fromStdString(path.string());
}

fs::path program_folder() {
    return pet::program_assets_dir().parent_path();
}

QString expanded(const QString& path) {
    return from_fs(pet::expand_home(path.toStdString()));
}

bool picture_suffix(const QString& name) {
    const QString lower = name.toLower();
    return std::any_of(CUSTOM_ICON_SUFFIXES.begin(), CUSTOM_ICON_SUFFIXES.end(),
                       [&](const char* suffix) { return lower.endsWith(QLatin1String(suffix)); });
}

// Draws without replacement until a file's header reads as a picture.
std::optional<QString> first_readable_draw(QStringList candidates, pet::RandomSource& random) {
    while (!candidates.isEmpty()) {
        const auto index = static_cast<qsizetype>(random.pick_index(candidates.size()));
        const QString path = candidates.takeAt(index);
        if (user_file_usable(path, USER_PICTURE_MAX_BYTES) && QImageReader(path).canRead()) {
            return path;
        }
    }
    return std::nullopt;
}

}  // namespace

QString diduruvude_image_path() {
    return from_fs(pet::program_assets_dir() / "dev_aruv_ivi_dazo" / "dozedeviv.jpg");
}

QString default_popup_image_dir() {
    return from_fs(pet::program_assets_dir() / "dev_aruv_ivi_dazo");
}

QString resolve_fun_asset(const QString& path, const QString& fallback) {
    const QString fallback_path = fallback.isEmpty() ? fallback : expanded(fallback);
    if (path.trimmed().isEmpty()) {
        return fallback_path;
    }
    fs::path target = pet::expand_home(path.trimmed().toStdString());
    if (target.is_relative()) {
        target = program_folder() / target;
    }
    std::error_code error;
    return fs::exists(target, error) ? from_fs(target) : fallback_path;
}

QString store_fun_asset(const QString& value, const QString& default_value) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) {
        return default_value;
    }
    const fs::path path = pet::expand_home(trimmed.toStdString());
    if (path.is_relative()) {
        return trimmed;
    }
    std::error_code error;
    const fs::path real = fs::weakly_canonical(path, error);
    const fs::path assets = fs::weakly_canonical(pet::program_assets_dir(), error);
    if (!error) {
        const fs::path inside = real.lexically_relative(assets);
        if (!inside.empty() && *inside.begin() != ".." && inside != ".") {
            return QStringLiteral("assets/") + QString::fromStdString(inside.generic_string());
        }
    }
    return from_fs(path);
}

QStringList popup_image_candidates(const QString& directory) {
    QStringList pictures;
    const QDir dir(directory);
    if (directory.isEmpty() || !dir.exists()) {
        return pictures;
    }
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (info.isFile() && picture_suffix(info.fileName())) {
            pictures << info.absoluteFilePath();
        }
    }
    pictures.sort();
    return pictures;
}

std::optional<QString> choose_popup_image(const QString& image_dir, pet::RandomSource& random) {
    const QString fallback = default_popup_image_dir();
    const QString folder = resolve_fun_asset(image_dir, fallback);
    if (auto chosen = first_readable_draw(popup_image_candidates(folder), random)) {
        return chosen;
    }
    if (QFileInfo(folder) == QFileInfo(fallback)) {
        return std::nullopt;
    }
    return first_readable_draw(popup_image_candidates(fallback), random);
}

}  // namespace pet::menu
