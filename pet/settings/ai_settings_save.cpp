// The AI page's save: the providers merged with what another writer stored
// meanwhile, the keys into the credential store, and the page's other keys.
#include <algorithm>

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSpinBox>

#include "pet/config/credential_store.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/settings/ai_settings_page.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/settings_form_writer.h"
#include "pet/settings/toggle_switch.h"

namespace pet::settings {

using pet::chat::ChatSettings;
using pet::chat::ProviderConfig;

namespace {

constexpr char STORE_UNAVAILABLE_TITLE[] = "安全存储不可用";
constexpr char KEY_KEPT_IN_MEMORY[] = "无法使用系统安全存储，Key 仅本次运行保留，重启需重输。";
constexpr char SEARCH_KEY_KEPT_IN_MEMORY[] =
    "无法使用系统安全存储，搜索 API Key 仅本次运行保留，重启需重输。";

bool has_provider(const ChatSettings& settings, const std::string& id) {
    return settings.provider(id) != nullptr;
}

}  // namespace

void AiSettingsPage::warn_store_unavailable(const QString& text) {
    pet::dialogs::inform(this, pet::dialogs::BoxIcon::warning,
                         QString::fromUtf8(STORE_UNAVAILABLE_TITLE), text);
}

void AiSettingsPage::apply_pending(ProviderConfig& provider, const PendingProvider& record) {
    // An emptied name, address or model keeps the stored one.
    if (!record.name.isEmpty()) {
        provider.name = record.name.toStdString();
    }
    if (!record.base_url.isEmpty()) {
        provider.base_url = record.base_url.toStdString();
    }
    if (!record.model.isEmpty()) {
        provider.model = record.model.toStdString();
    }
    provider.timeout = record.timeout;
    provider.temperature = record.temperature;
    provider.max_tokens = record.max_tokens;
    provider.vision_model = record.vision_model.toStdString();
    provider.vision_same_as_chat = record.vision_same;
    provider.vision_base_url = record.vision_base_url.toStdString();
    provider.verify_ssl = record.verify_ssl;
    provider.thinking = record.thinking.isEmpty() ? "auto" : record.thinking.toStdString();
    provider.reasoning_effort = record.effort.isEmpty() ? "high" : record.effort.toStdString();
    const std::string& id = provider.provider_id;
    if (!record.key.isEmpty()) {
        if (provider.api_key_ref.empty()) {
            provider.api_key_ref = "provider/" + id;
        }
        if (!store_->set(provider.api_key_ref, record.key.toStdString())) {
            provider.api_key = record.key.toStdString();
            warn_store_unavailable(QString::fromUtf8(KEY_KEPT_IN_MEMORY));
        }
    }
    if (!record.vision_key.isEmpty()) {
        if (provider.vision_api_key_ref.empty()) {
            provider.vision_api_key_ref = "provider/" + id + "/vision";
        }
        if (!store_->set(provider.vision_api_key_ref, record.vision_key.toStdString())) {
            provider.vision_api_key = record.vision_key.toStdString();
            warn_store_unavailable(QString::fromUtf8(KEY_KEPT_IN_MEMORY));
        }
    }
}

void AiSettingsPage::apply_web_search(ChatSettings& settings) {
    pet::chat::WebSearchSettings& web = settings.web_search;
    web.enabled = web_switch->isChecked();
    const QString engine = engine_select->currentData().toString();
    web.engine = engine.isEmpty() ? "baidu" : engine.toStdString();
    web.max_results = web_results_spin->value();
    web.fetch_pages = web_fetch_switch->isChecked();
    const QString key = web_key_edit->text().trimmed();
    if (!key.isEmpty()) {
        if (web.api_key_ref.empty()) {
            web.api_key_ref = "websearch/api";
        }
        if (store_->set(web.api_key_ref, key.toStdString())) {
            web.api_key.clear();
        } else {
            web.api_key = key.toStdString();
            warn_store_unavailable(QString::fromUtf8(SEARCH_KEY_KEPT_IN_MEMORY));
        }
    }
    web_key_edit->clear();
    settings.attach_runtime();
}

std::vector<std::string> AiSettingsPage::keys_of_deleted(const ChatSettings& kept) const {
    std::set<std::string> in_use = {kept.web_search.api_key_ref};
    for (const ProviderConfig& provider : kept.providers) {
        in_use.insert(provider.api_key_ref);
        in_use.insert(provider.vision_api_key_ref);
    }
    std::vector<std::string> refs;
    for (const auto& [id, own] : deleted_refs_) {
        if (has_provider(kept, id)) {
            continue;
        }
        for (const std::string& ref : own) {
            if (in_use.count(ref) == 0 && std::find(refs.begin(), refs.end(), ref) == refs.end()) {
                refs.push_back(ref);
            }
        }
    }
    return refs;
}

void AiSettingsPage::save(FormStepView& view) {
    const ChatSettings old = working_;
    capture_form();
    ChatSettings fresh = view.chat_settings();
    std::erase_if(fresh.providers, [this](const ProviderConfig& provider) {
        return deleted_.count(provider.provider_id) > 0;
    });
    // Added here, or removed by another writer while the page was open.
    for (const ProviderConfig& provider : old.providers) {
        if (!has_provider(fresh, provider.provider_id) &&
            deleted_.count(provider.provider_id) == 0) {
            fresh.providers.push_back(provider);
        }
    }
    if (fresh.providers.empty()) {
        fresh.providers.emplace_back();
    }
    const std::string chosen = provider_select->currentData().toString().toStdString();
    fresh.active_provider =
        has_provider(fresh, chosen) ? chosen : fresh.providers.front().provider_id;
    for (ProviderConfig& provider : fresh.providers) {
        if (const auto record = pending_.find(provider.provider_id); record != pending_.end()) {
            apply_pending(provider, record->second);
        }
    }
    fresh.default_system_prompt = prompt_edit->toPlainText().trimmed().toStdString();

    view.set("roleplay_enabled", roleplay_switch->isChecked());
    view.set("roleplay_scene", scene_.toStdString());
    view.set("roleplay_cast", cast_.toStdString());
    apply_web_search(fresh);
    appearance->save(view);
    // Another writer (the chat settings dialog) also sets it; only a flip
    // here overrides that.
    if (notify_touched_) {
        view.set("system_notifications_enabled", notify_switch->isChecked());
    }
    view.set("chat_reply_voice_enabled", voice_switch->isChecked());
    view.set("chat_memory_enabled", memory_switch->isChecked());
    view.set("chat_memory_auto_extract", memory_extract_switch->isChecked());
    view.set("chat_memory_extract_interval", memory_interval_spin->value());
    // An unchanged group is left as stored, so a file that never held it
    // does not gain it.
    if (fresh.to_dict(true) != view.chat_settings().to_dict(true)) {
        view.set_chat_settings(fresh);
    }

    // A deleted provider's keys leave the keyring only once the file no
    // longer names the provider, so a failed write loses no key.
    if (const std::vector<std::string> refs = keys_of_deleted(fresh); !refs.empty()) {
        view.after_saved([store = store_, refs] {
            for (const std::string& ref : refs) {
                store->remove(ref);
            }
        });
    }
    working_ = std::move(fresh);
    working_.attach_runtime();
}

}  // namespace pet::settings
