#include "pet/media/shared_character_media.h"

#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace pet::media {

namespace {

using RegistryKey = std::pair<std::string, fs::path>;

std::mutex& registry_lock() {
    static std::mutex lock;
    return lock;
}

// Under registry_lock().
std::map<RegistryKey, std::weak_ptr<SharedCharacterMedia>>& registry() {
    static std::map<RegistryKey, std::weak_ptr<SharedCharacterMedia>> records;
    return records;
}

RegistryKey key_of(const std::string& character_id, const fs::path& asset_dir) {
    return {character_id, shared_media_dir_key(asset_dir)};
}

}  // namespace

fs::path shared_media_dir_key(const fs::path& asset_dir) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::absolute(asset_dir, ec), ec);
    return ec || resolved.empty() ? asset_dir : resolved;
}

SharedCharacterMedia::SharedCharacterMedia(std::string character_id, fs::path asset_dir,
                                           CharacterMediaTables tables, PriorityLists priority)
    : character_id_(std::move(character_id)),
      asset_dir_(std::move(asset_dir)),
      key_dir_(shared_media_dir_key(asset_dir_)),
      priority_(std::move(priority)),
      tables_(std::move(tables)) {}

CharacterMediaTables SharedCharacterMedia::tables() const {
    std::lock_guard guard(registry_lock());
    return tables_;
}

bool SharedCharacterMedia::write_back(const CharacterMediaTables& tables) {
    std::lock_guard guard(registry_lock());
    const auto found = registry().find({character_id_, key_dir_});
    if (found == registry().end() || found->second.lock().get() != this)
        return false;
    tables_.manifest = tables.manifest;
    tables_.name_paths = tables.name_paths;
    tables_.folder_map = tables.folder_map;
    tables_.folder_files = tables.folder_files;
    tables_.paths = tables.paths;
    tables_.frameseq = tables.frameseq;
    tables_.pack_index = tables.pack_index;
    return true;
}

bool SharedCharacterMedia::claim_warm(QObject* who) {
    std::lock_guard guard(registry_lock());
    if (warm_owner_ && warm_owner_ != who)
        return false;
    warm_owner_ = who;
    return true;
}

bool SharedCharacterMedia::is_warm_owner(const QObject* who) const {
    std::lock_guard guard(registry_lock());
    return warm_owner_ && warm_owner_ == who;
}

void SharedCharacterMedia::release_warm(const QObject* who) {
    std::lock_guard guard(registry_lock());
    if (warm_owner_ == who)
        warm_owner_ = nullptr;
}

std::shared_ptr<SharedCharacterMedia> find_shared_media(const std::string& character_id,
                                                        const fs::path& asset_dir) {
    const RegistryKey key = key_of(character_id, asset_dir);
    std::lock_guard guard(registry_lock());
    auto& records = registry();
    const auto found = records.find(key);
    if (found == records.end())
        return nullptr;
    std::shared_ptr<SharedCharacterMedia> record = found->second.lock();
    if (!record)
        records.erase(found);
    return record;
}

void publish_shared_media(const std::shared_ptr<SharedCharacterMedia>& record) {
    const RegistryKey key{record->character_id(), record->key_dir()};
    std::lock_guard guard(registry_lock());
    auto& records = registry();
    // Entries whose libraries are all gone go on the way.
    for (auto it = records.begin(); it != records.end();)
        it = it->second.expired() ? records.erase(it) : std::next(it);
    records[key] = record;
}

bool shared_media_registered(const SharedCharacterMedia& record) {
    std::lock_guard guard(registry_lock());
    const auto found = registry().find({record.character_id(), record.key_dir()});
    return found != registry().end() && found->second.lock().get() == &record;
}

}  // namespace pet::media
