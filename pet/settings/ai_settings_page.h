// The AI domain of the settings window: the chat services with their keys,
// the connection test, thinking, web search, vision, the generation
// parameters, roleplay, notifications, read-aloud, the chat memory and the
// chat window's look. The page is never shown itself: the window takes its
// rows by key into the domain "AI 与对话" and calls `save` when it writes.
// Nothing reaches the configuration before that; edits of each provider
// wait in a pending record, so switching between providers loses nothing.
// Keys go to the credential store, never to the configuration file.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "pet/chat/chat_settings.h"
#include "pet/settings/chat_appearance_rows.h"
#include "pet/settings/provider_form.h"
#include "pet/settings/setting_row.h"

class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace pet {
class ConfigView;
class CredentialStore;
}  // namespace pet

namespace pet::settings {

class FormStepView;
class ModernSelect;
class ToggleSwitch;

inline constexpr char CONNECTION_TEST_THREAD[] = "pet-modern-settings-connection-test";
inline constexpr char RESULT_OK_COLOUR[] = "#16843b";
inline constexpr char RESULT_FAILED_COLOUR[] = "#c9362b";

struct AiPageOptions {
    // Where keys are kept; absent means the system's.
    std::shared_ptr<pet::CredentialStore> credentials;
    // Which feature modules run; absent asks this process's activation.
    std::function<bool(std::string_view feature)> feature_active;
    // How the appearance rows load a background; absent as the chat
    // windows do.
    ChatAppearanceRows::PixmapResolver resolve_background;
};

class AiSettingsPage : public QWidget {
    Q_OBJECT
  public:
    explicit AiSettingsPage(pet::ConfigView& config, QWidget* parent = nullptr,
                            AiPageOptions options = {});
    ~AiSettingsPage() override;

    // The seven rows of the chat window's look; call it once.
    std::vector<SettingRow*> appearance_rows();
    // The provider as the form shows it, for the connection test; stored
    // nowhere.
    pet::chat::ProviderConfig provisional_config();
    // Writes every value of the page into the form's configuration.
    void save(FormStepView& view);
    void start_connection_test();

    // The page's row of that key, wherever the window has moved it.
    SettingRow* row(const QString& key) const;
    const pet::chat::ChatSettings& working_settings() const { return form_->working(); }
    const std::set<std::string>& deleted_ids() const { return form_->deleted_ids(); }
    const QString& roleplay_scene() const { return scene_; }
    const QString& roleplay_cast() const { return cast_; }
    bool connection_test_running() const { return form_->testing(); }

    ModernSelect* provider_select = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* delete_button = nullptr;
    QLineEdit* name_edit = nullptr;
    QLineEdit* url_edit = nullptr;
    QLineEdit* model_edit = nullptr;
    QLineEdit* key_edit = nullptr;
    QPlainTextEdit* prompt_edit = nullptr;
    QPushButton* test_button = nullptr;
    ToggleSwitch* roleplay_switch = nullptr;
    QPushButton* scene_button = nullptr;
    ModernSelect* thinking_select = nullptr;
    ModernSelect* effort_select = nullptr;
    ToggleSwitch* web_switch = nullptr;
    ModernSelect* engine_select = nullptr;
    QLineEdit* web_key_edit = nullptr;
    QSpinBox* web_results_spin = nullptr;
    ToggleSwitch* web_fetch_switch = nullptr;
    ToggleSwitch* notify_switch = nullptr;
    ToggleSwitch* voice_switch = nullptr;
    ToggleSwitch* vision_same_switch = nullptr;
    QLineEdit* vision_model_edit = nullptr;
    QLineEdit* vision_url_edit = nullptr;
    QLineEdit* vision_key_edit = nullptr;
    QSpinBox* timeout_spin = nullptr;
    QDoubleSpinBox* temperature_spin = nullptr;
    QSpinBox* max_tokens_spin = nullptr;
    ToggleSwitch* skip_ssl_switch = nullptr;
    ToggleSwitch* memory_switch = nullptr;
    ToggleSwitch* memory_extract_switch = nullptr;
    QSpinBox* memory_interval_spin = nullptr;
    QPushButton* memory_button = nullptr;
    ChatAppearanceRows* appearance = nullptr;

  signals:
    void test_done(bool ok, const QString& message);

  private:
    void build_rows(const pet::chat::ChatSettings& stored);
    void make_form(const pet::chat::ChatSettings& stored);
    void wire();
    void update_thinking_and_web_rows();
    void update_vision_rows();
    void update_skip_ssl_warning();
    void edit_scene_card();
    void open_memory_manager();
    void show_test_result(bool ok, const QString& message);
    void apply_web_search(pet::chat::ChatSettings& settings);
    void warn_store_unavailable(const QString& text);
    void set_row_shown(const char* key, bool shown);
    bool feature(std::string_view id) const;

    pet::ConfigView& config_;
    AiPageOptions options_;
    std::shared_ptr<pet::CredentialStore> store_;
    ProviderForm* form_ = nullptr;
    bool notify_touched_ = false;
    QString scene_;
    QString cast_;
    std::map<QString, SettingRow*> rows_;
};

}  // namespace pet::settings
