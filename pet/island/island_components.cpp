#include "pet/island/island_components.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <QtCore/QString>

#include "pet/base/data_dir.h"
#include "pet/base/file_signature.h"
#include "pet/base/logging.h"
#include "pet/base/program_assets.h"
#include "pet/island/component_providers.h"

namespace pet::island {

namespace {

namespace fs = std::filesystem;

struct ScanResult {
    std::vector<ComponentDeclaration> declarations;
    std::vector<RejectedComponent> rejected;
    std::vector<ProviderVersionKey> provider_keys;  // one per declaration
};

struct ScanCache {
    std::mutex mutex;
    std::optional<std::vector<std::string>> signature;
    std::shared_ptr<const ScanResult> result;
};

// Never destroyed: a sampler thread may still ask it while the process exits.
ScanCache& scan_cache() {
    static auto* cache = new ScanCache();
    return *cache;
}

bool is_dir(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Direct subfolders of a root, by case-folded name (a root that cannot be
// listed has none).
std::vector<fs::path> component_folders(const fs::path& root) {
    std::vector<std::pair<QString, fs::path>> folders;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_directory(type_ec)) {
            const std::string name = it->path().filename().string();
            folders.emplace_back(QString::fromStdString(name).toCaseFolded(), it->path());
        }
    }
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    std::vector<fs::path> paths;
    for (auto& [key, path] : folders) {
        paths.push_back(std::move(path));
    }
    return paths;
}

// The manifest of a folder when it is a regular file: (mtime ns, size).
std::optional<std::pair<std::int64_t, std::int64_t>> manifest_stamp(const fs::path& folder) {
    struct stat info {};
    const fs::path manifest = folder / MANIFEST_FILE_NAME;
    if (::stat(manifest.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return std::make_pair(
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        static_cast<std::int64_t>(info.st_size));
}

// What identifies the manifests on disk without reading one: the roots,
// then (folder, manifest time, manifest size) per component folder.
std::vector<std::string> roots_signature(const std::vector<fs::path>& root_list) {
    std::vector<std::string> signature;
    for (const fs::path& root : root_list) {
        signature.push_back(root.string());
    }
    for (const fs::path& root : root_list) {
        if (!is_dir(root)) {
            continue;
        }
        for (const fs::path& folder : component_folders(root)) {
            if (const auto stamp = manifest_stamp(folder)) {
                signature.push_back(folder.string() + '\x1f' + std::to_string(stamp->first) +
                                    '\x1f' + std::to_string(stamp->second));
            }
        }
    }
    return signature;
}

std::vector<ProviderVersionKey> provider_keys_of(
    const std::vector<ComponentDeclaration>& declared) {
    std::vector<ProviderVersionKey> keys;
    keys.reserve(declared.size());
    for (const ComponentDeclaration& declaration : declared) {
        keys.push_back(declaration.provider.empty()
                           ? ProviderVersionKey{}
                           : provider_version_key(declaration.provider_path()));
    }
    return keys;
}

ScanResult scan(const std::vector<fs::path>& root_list) {
    ScanResult result;
    std::map<std::string, std::string> first_manifest_of_id;
    for (const fs::path& root : root_list) {
        if (!is_dir(root)) {
            continue;
        }
        for (const fs::path& folder : component_folders(root)) {
            const fs::path manifest = folder / MANIFEST_FILE_NAME;
            std::error_code ec;
            if (!fs::is_regular_file(manifest, ec)) {
                continue;  // not a component folder
            }
            ManifestCheck check = check_manifest(manifest);
            if (check.rejection) {
                pet::log::warning("灵动岛组件被拒收（" + check.rejection->path + "）：" +
                                  check.rejection->reason);
                result.rejected.push_back(std::move(*check.rejection));
                continue;
            }
            ComponentDeclaration& declaration = *check.declaration;
            const auto [first, inserted] =
                first_manifest_of_id.emplace(declaration.segment_id, manifest.string());
            if (!inserted) {
                pet::log::warning("灵动岛组件 id " + declaration.segment_id + " 重复（" +
                                  first->second + " 与 " + manifest.string() +
                                  "）：保留先扫到的那个");
                result.rejected.push_back(RejectedComponent{
                    manifest.string(),
                    "id '" + declaration.segment_id + "' 与 " + first->second + " 重复"});
                continue;
            }
            result.declarations.push_back(std::move(declaration));
        }
    }
    result.provider_keys = provider_keys_of(result.declarations);
    return result;
}

// The current scan: the cached one while neither the manifests nor the
// declared provider files changed, else a fresh one. The lock is held only
// around cache reads and stores, never while scanning.
std::shared_ptr<const ScanResult> scan_cached() {
    const std::vector<fs::path> root_list = roots();
    std::vector<std::string> signature = roots_signature(root_list);
    ScanCache& cache = scan_cache();
    std::shared_ptr<const ScanResult> cached;
    {
        std::lock_guard lock(cache.mutex);
        if (cache.signature == signature) {
            cached = cache.result;
        }
    }
    if (cached && provider_keys_of(cached->declarations) == cached->provider_keys) {
        return cached;
    }
    auto fresh = std::make_shared<const ScanResult>(scan(root_list));
    std::lock_guard lock(cache.mutex);
    cache.signature = std::move(signature);
    cache.result = fresh;
    return fresh;
}

}  // namespace

ProviderVersionKey provider_version_key(const fs::path& provider_path) {
    ProviderVersionKey key{provider_path.string(), -1, -1};
    if (const auto signature = file_signature(provider_path)) {
        key.mtime_ns = signature->mtime_ns;
        key.size = signature->size;
        key.inode = signature->inode;
    }
    return key;
}

fs::path user_root() {
    return pet::data_dir() / EXTENSION_DIR_NAME;
}

fs::path project_root() {
    // The program's own folder: the one that holds its "assets".
    return pet::program_assets_dir().parent_path() / EXTENSION_DIR_NAME;
}

std::vector<fs::path> roots() {
    std::vector<fs::path> from_environment;
    if (const char* value = std::getenv(EXTENSION_DIRS_ENV)) {
        const QStringList entries = QString::fromLocal8Bit(value).split(u':');
        for (const QString& entry : entries) {
            if (!entry.trimmed().isEmpty()) {
                from_environment.emplace_back(entry.toStdString());
            }
        }
    }
    if (!from_environment.empty()) {
        return from_environment;
    }
    return {user_root(), project_root()};
}

std::vector<ComponentDeclaration> declarations() {
    return scan_cached()->declarations;
}

std::vector<RejectedComponent> rejected() {
    return scan_cached()->rejected;
}

std::optional<ComponentDeclaration> declaration_for(std::string_view segment_id) {
    const auto result = scan_cached();
    for (const ComponentDeclaration& declaration : result->declarations) {
        if (declaration.segment_id == segment_id) {
            return declaration;
        }
    }
    return std::nullopt;
}

std::set<std::string> declared_metric_ids() {
    std::set<std::string> ids;
    for (const ComponentDeclaration& declaration : scan_cached()->declarations) {
        ids.insert(declaration.segment_id);
    }
    return ids;
}

std::set<std::string> builtin_segment_ids() {
    return std::set<std::string>(BUILTIN_SEGMENT_IDS.begin(), BUILTIN_SEGMENT_IDS.end());
}

std::set<std::string> allowed_metric_ids() {
    std::set<std::string> ids = builtin_segment_ids();
    ids.merge(declared_metric_ids());
    return ids;
}

std::string declared_provider_missing(std::string_view segment_id) {
    const auto declaration = declaration_for(segment_id);
    return declaration && !declaration->provider_present ? declaration->missing_reason()
                                                         : std::string();
}

std::vector<ProviderVersionKey> provider_source_keys(const std::vector<std::string>& segment_ids) {
    const auto result = scan_cached();
    std::vector<ProviderVersionKey> keys;
    for (const std::string& id : segment_ids) {
        ProviderVersionKey key;
        for (const ComponentDeclaration& declaration : result->declarations) {
            if (declaration.segment_id == id) {
                key = provider_version_key(declaration.provider_path());
                break;
            }
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

ProviderVersionKey provider_source_key(std::string_view segment_id) {
    return provider_source_keys({std::string(segment_id)}).front();
}

void reset_cache() {
    ScanCache& cache = scan_cache();
    std::lock_guard lock(cache.mutex);
    cache.signature.reset();
    cache.result.reset();
    reset_provider_cache();
}

}  // namespace pet::island
