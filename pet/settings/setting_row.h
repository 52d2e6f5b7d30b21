// One setting: a title, a grey hint and one control, laid out inline (the
// control on the right) until the row is too narrow, or stacked for good.
// The row's key is its identity for the rest of the settings window: its
// object name is `settingRow_` + key, and rows are moved, never rebuilt.
#pragma once

#include <functional>
#include <map>
#include <optional>

#include <QtWidgets/QFrame>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace pet::settings {

inline constexpr char SETTING_ROW_PREFIX[] = "settingRow_";

struct InlineRowWidths {
    int title_hint = 0;
    int control_minimum = 0;
    int control_hint = 0;
    // The control's own preferred inline width, when it has one.
    std::optional<int> control_inline;
};

// 32 (both margins) + the title clamped to 180..320 + 18 (the spacing) +
// the control's width.
int inline_row_required_width(const InlineRowWidths& widths);

}  // namespace pet::settings

// Outside the namespace on purpose: style sheets select a search hit by the
// type selector `SettingRow`, and Qt matches type selectors against the
// class name with its namespace spelled out.
class SettingRow : public QFrame {
    Q_OBJECT
  public:
    SettingRow(const QString& key, const QString& title, const QString& hint, QWidget* control,
               QWidget* parent = nullptr, bool stacked = false);

    QString key() const { return key_; }
    void set_scope_note(const QString& note);
    // A null text means the current value is the default.
    void set_default_state(const std::optional<QString>& default_text, bool can_reset);
    // Whether every visibility dependency holds (a row without any counts).
    bool wanted_on_screen() const;

    QLabel* label;
    QLabel* hint_label;
    QWidget* control;
    QLabel* modified_mark;
    QLabel* scope_note;
    QLabel* scope_separator;
    QPushButton* default_reset_button;
    // Named truth flags written by the dependency rules: the row is wanted
    // on screen only while all of them are true.
    std::map<QString, bool> visibility_dependencies;
    // Unfolds a folding panel that holds this row; called first on reveal.
    std::function<void()> reveal_fold;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void update_arrangement();

    QString key_;
    QBoxLayout* box_ = nullptr;
};

namespace pet::settings {
using ::SettingRow;
}  // namespace pet::settings
