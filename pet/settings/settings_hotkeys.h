// The hotkey rows of the interaction domain: one chord recorder per action
// of the hotkey table, the chord turned into the binding text the hotkey
// service reads, and the save step that writes only the bindings the user
// changed. Recording happens from the key event itself: the toolkit's own
// key sequence editor drops the keypad flag and records up to four chords.
#pragma once

#include <QtCore/QString>
#include <QtGui/QKeySequence>
#include <QtWidgets/QKeySequenceEdit>

#include <optional>
#include <string_view>
#include <vector>

#include "pet/settings/setting_row.h"

namespace pet {
class ConfigView;
}

namespace pet::settings {

class FormStepView;

inline constexpr char HOTKEY_REJECTED_TIP[] =
    "需要至少一个修饰键（Ctrl/Alt/Shift/Win）+ 一个常见按键";

// The binding text of one toolkit chord (keypad flag included), or
// nothing when it has no modifier or its key is not one a binding names.
std::optional<QString> chord_text(QKeyCombination chord);
// The binding text of a sequence's first chord; empty when there is none
// or it cannot be a binding.
QString chord_to_text(const QKeySequence& sequence);
// The chord a binding text stands for; empty for a text that is none.
QKeySequence text_to_sequence(const QString& text);
// The toolkit key of a virtual-key code outside the keypad; nothing for a
// code no toolkit key maps to.
std::optional<Qt::Key> vk_to_qt_key(unsigned virtual_key);

// One action's recorder: a press with at least one modifier and a key a
// binding can name becomes the single chord shown; anything else is
// refused with a tooltip and leaves the action unbound.
class HotkeyRecorder : public QKeySequenceEdit {
    Q_OBJECT
  public:
    HotkeyRecorder(const QString& stored, QWidget* parent = nullptr);
    // The binding text recorded so far ("" for none).
    QString recorded() const { return recorded_; }
    void clear_binding();

  signals:
    void recorded_changed(const QString& text);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    void record(const QString& text);
    void set_sequence(const QKeySequence& sequence);
    void show_placeholder();

    QString recorded_;
};

// The desktop of this process grabs keys for the pet.
bool hotkeys_grabbed_here();

// The recorders, once per window (a second call finds them).
void create_hotkey_controls(QWidget& dialog, const pet::ConfigView& config);
// The rows of the actions, in table order; where the desktop grabs no keys
// they say so and their recorders are disabled.
std::vector<SettingRow*> build_hotkey_rows(QWidget& dialog, bool supported, QWidget* parent);
// Writes each action whose recorded binding normalises differently from
// the stored one; a stored spelling that means the same chord stays.
void save_hotkey_settings(const QWidget& dialog, FormStepView& form);

}  // namespace pet::settings
