#include "pet/settings/provider_form.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include "pet/base/gui_delivered_worker.h"
#include "pet/chat/chat_provider.h"
#include "pet/chat/service_address.h"
#include "pet/config/credential_store.h"
#include "pet/dialogs/dialog_presenter.h"

namespace pet::settings {

using pet::chat::ChatSettings;
using pet::chat::ProviderConfig;

namespace {

constexpr char STORE_UNAVAILABLE_TITLE[] = "安全存储不可用";
constexpr char KEY_KEPT_IN_MEMORY[] = "无法使用系统安全存储，Key 仅本次运行保留，重启需重输。";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string ss(const QString& text) {
    return text.toStdString();
}

bool has_provider(const ChatSettings& settings, const std::string& id) {
    return settings.provider(id) != nullptr;
}

PendingProvider record_of(const ProviderConfig& stored) {
    return {qs(stored.name),
            qs(stored.base_url),
            qs(stored.model),
            {},
            stored.timeout,
            stored.temperature,
            stored.max_tokens,
            qs(stored.vision_model),
            stored.vision_same_as_chat,
            qs(stored.vision_base_url),
            {},
            stored.verify_ssl,
            qs(stored.thinking),
            qs(stored.reasoning_effort)};
}

}  // namespace

QString provider_label(const ProviderConfig& provider) {
    QString label = qs(provider.name);
    if (label.isEmpty()) {
        label = qs(provider.provider_id);
    }
    const QString model = qs(provider.model).trimmed();
    if (!model.isEmpty()) {
        label += QStringLiteral(" · ") + model;
    }
    return label;
}

ProviderForm::ProviderForm(ChatSettings working, std::shared_ptr<pet::CredentialStore> store,
                           ProviderFormControls controls, QWidget* owner,
                           ProviderFormOptions options)
    : QObject(owner),
      working_(std::move(working)),
      store_(std::move(store)),
      c_(std::move(controls)),
      owner_(owner),
      options_(std::move(options)),
      tests_(std::make_unique<pet::GuiDeliveredWorker>(options_.test_thread)) {
    connect(c_.max_tokens, &QSpinBox::valueChanged, this, [this] {
        if (!showing_) {
            max_tokens_edited_ = true;
        }
    });
}

ProviderForm::~ProviderForm() = default;

void ProviderForm::start() {
    fill_list(qs(working_.active_provider));
    load_provider(working_.active_provider);
}

void ProviderForm::fill_list(const QString& current) {
    loading_ = true;
    c_.clear_list();
    for (const ProviderConfig& provider : working_.providers) {
        c_.add_to_list(provider_label(provider), qs(provider.provider_id));
    }
    c_.select_in_list(current);
    loading_ = false;
}

void ProviderForm::provider_chosen() {
    if (loading_) {
        return;
    }
    capture_form();
    const std::string chosen = ss(c_.listed_id());
    if (working_.provider(chosen)) {
        load_provider(chosen);
    }
}

PendingProvider ProviderForm::captured_form(const std::string& id) const {
    const auto earlier = pending_.find(id);
    PendingProvider record;
    record.name = c_.name->text().trimmed();
    record.base_url = c_.url->text().trimmed();
    record.model = c_.model->text().trimmed();
    record.key = c_.key->text();
    if (record.key.isEmpty() && earlier != pending_.end()) {
        record.key = earlier->second.key;
    }
    record.vision_key = c_.vision_key->text();
    if (record.vision_key.isEmpty() && earlier != pending_.end()) {
        record.vision_key = earlier->second.vision_key;
    }
    record.timeout = c_.timeout->value();
    record.temperature = c_.temperature->value();
    record.max_tokens = c_.max_tokens->value();
    if (options_.keep_unshown_max_tokens && !max_tokens_edited_) {
        record.max_tokens = shown_max_tokens_;
    }
    record.vision_model = c_.vision_model->text().trimmed();
    record.vision_same = c_.vision_same->isChecked();
    record.vision_base_url = c_.vision_url->text().trimmed();
    record.verify_ssl = !c_.skip_ssl->isChecked();
    if (c_.read_thinking) {
        c_.read_thinking(record);
    }
    return record;
}

void ProviderForm::capture_form() {
    const std::string& shown = working_.active_provider;
    if (working_.provider(shown)) {
        pending_[shown] = captured_form(shown);
    }
}

void ProviderForm::load_provider(const std::string& id) {
    const ProviderConfig* stored = working_.provider(id);
    if (!stored) {
        return;
    }
    working_.active_provider = id;
    const auto found = pending_.find(id);
    const PendingProvider shown = found != pending_.end() ? found->second : record_of(*stored);
    showing_ = true;
    c_.name->setText(shown.name);
    c_.url->setText(shown.base_url);
    c_.model->setText(shown.model);
    c_.key->clear();
    c_.vision_key->clear();
    // Spin boxes clamp what lies outside their ranges; unless kept below,
    // the clamped value is what a later save writes.
    c_.timeout->setValue(static_cast<int>(std::lround(shown.timeout)));
    c_.temperature->setValue(shown.temperature);
    c_.max_tokens->setValue(static_cast<int>(std::clamp<long long>(
        shown.max_tokens, c_.max_tokens->minimum(), c_.max_tokens->maximum())));
    shown_max_tokens_ = shown.max_tokens;
    max_tokens_edited_ = false;
    c_.vision_model->setText(shown.vision_model);
    c_.vision_same->setChecked(shown.vision_same);
    c_.vision_url->setText(shown.vision_base_url);
    c_.skip_ssl->setChecked(!shown.verify_ssl);
    if (c_.show_thinking) {
        c_.show_thinking(shown);
    }
    showing_ = false;
    update_delete_button();
    emit provider_loaded();
}

std::string ProviderForm::new_provider_id() const {
    // An id whose key is still in the keyring would hand that key to the
    // new provider.
    const auto taken = [this](const std::string& id) {
        return working_.provider(id) || deleted_.count(id) > 0 ||
               !store_->get("provider/" + id).empty() ||
               !store_->get("provider/" + id + "/vision").empty();
    };
    std::size_t n = working_.providers.size() + 1;
    while (taken("api-" + std::to_string(n))) {
        ++n;
    }
    return "api-" + std::to_string(n);
}

void ProviderForm::add_provider() {
    capture_form();
    const ProviderConfig* base = working_.provider(working_.active_provider);
    if (!base) {
        return;
    }
    const std::string id = new_provider_id();
    ProviderConfig made = *base;
    made.provider_id = id;
    made.name = base->name + " 副本";
    made.api_key_ref = "provider/" + id;
    made.vision_api_key_ref = "provider/" + id + "/vision";
    made.api_key.clear();
    made.vision_api_key.clear();
    made.web_search = nullptr;
    if (!c_.read_thinking) {
        // No control here could show the base's choice.
        const ProviderConfig defaults;
        made.thinking = defaults.thinking;
        made.reasoning_effort = defaults.reasoning_effort;
    }
    working_.providers.push_back(made);
    pending_[id] = record_of(made);
    loading_ = true;
    c_.add_to_list(provider_label(made), qs(id));
    c_.select_in_list(qs(id));
    loading_ = false;
    load_provider(id);
}

void ProviderForm::delete_provider() {
    const std::string chosen = ss(c_.listed_id());
    const ProviderConfig* gone = working_.provider(chosen);
    if (working_.providers.size() <= 1 || !gone) {
        return;
    }
    std::vector<std::string>& refs = deleted_refs_[chosen];
    refs = {"provider/" + chosen, "provider/" + chosen + "/vision"};
    for (const std::string& ref : {gone->api_key_ref, gone->vision_api_key_ref}) {
        if (!ref.empty()) {
            refs.push_back(ref);
        }
    }
    std::erase_if(working_.providers,
                  [&](const ProviderConfig& provider) { return provider.provider_id == chosen; });
    pending_.erase(chosen);
    deleted_.insert(chosen);
    const std::string first = working_.providers.front().provider_id;
    fill_list(qs(first));
    load_provider(first);
}

void ProviderForm::update_delete_button() {
    if (c_.delete_button) {
        c_.delete_button->setEnabled(working_.providers.size() > 1);
    }
}

// --- save ------------------------------------------------------------------

void ProviderForm::warn_store_unavailable() {
    pet::dialogs::inform(owner_, pet::dialogs::BoxIcon::warning,
                         QString::fromUtf8(STORE_UNAVAILABLE_TITLE),
                         QString::fromUtf8(KEY_KEPT_IN_MEMORY));
}

void ProviderForm::apply_pending(ProviderConfig& provider, const PendingProvider& record) {
    // An emptied name, address or model keeps the stored one.
    if (!record.name.isEmpty()) {
        provider.name = ss(record.name);
    }
    if (!record.base_url.isEmpty()) {
        provider.base_url = ss(record.base_url);
    }
    if (!record.model.isEmpty()) {
        provider.model = ss(record.model);
    }
    provider.timeout = record.timeout;
    provider.temperature = record.temperature;
    provider.max_tokens = record.max_tokens;
    provider.vision_model = ss(record.vision_model);
    provider.vision_same_as_chat = record.vision_same;
    provider.vision_base_url = ss(record.vision_base_url);
    provider.verify_ssl = record.verify_ssl;
    if (c_.read_thinking) {
        provider.thinking = record.thinking.isEmpty() ? "auto" : ss(record.thinking);
        provider.reasoning_effort = record.effort.isEmpty() ? "high" : ss(record.effort);
    }
    const std::string& id = provider.provider_id;
    if (!record.key.isEmpty()) {
        if (provider.api_key_ref.empty()) {
            provider.api_key_ref = "provider/" + id;
        }
        if (!store_->set(provider.api_key_ref, ss(record.key))) {
            provider.api_key = ss(record.key);
            warn_store_unavailable();
        }
    }
    if (!record.vision_key.isEmpty()) {
        if (provider.vision_api_key_ref.empty()) {
            provider.vision_api_key_ref = "provider/" + id + "/vision";
        }
        if (!store_->set(provider.vision_api_key_ref, ss(record.vision_key))) {
            provider.vision_api_key = ss(record.vision_key);
            warn_store_unavailable();
        }
    }
}

ChatSettings ProviderForm::merged(ChatSettings fresh) {
    capture_form();
    std::erase_if(fresh.providers, [this](const ProviderConfig& provider) {
        return deleted_.count(provider.provider_id) > 0;
    });
    // Added here, or removed by another writer while the form was open.
    for (const ProviderConfig& provider : working_.providers) {
        if (!has_provider(fresh, provider.provider_id) &&
            deleted_.count(provider.provider_id) == 0) {
            fresh.providers.push_back(provider);
        }
    }
    if (fresh.providers.empty()) {
        fresh.providers.emplace_back();
    }
    const std::string chosen = ss(c_.listed_id());
    fresh.active_provider =
        has_provider(fresh, chosen) ? chosen : fresh.providers.front().provider_id;
    for (ProviderConfig& provider : fresh.providers) {
        if (const auto record = pending_.find(provider.provider_id); record != pending_.end()) {
            apply_pending(provider, record->second);
        }
    }
    return fresh;
}

std::vector<std::string> ProviderForm::keys_of_deleted(const ChatSettings& kept) const {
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

void ProviderForm::commit(ChatSettings saved) {
    working_ = std::move(saved);
    working_.attach_runtime();
}

// --- key status and connection test ---------------------------------------

bool ProviderForm::stored_key_present() const {
    const ProviderConfig* shown = working_.provider(working_.active_provider);
    if (!shown) {
        return false;
    }
    return !shown->api_key.empty() ||
           (!shown->api_key_ref.empty() && !store_->get(shown->api_key_ref).empty());
}

ProviderConfig ProviderForm::provisional_config() const {
    const ProviderConfig* stored = working_.provider(working_.active_provider);
    ProviderConfig config(working_.active_provider);
    const QString name = c_.name->text().trimmed();
    config.name = name.isEmpty() && stored ? stored->name : ss(name);
    config.base_url = ss(c_.url->text().trimmed());
    if (stored) {
        config.chat_path = stored->chat_path;
        config.api_key_ref = stored->api_key_ref;
    }
    config.model = ss(c_.model->text().trimmed());
    const QString typed = c_.key->text();
    if (!typed.isEmpty()) {
        config.api_key = ss(typed);
    } else if (stored && pet::chat::same_service_origin(config.base_url, stored->base_url)) {
        // A stored key only goes where it was stored for.
        config.api_key =
            !stored->api_key.empty() ? stored->api_key : store_->get(stored->api_key_ref);
    }
    config.timeout = c_.timeout->value();
    config.temperature = c_.temperature->value();
    config.max_tokens = c_.max_tokens->value();
    config.verify_ssl = !c_.skip_ssl->isChecked();
    if (c_.read_thinking) {
        PendingProvider thinking;
        c_.read_thinking(thinking);
        config.thinking = thinking.thinking.isEmpty() ? "auto" : ss(thinking.thinking);
        config.reasoning_effort = thinking.effort.isEmpty() ? "high" : ss(thinking.effort);
    }
    return config;
}

bool ProviderForm::start_connection_test() {
    if (testing_) {
        return false;
    }
    testing_ = true;
    const ProviderConfig config = provisional_config();
    const bool started = tests_->start([this, config](const std::atomic<bool>&) {
        std::pair<bool, std::string> result;
        try {
            result = pet::chat::OpenAICompatibleProvider().test_connection(config, 10.0);
        } catch (const std::exception& error) {
            result = {false, std::string("网络请求失败：") + error.what()};
        }
        // Runs only while the form lives: the worker dies with it.
        return std::function<void()>(
            [this, ok = result.first, message = QString::fromStdString(result.second)] {
                testing_ = false;
                emit test_done(ok, message);
            });
    });
    if (!started) {
        testing_ = false;
        emit test_done(false, QStringLiteral("网络请求失败：无法启动连接测试"));
    }
    return true;
}

}  // namespace pet::settings
