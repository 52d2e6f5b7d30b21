// The compact "AI 对话设置" dialog a pet opens from its chat windows'
// authorisation notice: the chat services in one plain form (the same
// provider form as the AI page, without thinking controls), notifications,
// the system prompt and the classic chat window's background with its
// crop. Nothing but a crop is written before "保存"; closing discards.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <QtGui/QPixmap>
#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace pet {
class ConfigView;
class CredentialStore;
}  // namespace pet

namespace pet::settings {

class ProviderForm;

inline constexpr char CHAT_DIALOG_TEST_THREAD[] = "pet-chat-connection-test";

class ChatSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    struct Options {
        // Where keys are kept; absent means the system's.
        std::shared_ptr<pet::CredentialStore> credentials;
        // How a background value loads; absent as the chat windows do.
        std::function<QPixmap(std::string_view value)> resolve_background;
    };

    explicit ChatSettingsDialog(std::shared_ptr<pet::ConfigView> config, QWidget* parent = nullptr,
                                Options options = {});
    ~ChatSettingsDialog() override;

    void save();
    // The background the controls name: empty, "builtin:<id>" or a path.
    QString background_value() const;
    bool connection_test_running() const;

    QComboBox* provider_list = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* delete_button = nullptr;
    QLineEdit* name_edit = nullptr;
    QLineEdit* url_edit = nullptr;
    QLineEdit* model_edit = nullptr;
    QCheckBox* vision_same_box = nullptr;
    QLineEdit* vision_model_edit = nullptr;
    QLineEdit* vision_url_edit = nullptr;
    QLineEdit* vision_key_edit = nullptr;
    QLineEdit* key_edit = nullptr;
    QLabel* key_hint = nullptr;
    QCheckBox* notify_box = nullptr;
    QPlainTextEdit* prompt_edit = nullptr;
    QComboBox* background_list = nullptr;
    QPushButton* crop_button = nullptr;
    QWidget* path_row = nullptr;
    QLineEdit* path_edit = nullptr;
    QPushButton* browse_button = nullptr;
    QSpinBox* timeout_spin = nullptr;
    QDoubleSpinBox* temperature_spin = nullptr;
    QSpinBox* max_tokens_spin = nullptr;
    QCheckBox* skip_ssl_box = nullptr;
    QLabel* result_label = nullptr;
    QPushButton* test_button = nullptr;
    QPushButton* save_button = nullptr;

  private:
    void build();
    void make_form();
    void select_stored_background();
    void update_key_hint();
    void update_vision_fields();
    void background_chosen();
    void browse();
    void crop();
    void start_test();
    void show_test_result(bool ok, const QString& message);
    void warn_unsaved();

    std::shared_ptr<pet::ConfigView> config_;
    Options options_;
    std::shared_ptr<pet::CredentialStore> store_;
    ProviderForm* form_ = nullptr;
    // Theme ids with their display names, in the list's order.
    std::vector<std::pair<QString, QString>> themes_;
    // The stored background, written back as it was until the user edits
    // the background controls (it may name a theme this list lacks).
    QString stored_background_;
    bool background_edited_ = false;
    bool filling_ = false;
};

}  // namespace pet::settings
