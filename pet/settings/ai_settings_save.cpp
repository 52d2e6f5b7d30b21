// The AI page's save: the providers merged with what another writer stored
// meanwhile, the keys into the credential store, and the page's other keys.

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

namespace {

constexpr char STORE_UNAVAILABLE_TITLE[] = "安全存储不可用";
constexpr char SEARCH_KEY_KEPT_IN_MEMORY[] =
    "无法使用系统安全存储，搜索 API Key 仅本次运行保留，重启需重输。";

}  // namespace

void AiSettingsPage::warn_store_unavailable(const QString& text) {
    pet::dialogs::inform(this, pet::dialogs::BoxIcon::warning,
                         QString::fromUtf8(STORE_UNAVAILABLE_TITLE), text);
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

void AiSettingsPage::save(FormStepView& view) {
    ChatSettings fresh = form_->merged(view.chat_settings());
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
    if (const std::vector<std::string> refs = form_->keys_of_deleted(fresh); !refs.empty()) {
        view.after_saved([store = store_, refs] {
            for (const std::string& ref : refs) {
                store->remove(ref);
            }
        });
    }
    form_->commit(std::move(fresh));
}

}  // namespace pet::settings
