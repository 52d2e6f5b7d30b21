// The chat group: merge of a stored group over the defaults, and the
// credential carry-over of a full reset.
#include <string>

#include "pet/config_schema/config_group_defaults.h"
#include "pet/config_schema/config_group_support.h"
#include "pet/config_schema/config_groups.h"

namespace pet::config {

namespace {

using groups::is_blank;
using groups::member;

const std::string PROVIDER_REF_PREFIX = "provider/";
constexpr int CARRIED_NAME_MAX_CHARS = 60;

bool is_non_blank_text(const Json* value) {
    return value != nullptr && value->is_string() && !is_blank(value->get<std::string>());
}

// One stored provider over the default provider entry. Each provider gets
// its own credential reference: two providers never share one key.
Json merge_provider(const std::string& id, const Json& stored) {
    Json provider = groups::merge_over_defaults(chat_provider_defaults(), stored);
    const Json* ref = member(stored, "api_key_ref");
    const std::string own_ref = PROVIDER_REF_PREFIX + id;
    if (!is_non_blank_text(ref)) {
        provider["api_key_ref"] = own_ref;
    } else if (id != DEFAULT_CHAT_PROVIDER_ID &&
               ref->get<std::string>() ==
                   PROVIDER_REF_PREFIX + std::string(DEFAULT_CHAT_PROVIDER_ID)) {
        provider["api_key_ref"] = own_ref;
    }
    return provider;
}

}  // namespace

Json merge_chat_data(const Json& stored) {
    Json chat = chat_defaults();
    if (stored.is_object()) {
        for (const auto& [name, value] : stored.items()) {
            if (name != "providers") {
                chat[name] = value;
            }
        }
    }
    const Json* stored_providers = member(stored, "providers");
    if (stored_providers != nullptr && stored_providers->is_object() &&
        !stored_providers->empty()) {
        Json providers = Json::object();
        for (const auto& [id, entry] : stored_providers->items()) {
            if (entry.is_object()) {
                providers[id] = merge_provider(id, entry);
            }
        }
        if (!providers.empty()) {
            chat["providers"] = std::move(providers);
        }
    }
    const Json& providers = chat["providers"];
    const Json& active = chat["active_provider"];
    if (!active.is_string() || !providers.contains(active.get<std::string>())) {
        chat["active_provider"] = providers.begin().key();
    }
    return chat;
}

Json chat_secret_carryover(const Json& chat) {
    Json carried = Json::object();
    const Json* providers = member(chat, "providers");
    if (providers == nullptr || !providers->is_object()) {
        return carried;
    }
    for (const auto& [id, provider] : providers->items()) {
        if (!provider.is_object()) {
            continue;
        }
        Json secrets = Json::object();
        for (std::string_view field : CHAT_SECRET_FIELDS) {
            const Json* value = member(provider, field);
            if (is_non_blank_text(value)) {
                secrets[std::string(field)] = *value;
            }
        }
        if (secrets.empty()) {
            continue;
        }
        const Json* name = member(provider, "name");
        if (is_non_blank_text(name)) {
            secrets["name"] = groups::cut_chars(groups::trimmed(name->get<std::string>()),
                                                CARRIED_NAME_MAX_CHARS);
        }
        carried[id] = std::move(secrets);
    }
    return carried;
}

}  // namespace pet::config
