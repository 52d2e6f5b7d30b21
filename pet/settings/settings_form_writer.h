// Writing the settings form back: one table of the keys the window writes,
// in the order it writes them, each with its guard and the rule that turns
// its controls into the stored value. A key of a catalogue row is named by
// its row, whose control and stored key give the rule; the key table gives
// every key's scope. A key is written only when
// what its controls say moved since the window opened, so a value another
// writer stored meanwhile (a switch flipped from the pet's menu) is not
// reverted by a control the user never touched. Page steps of other
// subsystems get a view that can only set; the one save comes at the end,
// so a step that fails leaves nothing half written.
#pragma once

#include <QtCore/QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"
#include "pet/chat/chat_settings.h"

namespace pet {
class ConfigView;
}

namespace pet::settings {

class ModernSettingsDialog;

// What a page step of another subsystem may do with the form's
// configuration: read and set, never save.
class FormStepView {
  public:
    explicit FormStepView(pet::ConfigView& config) : config_(config) {}
    pet::json::Json get(const std::string& key,
                        const pet::json::Json& default_value = nullptr) const;
    void set(const std::string& key, pet::json::Json value);
    pet::chat::ChatSettings chat_settings() const;
    // The whole `chat` group; keys stay in memory, the file never gets one.
    void set_chat_settings(const pet::chat::ChatSettings& settings);
    // Runs once the configuration these steps set has been written, never
    // when the write failed: what may go only when the file no longer
    // needs it.
    void after_saved(std::function<void()> action);
    const std::vector<std::function<void()>>& saved_actions() const { return saved_actions_; }

  private:
    pet::ConfigView& config_;
    std::vector<std::function<void()>> saved_actions_;
};

using FormPageStep = std::function<void(FormStepView&)>;

// The names under which pages register their steps on the window.
inline constexpr const char* STEP_VOICE_CHIME = "voice_chime";
inline constexpr const char* STEP_FESTIVAL = "festival";
inline constexpr const char* STEP_AI = "ai";
inline constexpr const char* STEP_FILE_INTERPRET = "file_interpret";
inline constexpr const char* STEP_NETWORK = "network";
inline constexpr const char* STEP_MUSIC_SOURCE = "music_source";
inline constexpr const char* STEP_MUSIC_PLAYER = "music_player";
inline constexpr const char* STEP_QUIET = "quiet";
inline constexpr const char* STEP_WEATHER = "weather";
inline constexpr const char* STEP_DIVINATION = "divination";
inline constexpr const char* STEP_HOTKEYS = "hotkeys";
inline constexpr const char* STEP_FEATURES = "features";

enum class FormScope { Pet, Global, PetLocal };

// One entry of the write order: a key with the rule for its value, or a
// page step.
struct FormRow {
    std::string key;
    FormScope scope = FormScope::Global;
    // The feature the row needs; empty for none.
    std::string feature;
    // The form's value; nothing when the row's controls are absent.
    std::function<std::optional<pet::json::Json>(const ModernSettingsDialog&)> value;
    // How a changed value meets the stored one (after the reload): absent
    // means the value is stored as it is. Records replace only the fields
    // that changed.
    std::function<pet::json::Json(const pet::json::Json& value, const pet::json::Json& baseline,
                                  const pet::json::Json& stored)>
        merge;
    // A page step's name instead of a key.
    std::string step;
};

const std::vector<FormRow>& form_write_order();

// The values of the rows when the window opened.
class FormBaseline {
  public:
    void capture(const ModernSettingsDialog& dialog);
    // The value at opening; nothing when the row had none.
    std::optional<pet::json::Json> at_open(const std::string& key) const;

  private:
    std::map<std::string, pet::json::Json> values_;
};

struct FormWrite {
    bool saved = false;
    // The keys handed to the configuration, in order.
    std::vector<std::string> written;
};

// Sets the rows that changed since `baseline`, runs the registered page
// steps, then saves once. Exceptions of any step reach the caller; what was
// set before stays unsaved in the view.
FormWrite write_form(ModernSettingsDialog& dialog, const FormBaseline& baseline);

// --- derived values --------------------------------------------------------

// How the menu layout is stored: null while its nodes are the default
// layout's, else the document.
pet::json::Json stored_menu_layout(const pet::json::Json& document);
// The smaller and the larger of the two interval boxes.
std::pair<double, double> ordered_interval(double a, double b);
// Lines stripped, blank ones dropped, each cut to 120 characters; the
// factory lines when none remain.
pet::json::Json self_talk_texts_from(const QString& text);
// "auto" for empty, and for "desktop" where the desktop app cannot start.
std::string harness_target_from(const QString& data, bool desktop_available);
// The stored form of the phrases: two-level when agent layers have text or
// the stored value already was two-level, else the flat global map.
pet::json::Json dialogue_phrases_from(const pet::json::Json& global, const pet::json::Json& agents,
                                      const pet::json::Json& stored);

}  // namespace pet::settings
