#include "pet/settings/settings_hotkeys.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <array>
#include <utility>

#include "pet/base/hotkey_text.h"
#include "pet/config/config_view.h"
#include "pet/platform/native_window_api.h"
#include "pet/settings/settings_form_writer.h"

namespace pet::settings {

namespace {

using pet::hotkeys::HOTKEY_ACTIONS;

// Toolkit keys outside letters, digits and function keys, by the
// virtual-key code a binding names; the first key of a code is the one
// shown for it.
constexpr std::array<std::pair<Qt::Key, unsigned>, 21> QT_KEYS = {{
    {Qt::Key_Space, 32},    {Qt::Key_Tab, 9},       {Qt::Key_Return, 13},
    {Qt::Key_Enter, 13},    {Qt::Key_Escape, 27},   {Qt::Key_Backspace, 8},
    {Qt::Key_Insert, 45},   {Qt::Key_Delete, 46},   {Qt::Key_Home, 36},
    {Qt::Key_End, 35},      {Qt::Key_PageUp, 33},   {Qt::Key_PageDown, 34},
    {Qt::Key_Left, 37},     {Qt::Key_Up, 38},       {Qt::Key_Right, 39},
    {Qt::Key_Down, 40},     {Qt::Key_Print, 44},    {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20}, {Qt::Key_NumLock, 144}, {Qt::Key_ScrollLock, 145},
}};

// The keypad's operator keys; multiply comes as either toolkit key.
constexpr std::array<std::pair<Qt::Key, unsigned>, 6> VK_NUMPAD_OPS = {{
    {Qt::Key_multiply, 106},
    {Qt::Key_Asterisk, 106},
    {Qt::Key_Plus, 107},
    {Qt::Key_Minus, 109},
    {Qt::Key_Period, 110},
    {Qt::Key_Slash, 111},
}};

constexpr unsigned VK_NUMPAD0 = 96;
constexpr unsigned VK_NUMPAD9 = 105;
constexpr unsigned VK_F1 = 112;
constexpr unsigned VK_F24 = 135;

unsigned modifier_bits(Qt::KeyboardModifiers modifiers) {
    unsigned bits = 0;
    if (modifiers & Qt::ControlModifier) {
        bits |= pet::hotkeys::MOD_CONTROL;
    }
    if (modifiers & Qt::AltModifier) {
        bits |= pet::hotkeys::MOD_ALT;
    }
    if (modifiers & Qt::ShiftModifier) {
        bits |= pet::hotkeys::MOD_SHIFT;
    }
    if (modifiers & Qt::MetaModifier) {
        bits |= pet::hotkeys::MOD_WIN;
    }
    return bits;
}

std::optional<unsigned> virtual_key(Qt::Key key, bool keypad) {
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            return VK_NUMPAD0 + unsigned(key - Qt::Key_0);
        }
        for (const auto& [qt_key, code] : VK_NUMPAD_OPS) {
            if (qt_key == key) {
                return code;
            }
        }
    }
    for (const auto& [qt_key, code] : QT_KEYS) {
        if (qt_key == key) {
            return code;
        }
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return unsigned(key);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        return VK_F1 + unsigned(key - Qt::Key_F1);
    }
    return std::nullopt;
}

bool is_modifier_key(int key) {
    switch (key) {
        case Qt::Key_Control:
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_unknown:
            return true;
        default:
            return false;
    }
}

QString row_key(const pet::hotkeys::HotkeyAction& action) {
    return QString::fromUtf8(action.config_key.data(), int(action.config_key.size()));
}

QString edit_name(const pet::hotkeys::HotkeyAction& action) {
    return QStringLiteral("hotkeyEdit_") +
           QString::fromUtf8(action.id.data(), int(action.id.size()));
}

const QString SUPPORTED_SUFFIX =
    QStringLiteral(" 若这个组合键已被其他程序占用，它不会生效（日志里会记一条）。");
const QString UNSUPPORTED_SUFFIX =
    QStringLiteral("（当前系统不支持系统级快捷键：这里可以保存，但不会生效。）");

QString hint_of(std::string_view id) {
    if (id == "open_chat") {
        return QStringLiteral("在任意程序前台时按这个组合键，直接打开 AI 对话窗口。");
    }
    if (id == "look_screen") {
        return QStringLiteral("按一下就让它看一眼当前屏幕并说说看到了什么。");
    }
    return QStringLiteral("按一下进入截图提问（框选区域后发给模型）。");
}

}  // namespace

std::optional<QString> chord_text(QKeyCombination chord) {
    const unsigned bits = modifier_bits(chord.keyboardModifiers());
    if (bits == 0) {
        return std::nullopt;
    }
    const auto code =
        virtual_key(chord.key(), chord.keyboardModifiers().testFlag(Qt::KeypadModifier));
    if (!code) {
        return std::nullopt;
    }
    return pet::hotkeys::canonical(bits, *code);
}

QString chord_to_text(const QKeySequence& sequence) {
    if (sequence.isEmpty()) {
        return {};
    }
    return chord_text(sequence[0]).value_or(QString());
}

std::optional<Qt::Key> vk_to_qt_key(unsigned code) {
    for (const auto& [qt_key, vk] : QT_KEYS) {
        if (vk == code) {
            return qt_key;
        }
    }
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) {
        return Qt::Key(code);
    }
    if (code >= VK_F1 && code <= VK_F24) {
        return Qt::Key(Qt::Key_F1 + int(code - VK_F1));
    }
    return std::nullopt;
}

QKeySequence text_to_sequence(const QString& text) {
    const auto parsed = pet::hotkeys::parse(text);
    if (!parsed) {
        return {};
    }
    Qt::KeyboardModifiers modifiers;
    if (parsed->modifiers & pet::hotkeys::MOD_CONTROL) {
        modifiers |= Qt::ControlModifier;
    }
    if (parsed->modifiers & pet::hotkeys::MOD_ALT) {
        modifiers |= Qt::AltModifier;
    }
    if (parsed->modifiers & pet::hotkeys::MOD_SHIFT) {
        modifiers |= Qt::ShiftModifier;
    }
    if (parsed->modifiers & pet::hotkeys::MOD_WIN) {
        modifiers |= Qt::MetaModifier;
    }
    const unsigned code = parsed->virtual_key;
    std::optional<Qt::Key> key;
    if (code >= VK_NUMPAD0 && code <= VK_NUMPAD9) {
        key = Qt::Key(Qt::Key_0 + int(code - VK_NUMPAD0));
    } else {
        for (const auto& [qt_key, vk] : VK_NUMPAD_OPS) {
            if (vk == code) {
                key = qt_key;
                break;
            }
        }
    }
    if (key) {
        modifiers |= Qt::KeypadModifier;
    } else {
        key = vk_to_qt_key(code);
    }
    if (!key) {
        return {};
    }
    return QKeySequence(QKeyCombination(modifiers, *key));
}

HotkeyRecorder::HotkeyRecorder(const QString& stored, QWidget* parent)
    : QKeySequenceEdit(parent), recorded_(pet::hotkeys::normalize(stored)) {
    setClearButtonEnabled(true);
    set_sequence(text_to_sequence(recorded_));
    // The clear button empties the editor without a key press.
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence& seq) {
        show_placeholder();
        if (seq.isEmpty() && !recorded_.isEmpty()) {
            setToolTip({});
            record({});
        }
    });
}

void HotkeyRecorder::set_sequence(const QKeySequence& sequence) {
    setKeySequence(sequence);
    show_placeholder();
}

void HotkeyRecorder::show_placeholder() {
    // The toolkit puts its own English placeholder back on every change.
    if (auto* line = findChild<QLineEdit*>()) {
        line->setPlaceholderText(pet::hotkeys::display(QString()));
    }
}

void HotkeyRecorder::clear_binding() {
    set_sequence({});
    setToolTip({});
    record({});
}

void HotkeyRecorder::record(const QString& text) {
    if (recorded_ == text) {
        return;
    }
    recorded_ = text;
    emit recorded_changed(text);
}

void HotkeyRecorder::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (is_modifier_key(event->key())) {
        return;
    }
    const QKeyCombination chord(event->modifiers(), Qt::Key(event->key()));
    const std::optional<QString> text = chord_text(chord);
    if (!text) {
        set_sequence({});
        setToolTip(QString::fromUtf8(HOTKEY_REJECTED_TIP));
        record({});
        return;
    }
    setToolTip({});
    set_sequence(QKeySequence(chord));
    record(*text);
}

void HotkeyRecorder::keyReleaseEvent(QKeyEvent* event) {
    // The chord is complete at its press; the editor's own release handling
    // would wait for more chords.
    event->accept();
}

bool hotkeys_grabbed_here() {
    return pet::platform::desktop_native_window_api() != nullptr;
}

void create_hotkey_controls(QWidget& dialog, const pet::ConfigView& config) {
    for (const auto& action : HOTKEY_ACTIONS) {
        if (dialog.findChild<HotkeyRecorder*>(edit_name(action))) {
            continue;
        }
        const pet::json::Json stored = config.get(std::string(action.config_key), "");
        auto* edit = new HotkeyRecorder(pet::hotkeys::normalize(stored), &dialog);
        edit->setObjectName(edit_name(action));
        edit->hide();
    }
}

std::vector<SettingRow*> build_hotkey_rows(QWidget& dialog, bool supported, QWidget* parent) {
    std::vector<SettingRow*> rows;
    for (const auto& action : HOTKEY_ACTIONS) {
        auto* edit = dialog.findChild<HotkeyRecorder*>(edit_name(action));
        if (!edit) {
            continue;
        }
        auto* control = new QWidget(parent);
        auto* line = new QHBoxLayout(control);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        edit->setParent(control);
        edit->show();
        line->addWidget(edit, 1);
        auto* clear = new QPushButton(QStringLiteral("清除"), control);
        clear->setObjectName(QStringLiteral("hotkeyClear_") +
                             QString::fromUtf8(action.id.data(), int(action.id.size())));
        clear->setToolTip(QStringLiteral("取消这个动作的快捷键（不绑也能从右键菜单触发）"));
        QObject::connect(clear, &QPushButton::clicked, edit, &HotkeyRecorder::clear_binding);
        line->addWidget(clear);
        edit->setEnabled(supported);
        const QString label = QString::fromUtf8(action.label.data(), int(action.label.size()));
        auto* row =
            new SettingRow(row_key(action), label,
                           hint_of(action.id) + (supported ? SUPPORTED_SUFFIX : UNSUPPORTED_SUFFIX),
                           control, parent);
        row->setProperty("settingScope", QStringLiteral("all"));
        row->set_scope_note(QStringLiteral("影响所有桌宠"));
        rows.push_back(row);
    }
    return rows;
}

void save_hotkey_settings(const QWidget& dialog, FormStepView& form) {
    for (const auto& action : HOTKEY_ACTIONS) {
        auto* edit = dialog.findChild<HotkeyRecorder*>(edit_name(action));
        if (!edit) {
            continue;
        }
        const std::string key(action.config_key);
        const QString recorded = pet::hotkeys::normalize(edit->recorded());
        if (recorded != pet::hotkeys::normalize(form.get(key, ""))) {
            form.set(key, recorded.toStdString());
        }
    }
}

}  // namespace pet::settings
