// Loading a component's provider: one started child per version of the
// provider file, kept in a small process-wide cache, and the declarations
// built from a manifest.
#include "pet/island/component_providers.h"

#include <algorithm>
#include <list>
#include <utility>

#include "pet/base/file_signature.h"

namespace pet::island {

namespace {

namespace fs = std::filesystem;
using json::Json;

struct CachedProvider {
    ProviderVersionKey key;
    ProviderEntries entries;
};

struct ProviderCache {
    std::mutex mutex;
    std::list<CachedProvider> entries;  // most recently used first
};

// Never destroyed: a sampler thread may still be inside a provider call
// while the process exits.
ProviderCache& provider_cache() {
    static auto* cache = new ProviderCache();
    return *cache;
}

std::optional<ProviderEntries> cached(const ProviderVersionKey& key) {
    ProviderCache& cache = provider_cache();
    std::lock_guard guard(cache.mutex);
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
        if (it->key == key) {
            cache.entries.splice(cache.entries.begin(), cache.entries, it);
            return cache.entries.front().entries;
        }
    }
    return std::nullopt;
}

void store(const ProviderVersionKey& key, const ProviderEntries& entries) {
    std::list<CachedProvider> dropped;  // their children end outside the lock
    ProviderCache& cache = provider_cache();
    std::lock_guard guard(cache.mutex);
    for (auto it = cache.entries.begin(); it != cache.entries.end();) {
        auto next = std::next(it);
        if (it->key.path == key.path) {
            dropped.splice(dropped.end(), cache.entries, it);
        }
        it = next;
    }
    cache.entries.push_front({key, entries});
    while (cache.entries.size() > PROVIDER_CACHE_LIMIT) {
        dropped.splice(dropped.end(), cache.entries, std::prev(cache.entries.end()));
    }
}

// The provider's real path, symlinks resolved, must stay inside the
// component's real folder: a link may not lead the pet to run a program
// from elsewhere.
void refuse_escaping_provider(const ComponentDeclaration& declaration) {
    std::error_code error;
    const fs::path folder = fs::canonical(declaration.directory, error);
    const fs::path real = error ? fs::path() : fs::canonical(declaration.provider_path(), error);
    const auto inside = [&] {
        const fs::path relative = real.lexically_relative(folder);
        return !relative.empty() && *relative.begin() != ".." && relative.is_relative();
    };
    if (error || !inside()) {
        throw ProviderBroken("provider 必须是组件目录内的相对路径：'" + declaration.provider + "'");
    }
}

SegmentDeclarationFields static_fields(const ComponentDeclaration& declaration) {
    SegmentDeclarationFields fields;
    fields.id = declaration.segment_id;
    fields.max_text = declaration.max_text;
    fields.label = declaration.label;
    fields.unit = declaration.unit;
    fields.unit_full = declaration.unit_full;
    fields.source = declaration.source;
    fields.detail = declaration.detail;
    if (declaration.thresholds) {
        fields.thresholds =
            Json::array({declaration.thresholds->first, declaration.thresholds->second});
    }
    return fields;
}

}  // namespace

ProviderEntries load_provider(const ComponentDeclaration& declaration,
                              const ProviderLimits& limits) {
    const fs::path path = declaration.provider_path();
    if (declaration.provider.empty() || !file_signature(path)) {
        throw ProviderUnavailable(declaration.missing_reason() + "（FileNotFound）");
    }
    refuse_escaping_provider(declaration);
    const ProviderVersionKey key = provider_version_key(path);
    if (std::optional<ProviderEntries> entries = cached(key)) {
        return *entries;
    }
    auto process = std::make_shared<ProviderProcess>(declaration, limits);
    process->ensure_started();
    ProviderEntries entries;
    entries.process = process;
    entries.read = [process] { return process->read(); };
    entries.format_value = [process](const Json& value) { return process->format(value); };
    store(key, entries);
    return entries;
}

void reset_provider_cache() {
    std::list<CachedProvider> dropped;
    ProviderCache& cache = provider_cache();
    std::lock_guard guard(cache.mutex);
    dropped.swap(cache.entries);
}

SegmentDeclaration contract_declaration(const ComponentDeclaration& declaration, ReadValue read,
                                        FormatValue format_value) {
    SegmentDeclarationFields fields = static_fields(declaration);
    fields.read = std::move(read);
    fields.format_value = std::move(format_value);
    return SegmentDeclaration(std::move(fields));
}

SegmentDeclaration probe_declaration(const ComponentDeclaration& declaration) {
    SegmentDeclarationFields fields = static_fields(declaration);
    fields.format_value = [](const Json&) -> std::optional<std::string> { return std::string(); };
    return SegmentDeclaration(std::move(fields));
}

}  // namespace pet::island
