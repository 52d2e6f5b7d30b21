// The chat services' form as the AI page and the chat settings dialog both
// show it: the provider list, one provider's fields, the edits of every
// provider seen waiting in pending records, adding and deleting, the
// merge with what another writer stored meanwhile, keys going to the
// credential store, and the connection test on a thread of its own. The
// surfaces own the widgets; this object only reads and fills them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "pet/chat/chat_settings.h"

class QAbstractButton;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace pet {
class CredentialStore;
class GuiDeliveredWorker;
}  // namespace pet

namespace pet::settings {

// The form values of one provider that the user has seen or added.
struct PendingProvider {
    QString name;
    QString base_url;
    QString model;
    QString key;
    double timeout = 60.0;
    double temperature = 0.7;
    long long max_tokens = 2048;
    QString vision_model;
    bool vision_same = true;
    QString vision_base_url;
    QString vision_key;
    bool verify_ssl = true;
    QString thinking;
    QString effort;
};

struct ProviderFormControls {
    // The provider list, whatever widget shows it; its data is the id.
    std::function<void()> clear_list;
    std::function<void(const QString& label, const QString& id)> add_to_list;
    std::function<void(const QString& id)> select_in_list;
    std::function<QString()> listed_id;
    QPushButton* delete_button = nullptr;
    QLineEdit* name = nullptr;
    QLineEdit* url = nullptr;
    QLineEdit* model = nullptr;
    QLineEdit* key = nullptr;
    QAbstractButton* vision_same = nullptr;
    QLineEdit* vision_model = nullptr;
    QLineEdit* vision_url = nullptr;
    QLineEdit* vision_key = nullptr;
    QSpinBox* timeout = nullptr;
    QDoubleSpinBox* temperature = nullptr;
    QSpinBox* max_tokens = nullptr;
    QAbstractButton* skip_ssl = nullptr;
    // Thinking and effort on a surface that shows them. Without them a
    // copy starts at the defaults and a save leaves each provider's own.
    std::function<void(PendingProvider&)> read_thinking;
    std::function<void(const PendingProvider&)> show_thinking;
};

struct ProviderFormOptions {
    std::string test_thread;
    // A stored maximum the spin box cannot show is saved unchanged until
    // the user edits that box.
    bool keep_unshown_max_tokens = false;
};

class ProviderForm : public QObject {
    Q_OBJECT
  public:
    // `owner` parents the warning boxes and this object.
    ProviderForm(pet::chat::ChatSettings working, std::shared_ptr<pet::CredentialStore> store,
                 ProviderFormControls controls, QWidget* owner, ProviderFormOptions options);
    ~ProviderForm() override;

    // Lists the providers and shows the active one; call it once, after
    // the surface has built its controls.
    void start();
    // The surface's selection changed.
    void provider_chosen();
    void add_provider();
    void delete_provider();

    // The save's merge: `fresh` (the settings as stored now) without the
    // providers deleted here, with those added here, the listed provider
    // active, and every pending record applied (keys into the store).
    pet::chat::ChatSettings merged(pet::chat::ChatSettings fresh);
    // The keyring entries of providers deleted here that `kept` no longer
    // uses; they may go once the file no longer names those providers.
    std::vector<std::string> keys_of_deleted(const pet::chat::ChatSettings& kept) const;
    // What the save wrote becomes the form's base.
    void commit(pet::chat::ChatSettings saved);

    // Whether the provider shown has a stored key (in memory or in the
    // store), whatever is typed.
    bool stored_key_present() const;
    // The provider as the form shows it, for the connection test; stored
    // nowhere.
    pet::chat::ProviderConfig provisional_config() const;
    // False while a test runs.
    bool start_connection_test();
    bool testing() const { return testing_; }

    const pet::chat::ChatSettings& working() const { return working_; }
    const std::set<std::string>& deleted_ids() const { return deleted_; }
    pet::CredentialStore& store() const { return *store_; }

  signals:
    // A provider's values are now in the form.
    void provider_loaded();
    void test_done(bool ok, const QString& message);

  private:
    void fill_list(const QString& current);
    PendingProvider captured_form(const std::string& id) const;
    void capture_form();
    void load_provider(const std::string& id);
    std::string new_provider_id() const;
    void update_delete_button();
    void apply_pending(pet::chat::ProviderConfig& provider, const PendingProvider& record);
    void warn_store_unavailable();

    pet::chat::ChatSettings working_;
    std::shared_ptr<pet::CredentialStore> store_;
    ProviderFormControls c_;
    QWidget* owner_;
    ProviderFormOptions options_;
    std::map<std::string, PendingProvider> pending_;
    // Each deleted provider's own key references, by id.
    std::map<std::string, std::vector<std::string>> deleted_refs_;
    std::set<std::string> deleted_;
    bool loading_ = false;
    bool showing_ = false;
    bool testing_ = false;
    // The shown provider's maximum before any edit, and whether the box
    // has been edited since.
    long long shown_max_tokens_ = 0;
    bool max_tokens_edited_ = false;
    std::unique_ptr<pet::GuiDeliveredWorker> tests_;
};

// A provider list entry: its name (its id when unnamed) and the model when
// there is one.
QString provider_label(const pet::chat::ProviderConfig& provider);

}  // namespace pet::settings
