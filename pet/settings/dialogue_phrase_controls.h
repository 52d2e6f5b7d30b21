// The dialogue phrase controls of the settings window: the expression
// style, the scope (global or one agent), one phrase editor per event with
// a layer per scope kept in memory until the form is written, and the
// persona template copied to and pasted from the clipboard.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace pet::settings {

class ModernSelect;
class ModernSettingsDialog;

// "{name}（meaning）" for each parameter of the event joined with "、", and
// the note on the conditional ones; empty for an event without any.
QString dialogue_params_hint(std::string_view key);
// The event's row label; the key itself when it has none.
QString dialogue_label(std::string_view key);

class DialoguePhraseControls : public QObject {
    Q_OBJECT
  public:
    DialoguePhraseControls(ModernSettingsDialog* dialog, QWidget* parent);

    // Copies the editors into a layer: `scope`, else the current one.
    void flush_scope(const std::optional<QString>& scope = std::nullopt);
    void on_scope_changed();
    // Event key → trimmed non-blank lines, only events with text.
    pet::json::Json scope_values(const QString& scope) const;
    pet::json::Json phrase_values() const { return scope_values(QString()); }
    pet::json::Json current_template() const;
    // Both report through the dialog presenter; true on success.
    bool export_template();
    bool import_template_json();
    // An agent scope hides the events that are never routed per agent.
    void apply_scope_rows();

    // The rows, in their sections.
    QWidget* sections;
    ModernSelect* mode_select;
    ModernSelect* scope_select;
    std::map<std::string, QPlainTextEdit*> phrase_edits;
    QPlainTextEdit* import_edit;
    QPushButton* export_button;
    QPushButton* import_button;
    QString scope;
    std::map<QString, std::map<std::string, QString>> scope_buffer;

  private:
    void load_layer(const QString& layer);
    ModernSettingsDialog* dialog_;
};

}  // namespace pet::settings
