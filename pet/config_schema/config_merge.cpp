#include "pet/config_schema/config_merge.h"

#include <string>
#include <vector>

namespace pet::config {

namespace {

const Json EMPTY_OBJECT = Json::object();

const Json& object_or_empty(const Json* value) {
    return value != nullptr && value->is_object() ? *value : EMPTY_OBJECT;
}

using pet::json::member;

void merge_into(Json& result, const Json& baseline, const Json& local) {
    // Keys of B first, then those only L has; the order decides nothing
    // because each key is handled on its own.
    std::vector<std::string> keys;
    for (const auto& [key, value] : baseline.items()) {
        keys.push_back(key);
    }
    for (const auto& [key, value] : local.items()) {
        if (!baseline.contains(key)) {
            keys.push_back(key);
        }
    }
    for (const std::string& key : keys) {
        const Json* b = member(baseline, key);
        const Json* l = member(local, key);
        if (l == nullptr) {
            result.erase(key);
        } else if (b != nullptr && same_json(*b, *l)) {
            continue;
        } else if (const Json* d = member(result, key); l->is_object() &&
                                                        (b == nullptr || b->is_object()) &&
                                                        d != nullptr && d->is_object()) {
            // Only an object on disk can take members; without one, the
            // local value goes whole, as a group the file lacks reads as
            // its defaults and a part of it would lose the rest.
            Json merged = *d;
            merge_into(merged, object_or_empty(b), *l);
            result[key] = std::move(merged);
        } else {
            result[key] = *l;
        }
    }
}

void erase_provider_keys(Json& provider) {
    if (provider.is_object()) {
        provider.erase("api_key");
        provider.erase("vision_api_key");
    }
}

}  // namespace

bool same_json(const Json& a, const Json& b) {
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (const auto& [key, value] : a.items()) {
            const Json* other = member(b, key);
            if (other == nullptr || !same_json(value, *other)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same_json(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

Json three_way_merge(const Json& baseline, const Json& local, const Json& disk) {
    Json result = disk.is_object() ? disk : Json::object();
    merge_into(result, object_or_empty(&baseline), object_or_empty(&local));
    return result;
}

void redact_secrets_in_place(Json& data) {
    if (!data.is_object()) {
        return;
    }
    const auto chat = data.find("chat");
    if (chat == data.end() || !chat->is_object()) {
        return;
    }
    const auto providers = chat->find("providers");
    if (providers != chat->end() && (providers->is_object() || providers->is_array())) {
        for (Json& provider : *providers) {
            erase_provider_keys(provider);
        }
    }
    const auto web_search = chat->find("web_search");
    if (web_search != chat->end() && web_search->is_object()) {
        web_search->erase("api_key");
    }
}

Json redact_secrets(const Json& data) {
    Json copy = data;
    redact_secrets_in_place(copy);
    return copy;
}

void drop_members_not_held(Json& data, const Json& held, const Json& baseline) {
    if (!data.is_object() || !held.is_object()) {
        return;
    }
    std::vector<std::string> unheld;
    for (const auto& [key, value] : data.items()) {
        if (!held.contains(key)) {
            unheld.push_back(key);
        }
    }
    for (const std::string& key : unheld) {
        data.erase(key);
    }
    if (!baseline.is_object()) {
        return;
    }
    for (auto& [key, value] : data.items()) {
        const Json* h = member(held, key);
        const Json* b = member(baseline, key);
        if (value.is_object() && h != nullptr && h->is_object() && b != nullptr && b->is_object()) {
            drop_members_not_held(value, *h, *b);
        }
    }
}

}  // namespace pet::config
