// The rows of the settings window's provisional pages, as one table each:
// key, texts, control kind, the configuration key the value is stored
// under, the choices, and on which platforms and runs a row exists. The
// default, the range of a number and the scope come from the key's row in
// the configuration key table, never from here. The window builds its
// controls from these tables, and the tables are what the tests hold
// against the documented catalogue.
#pragma once

#include <QtCore/QString>

#include <optional>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::settings {

enum class RowControl {
    Toggle,
    Select,
    IntSpin,
    DoubleSpin,
    LineEdit,
    Color,
    FilePath,
    DirPath,
    Button
};

// Where a row exists; every other row exists everywhere.
enum class RowPresence { Always, WindowsOnly, MacOnly, WithAi, WithChatModule, Feature };

struct RowChoice {
    QString text;
    pet::json::Json value;
};

struct RowSpec {
    QString key{};
    QString label{};
    QString hint{};
    RowControl control = RowControl::Toggle;
    // The attribute name of the control (its object name on the window).
    QString attribute{};
    // The stored key, inside `record` when that is set: a key of the key
    // table, or a field of the record that key holds.
    std::string stored_key{};
    std::string record{};
    // False when the control shows a state kept outside the configuration.
    bool reads_stored = true;
    // From the key table (the record's field default for a record).
    pet::json::Json default_value{};
    // From the key table for a number with a range there, else the row's own.
    double minimum = 0.0;
    double maximum = 0.0;
    bool own_range = false;
    double step = 1.0;
    int decimals = 0;
    QString suffix{};
    // Stored fractions shown as whole percentages.
    bool percent_of_fraction = false;
    std::vector<RowChoice> choices{};
    // Select width, or the line edit's minimum width.
    int width = 0;
    bool stacked = false;
    QString placeholder{};
    int max_length = 0;
    RowPresence presence = RowPresence::Always;
    std::string feature{};
    // "pet" or "all", from the key table.
    const char* scope = "all";
};

// What decides which rows this run builds.
struct RowContext {
    bool windows = false;
    bool mac = false;
    bool include_ai = false;
    bool chat_module = false;
    std::vector<std::string> active_features;
};

// The run's platform: Linux builds no Windows-only and no macOS-only row.
RowContext linux_row_context(bool include_ai, bool chat_module,
                             std::vector<std::string> active_features);

bool row_present(const RowSpec& spec, const RowContext& context);

// The pet sizes of pet_scale.h, each named by its label ("461 px").
std::vector<RowChoice> size_choices();

// Choices of a select, plus the stored value as an extra choice when it is
// none of them: opening and closing the window must never change a value
// the user did not touch. Numbers within 0.001 of a choice count as it;
// `numeric_text` formats an extra numeric choice.
std::vector<RowChoice> choices_with_stored(std::vector<RowChoice> choices,
                                           const pet::json::Json& stored,
                                           QString (*numeric_text)(double) = nullptr);

// The power-saving row's hint, which tells what the switch does in the
// running topology.
QString idle_low_fps_hint(bool overlay_topology);

// The provisional pages' rows, in construction order.
const std::vector<RowSpec>& launch_rows();
const std::vector<RowSpec>& island_rows();
const std::vector<RowSpec>& behaviour_rows();
const std::vector<RowSpec>& agent_sound_rows();
const std::vector<RowSpec>& todo_rows();
const std::vector<RowSpec>& appearance_rows();
const std::vector<RowSpec>& egg_rows();
// The interaction domain's click and self-talk rows; the domain builds
// them itself (the picker, the editors and the buttons are its own).
const std::vector<RowSpec>& interaction_rows();

// Every table above, for lookups by key.
const RowSpec* find_row_spec(const QString& key);

}  // namespace pet::settings
