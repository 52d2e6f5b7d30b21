// The features page (domain 功能): one switch per optional feature module,
// staged in memory until the window's save. The running process keeps the
// set it froze at start, so every choice here takes effect at the next
// start of the pet, and the page says so.
#pragma once

#include <QtWidgets/QWidget>

#include <map>
#include <string>
#include <vector>

namespace pet {
class ConfigView;
}

class QPushButton;

namespace pet::settings {

class FeatureCard;
class FormStepView;
class ModernSettingsDialog;

// The modules the recommended preset turns on.
const std::vector<std::string>& recommended_feature_suite();

class FeaturesPage : public QWidget {
    Q_OBJECT
  public:
    explicit FeaturesPage(const pet::ConfigView& config, QWidget* parent = nullptr);

    // The modules to run at the next start, in the order they were chosen.
    std::vector<std::string> pending() const { return pending_; }
    FeatureCard* card(const std::string& id) const;
    // Replaces the choice with the catalogue ids of `ids` (a preset).
    void set_pending(const std::vector<std::string>& ids);
    // Puts the choice into `feature_activation` when the user changed it;
    // the window's one save writes it to disk.
    void write_to_config(FormStepView& config) const;

    QPushButton* recommended_button = nullptr;
    QPushButton* enable_all_button = nullptr;
    QPushButton* disable_all_button = nullptr;

  private:
    void on_toggled(const std::string& id, bool on);
    void refresh_dependency_hints();

    std::vector<std::string> pending_;
    std::vector<std::string> shown_at_open_;
    std::map<std::string, FeatureCard*> cards_;
};

// Builds the page for the window and registers its save step there.
FeaturesPage* build_content(ModernSettingsDialog& dialog, QWidget* parent);

}  // namespace pet::settings
