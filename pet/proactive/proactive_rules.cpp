#include "pet/proactive/proactive_rules.h"

#include <QString>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "pet/base/text_chars.h"
#include "pet/chat/utf8_chars.h"

namespace pet::proactive {
namespace {

QString folded(const std::string& text) {
    return QString::fromStdString(text).trimmed().toLower();
}

// [set] or [!set] starting at `open` (the "["): whether `c` is in it, and
// where the set ends; nothing when the bracket never closes, in which case
// it is an ordinary "[".
struct SetMatch {
    bool matched;
    std::size_t end;  // one past the "]"
};
std::optional<SetMatch> match_set(const std::u32string& p, std::size_t open, char32_t c) {
    std::size_t i = open + 1;
    const bool negated = i < p.size() && p[i] == U'!';
    if (negated) {
        ++i;
    }
    const std::size_t first = i;
    bool in = false;
    // A "]" right after the opening is a member, not the end.
    while (i < p.size() && (p[i] != U']' || i == first)) {
        if (i + 2 < p.size() && p[i + 1] == U'-' && p[i + 2] != U']') {
            in = in || (p[i] <= c && c <= p[i + 2]);
            i += 3;
        } else {
            in = in || p[i] == c;
            ++i;
        }
    }
    if (i >= p.size()) {
        return std::nullopt;
    }
    return SetMatch{in != negated, i + 1};
}

bool match_from(const std::u32string& p, std::size_t pi, const std::u32string& t, std::size_t ti) {
    while (pi < p.size()) {
        const char32_t pc = p[pi];
        if (pc == U'*') {
            while (pi < p.size() && p[pi] == U'*') {
                ++pi;
            }
            if (pi == p.size()) {
                return true;
            }
            for (std::size_t k = ti; k <= t.size(); ++k) {
                if (match_from(p, pi, t, k)) {
                    return true;
                }
            }
            return false;
        }
        if (ti >= t.size()) {
            return false;
        }
        if (pc == U'?') {
            ++pi;
            ++ti;
            continue;
        }
        if (pc == U'[') {
            if (const auto set = match_set(p, pi, t[ti])) {
                if (!set->matched) {
                    return false;
                }
                pi = set->end;
                ++ti;
                continue;
            }
        }
        if (pc != t[ti]) {
            return false;
        }
        ++pi;
        ++ti;
    }
    return ti == t.size();
}

bool contains_any(const QString& text, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char* word) { return text.contains(QString::fromUtf8(word)); });
}

}  // namespace

bool wildcard_match(const std::string& pattern, const std::string& text) {
    return match_from(QString::fromStdString(pattern).toStdU32String(), 0,
                      QString::fromStdString(text).toStdU32String(), 0);
}

bool match_process_whitelist(const std::vector<std::string>& rules, const std::string& process,
                             const std::string& title) {
    const QString name = folded(process);
    const QString caption = folded(title);
    static const QString TITLE_PREFIX = QStringLiteral("title:");
    for (const std::string& raw : rules) {
        const QString rule = folded(raw);
        if (rule.isEmpty()) {
            continue;
        }
        if (rule.startsWith(TITLE_PREFIX)) {
            const QString pattern = rule.mid(TITLE_PREFIX.size()).trimmed();
            if (!pattern.isEmpty() && !caption.isEmpty() &&
                wildcard_match(pattern.toStdString(), caption.toStdString())) {
                return true;
            }
        } else if (!name.isEmpty() && wildcard_match(rule.toStdString(), name.toStdString())) {
            return true;
        }
    }
    return false;
}

std::string classify_activity(const std::string& process, const std::string& title) {
    const QString p = folded(process);
    const QString t = folded(title);
    if (p.isEmpty() && t.isEmpty()) {
        return "桌面上";
    }
    if (contains_any(p, {"code.exe", "vscode", "devenv.exe", "pycharm", "idea64.exe", "clion",
                         "webstorm", "sublime", "cursor.exe", "nvim", "vim"}) ||
        contains_any(t, {"visual studio", "sublime text", "写代码"})) {
        return "写代码";
    }
    if (contains_any(p, {"potplayer64.exe", "vlc.exe", "bilibili.exe"}) ||
        contains_any(t, {"bilibili", "哔哩哔哩", "youtube", "爱奇艺", "iqiyi", "腾讯视频", "youku",
                         "优酷", "netflix", "potplayer", "vlc"})) {
        return "看视频";
    }
    if (contains_any(p, {"acrobat.exe", "acrodist.exe", "winword.exe", "excel.exe", "powerpnt.exe",
                         "wps.exe", "wpp.exe", "et.exe", "foxitreader.exe"}) ||
        contains_any(t, {".pdf", ".docx", ".xlsx", ".pptx", "word", "excel", "wps"})) {
        return "办公或看文档";
    }
    if (contains_any(p, {"steam.exe", "epicgameslauncher.exe", "leagueclient.exe",
                         "genshinimpact.exe", "genshin", "starrail", "game", "unity"}) ||
        contains_any(t, {"steam", "英雄联盟", "原神", "星穹铁道", "game"})) {
        return "打游戏";
    }
    if (contains_any(
            p, {"chrome.exe", "msedge.exe", "firefox.exe", "opera.exe", "brave.exe", "safari"})) {
        return "上网";
    }
    return "在电脑前";
}

std::optional<std::string> build_memory_context(const std::optional<json::Json>& last_entry,
                                                const std::string& activity) {
    if (!last_entry || !last_entry->is_object()) {
        return std::nullopt;
    }
    const auto it = last_entry->find("activity");
    if (it == last_entry->end() || !it->is_string()) {
        return std::nullopt;
    }
    const std::string last = text::trimmed(it->get<std::string>());
    if (last.empty() || last == activity) {
        return std::nullopt;
    }
    return "上次看到你在" + last + "，这次看到你在" + activity + "。";
}

std::string build_sync_marker(const std::string& process, const std::string& activity) {
    const std::string name = text::trimmed(process);
    std::string marker = "[主动识屏] 前台进程：" + (name.empty() ? std::string("未知") : name);
    if (const std::string kind = text::trimmed(activity); !kind.empty()) {
        marker += "（" + kind + "）";
    }
    return marker;
}

bool dwell_satisfied(double entered, double now, double dwell_seconds) {
    return entered > 0.0 && now - entered >= dwell_seconds;
}

bool idle_satisfied(double idle_seconds, double min_idle_seconds) {
    return idle_seconds >= min_idle_seconds;
}

bool should_watch(bool visible, bool interacting, bool mouse_through,
                  bool allow_when_mouse_through) {
    if (!visible || interacting) {
        return false;
    }
    return !mouse_through || allow_when_mouse_through;
}

int bubble_duration_ms(const std::string& reply) {
    const long long chars = chat::utf8_char_count(reply);
    return int(std::min<long long>(20000, std::max<long long>(6000, 4000 + 150 * chars)));
}

}  // namespace pet::proactive
