#include "pet/config/config_plaintext_keys.h"

#include <QtCore/QString>

#include "pet/base/config_value_rules.h"
#include "pet/base/text_chars.h"

namespace pet::config {

namespace {

// Where one plaintext key sits in a chat group: the object holding it (a
// provider entry, or the web search group), the key's member and the
// member naming its credential-store entry.
struct SecretSlot {
    std::string provider_id;  // empty for the web search group
    std::string key_field;
    std::string ref_field;
    std::string default_ref;
};

std::vector<SecretSlot> secret_slots(const Json& chat) {
    std::vector<SecretSlot> found;
    if (!chat.is_object()) {
        return found;
    }
    const auto providers = chat.find("providers");
    if (providers != chat.end() && providers->is_object()) {
        for (const auto& [id, entry] : providers->items()) {
            if (!entry.is_object()) {
                continue;
            }
            found.push_back({id, "api_key", "api_key_ref", "provider/" + id});
            found.push_back(
                {id, "vision_api_key", "vision_api_key_ref", "provider/" + id + "/vision"});
        }
    }
    const auto web_search = chat.find("web_search");
    if (web_search != chat.end() && web_search->is_object()) {
        found.push_back({"", "api_key", "api_key_ref", "websearch/api"});
    }
    return found;
}

template <typename J>
J* slot_holder(J* chat, const SecretSlot& slot) {
    if (chat == nullptr || !chat->is_object()) {
        return nullptr;
    }
    J* holder = nullptr;
    if (slot.provider_id.empty()) {
        const auto it = chat->find("web_search");
        holder = it == chat->end() ? nullptr : &*it;
    } else {
        const auto providers = chat->find("providers");
        if (providers == chat->end() || !providers->is_object()) {
            return nullptr;
        }
        const auto it = providers->find(slot.provider_id);
        holder = it == providers->end() ? nullptr : &*it;
    }
    return holder != nullptr && holder->is_object() ? holder : nullptr;
}

template <typename J>
J* chat_of(J& data) {
    if (!data.is_object()) {
        return nullptr;
    }
    const auto it = data.find("chat");
    return it == data.end() ? nullptr : &*it;
}

using pet::text::trimmed;

// The member as text, "" when absent.
std::string member_text(const Json& holder, const std::string& field) {
    const auto it = holder.find(field);
    return it == holder.end() ? std::string() : value_as_text(*it);
}

bool is_blank(const std::string& text) {
    return trimmed(text).empty();
}

// True once the store holds a key under `ref`: one already there (never
// overwritten) or the plaintext, stored now.
bool held_by_store(CredentialStore& store, const std::string& ref, const std::string& plaintext) {
    if (!store.available()) {
        return false;
    }
    return !store.get(ref).empty() || store.set(ref, plaintext);
}

}  // namespace

std::vector<std::string> move_plaintext_keys_to_store(Json& data, CredentialStore& store) {
    std::vector<std::string> stayed;
    Json* chat = chat_of(data);
    for (const SecretSlot& slot : secret_slots(chat ? *chat : Json())) {
        Json* holder = slot_holder(chat, slot);
        const std::string plaintext = member_text(*holder, slot.key_field);
        if (is_blank(plaintext)) {
            continue;
        }
        std::string ref = trimmed(member_text(*holder, slot.ref_field));
        if (ref.empty()) {
            ref = slot.default_ref;
            (*holder)[slot.ref_field] = ref;
        }
        if (held_by_store(store, ref, plaintext)) {
            holder->erase(slot.key_field);
        } else {
            stayed.push_back(ref);
        }
    }
    return stayed;
}

namespace {

// A plaintext key of the file that a save must place: where it would go in
// the payload, under which reference, and the key itself.
struct FileKey {
    Json* target;
    const SecretSlot* slot;
    std::string ref;
    Json plaintext;
};

std::vector<FileKey> file_keys_to_place(Json& payload, const Json& disk, const Json& local,
                                        const std::vector<SecretSlot>& candidates) {
    std::vector<FileKey> found;
    const Json* disk_chat = chat_of(disk);
    Json* payload_chat = chat_of(payload);
    if (disk_chat == nullptr || payload_chat == nullptr) {
        return found;
    }
    for (const SecretSlot& slot : candidates) {
        const Json* on_disk = slot_holder(disk_chat, slot);
        const auto plaintext = on_disk->find(slot.key_field);
        if (plaintext == on_disk->end() || is_blank(value_as_text(*plaintext))) {
            continue;
        }
        Json* target = slot_holder(payload_chat, slot);
        if (target == nullptr) {
            continue;  // the provider was removed: the user dropped its key
        }
        const Json* in_memory = slot_holder(chat_of(local), slot);
        if (in_memory != nullptr && in_memory->contains(slot.key_field) &&
            value_as_text((*in_memory)[slot.key_field]) != value_as_text(*plaintext)) {
            continue;  // replaced or cleared here: the old key is no longer wanted
        }
        std::string ref = trimmed(member_text(*target, slot.ref_field));
        if (ref.empty()) {
            ref = trimmed(member_text(*on_disk, slot.ref_field));
        }
        if (ref.empty()) {
            ref = slot.default_ref;
        }
        found.push_back({target, &slot, std::move(ref), *plaintext});
    }
    return found;
}

std::vector<SecretSlot> disk_slots(const Json& disk) {
    const Json* chat = chat_of(disk);
    return secret_slots(chat ? *chat : Json());
}

}  // namespace

StoredKeys store_plaintext_keys_for_save(Json payload, const Json& disk, const Json& local,
                                         CredentialStore& store) {
    StoredKeys stored;
    const std::vector<SecretSlot> candidates = disk_slots(disk);
    for (const FileKey& key : file_keys_to_place(payload, disk, local, candidates)) {
        const std::string text = value_as_text(key.plaintext);
        if (held_by_store(store, key.ref, text)) {
            stored.emplace(key.ref, text);
        }
    }
    return stored;
}

std::vector<std::string> keep_unstored_plaintext_keys(Json& payload, const Json& disk,
                                                      const Json& local, const StoredKeys& stored) {
    std::vector<std::string> kept;
    const std::vector<SecretSlot> candidates = disk_slots(disk);
    for (const FileKey& key : file_keys_to_place(payload, disk, local, candidates)) {
        if (stored.count({key.ref, value_as_text(key.plaintext)}) != 0) {
            continue;
        }
        (*key.target)[key.slot->key_field] = key.plaintext;
        kept.push_back(key.ref);
    }
    return kept;
}

}  // namespace pet::config
