#include "pet/base/hotkey_text.h"

#include <array>
#include <string_view>

#include <QtCore/QStringList>

#include "pet/base/text_chars.h"

namespace pet::hotkeys {

namespace {

struct Modifier {
    std::string_view word;
    unsigned bit;
};

constexpr std::array<Modifier, 7> MODIFIER_WORDS = {{
    {"ctrl", MOD_CONTROL},
    {"control", MOD_CONTROL},
    {"alt", MOD_ALT},
    {"shift", MOD_SHIFT},
    {"win", MOD_WIN},
    {"meta", MOD_WIN},
    {"super", MOD_WIN},
}};

// Canonical order of the modifier labels.
struct ModifierLabel {
    unsigned bit;
    const char* label;
};
constexpr std::array<ModifierLabel, 4> MODIFIER_LABELS = {{
    {MOD_CONTROL, "Ctrl"},
    {MOD_ALT, "Alt"},
    {MOD_SHIFT, "Shift"},
    {MOD_WIN, "Win"},
}};

struct NamedKey {
    std::string_view word;
    unsigned code;
};

// Spellings of the named keys ("num+" never reaches this table: parse
// rewrites it to "numplus" before splitting at "+").
constexpr std::array<NamedKey, 31> NAMED_KEYS = {{
    {"space", 32},       {"tab", 9},       {"enter", 13},    {"return", 13},   {"esc", 27},
    {"escape", 27},      {"backspace", 8}, {"insert", 45},   {"delete", 46},   {"del", 46},
    {"home", 36},        {"end", 35},      {"pageup", 33},   {"pgup", 33},     {"pagedown", 34},
    {"pgdn", 34},        {"left", 37},     {"up", 38},       {"right", 39},    {"down", 40},
    {"printscreen", 44}, {"prtsc", 44},    {"pause", 19},    {"capslock", 20}, {"numlock", 144},
    {"scrolllock", 145}, {"num*", 106},    {"numplus", 107}, {"num-", 109},    {"num.", 110},
    {"num/", 111},
}};

struct KeyName {
    unsigned code;
    const char* name;
};
constexpr std::array<KeyName, 25> CANONICAL_NAMES = {{
    {32, "Space"},       {9, "Tab"},       {13, "Enter"},    {27, "Esc"},      {8, "Backspace"},
    {45, "Insert"},      {46, "Delete"},   {36, "Home"},     {35, "End"},      {33, "PageUp"},
    {34, "PageDown"},    {37, "Left"},     {38, "Up"},       {39, "Right"},    {40, "Down"},
    {44, "PrintScreen"}, {19, "Pause"},    {20, "CapsLock"}, {144, "NumLock"}, {145, "ScrollLock"},
    {106, "num*"},       {107, "numplus"}, {109, "num-"},    {110, "num."},    {111, "num/"},
}};

constexpr unsigned VK_NUMPAD0 = 96;
constexpr unsigned VK_F1 = 112;
constexpr unsigned VK_F24 = 135;

bool is_ascii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() > 0x7F) {
            return false;
        }
    }
    return true;
}

std::optional<unsigned> modifier_bit(const std::string& word) {
    for (const Modifier& modifier : MODIFIER_WORDS) {
        if (modifier.word == word) {
            return modifier.bit;
        }
    }
    return std::nullopt;
}

// Virtual-key code of a key word (already lower-case ASCII).
std::optional<unsigned> key_code(const std::string& word) {
    if (word.size() == 1) {
        const char c = word[0];
        if (c >= 'a' && c <= 'z') {
            return static_cast<unsigned>(c - 'a' + 'A');
        }
        if (c >= '0' && c <= '9') {
            return static_cast<unsigned>(c);
        }
        return std::nullopt;
    }
    for (const NamedKey& key : NAMED_KEYS) {
        if (key.word == word) {
            return key.code;
        }
    }
    if (word.size() == 4 && word.rfind("num", 0) == 0 && word[3] >= '0' && word[3] <= '9') {
        return VK_NUMPAD0 + static_cast<unsigned>(word[3] - '0');
    }
    if (word.size() >= 2 && word[0] == 'f') {
        const std::string digits = word.substr(1);
        if (digits.size() <= 2 && digits.find_first_not_of("0123456789") == std::string::npos &&
            digits[0] != '0') {
            unsigned number = 0;
            for (char digit : digits) {
                number = number * 10 + static_cast<unsigned>(digit - '0');
            }
            if (number >= 1 && number <= 24) {
                return VK_F1 + number - 1;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> key_name(unsigned code) {
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) {
        return QString(QChar(static_cast<char16_t>(code)));
    }
    if (code >= VK_NUMPAD0 && code <= VK_NUMPAD0 + 9) {
        return QStringLiteral("num%1").arg(code - VK_NUMPAD0);
    }
    if (code >= VK_F1 && code <= VK_F24) {
        return QStringLiteral("F%1").arg(code - VK_F1 + 1);
    }
    for (const KeyName& key : CANONICAL_NAMES) {
        if (key.code == code) {
            return QString::fromLatin1(key.name);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Hotkey> parse(const QString& text) {
    QString line = text.trimmed();
    if (line.isEmpty() || pet::text::char_count(line) > MAX_HOTKEY_CHARS) {
        return std::nullopt;
    }
    // The numpad plus would otherwise vanish in the split at "+". Only these
    // two spellings are recognised.
    line.replace(QStringLiteral("num+"), QStringLiteral("numplus"));
    line.replace(QStringLiteral("NUM+"), QStringLiteral("numplus"));
    QString compact;
    for (QChar c : line) {
        if (!c.isSpace()) {
            compact.append(c);
        }
    }
    QStringList pieces = compact.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    if (pieces.size() < 2) {
        return std::nullopt;
    }
    Hotkey hotkey;
    bool has_key = false;
    for (const QString& piece : pieces) {
        // Lower-casing non-ASCII text could turn it into ASCII (the Kelvin
        // sign becomes "k"); such a piece is no key of the whitelist.
        if (!is_ascii(piece)) {
            return std::nullopt;
        }
        const std::string word = piece.toLower().toStdString();
        if (const std::optional<unsigned> bit = modifier_bit(word)) {
            hotkey.modifiers |= *bit;
            continue;
        }
        const std::optional<unsigned> code = key_code(word);
        if (!code || has_key) {
            return std::nullopt;
        }
        hotkey.virtual_key = *code;
        has_key = true;
    }
    if (hotkey.modifiers == 0 || !has_key) {
        return std::nullopt;
    }
    return hotkey;
}

std::optional<QString> canonical(unsigned modifiers, unsigned virtual_key) {
    QStringList parts;
    for (const ModifierLabel& modifier : MODIFIER_LABELS) {
        if ((modifiers & modifier.bit) != 0) {
            parts.append(QString::fromLatin1(modifier.label));
        }
    }
    const std::optional<QString> name = key_name(virtual_key);
    if (parts.isEmpty() || !name) {
        return std::nullopt;
    }
    parts.append(*name);
    return parts.join(QLatin1Char('+'));
}

QString normalize(const QString& text) {
    const std::optional<Hotkey> hotkey = parse(text);
    if (!hotkey) {
        return {};
    }
    return canonical(hotkey->modifiers, hotkey->virtual_key).value_or(QString());
}

QString normalize(const pet::json::Json& value) {
    if (!value.is_string()) {
        return {};
    }
    return normalize(QString::fromStdString(value.get<std::string>()));
}

std::optional<QString> from_win32(unsigned modifiers, unsigned virtual_key) {
    return canonical(modifiers & ~MOD_NOREPEAT, virtual_key);
}

QString display(const QString& text) {
    const QString normalized = normalize(text);
    return normalized.isEmpty() ? QStringLiteral("未设置") : normalized;
}

}  // namespace pet::hotkeys
