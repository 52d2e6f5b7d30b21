#include "pet/agent_link/link_work_rules.h"

#include <array>
#include <utility>

namespace pet::agent_link {
namespace {

const std::array<const char*, 2> LINK_MAIN = {"写代码", "吃Token"};
const std::array<const char*, 2> LINK_BREAK = {"轻快记录", "漂浮踏步"};
const std::array<const char*, 5> LINK_MAIN_KEYWORDS = {"代码", "工作", "写", "打字", "敲"};
const std::array<const char*, 3> LINK_BREAK_KEYWORDS = {"记录", "踏步", "伸懒腰"};

template <std::size_t N, std::size_t K>
QStringList pool(const QStringList& acts, const std::array<const char*, N>& names,
                 const std::array<const char*, K>& keywords) {
    QStringList chosen;
    for (const char* name : names) {
        if (acts.contains(QString::fromUtf8(name))) {
            chosen.append(QString::fromUtf8(name));
        }
    }
    if (!chosen.isEmpty()) {
        return chosen;
    }
    for (const QString& act : acts) {
        for (const char* keyword : keywords) {
            if (act.contains(QString::fromUtf8(keyword))) {
                chosen.append(act);
                break;
            }
        }
    }
    return chosen;
}

struct ToolRow {
    const char* tool;
    const char* label;
};

const ToolRow TOOL_LABELS[] = {
    {"read", "正在读文件"},         {"write", "正在写文件"},      {"edit", "正在改代码"},
    {"notebookedit", "正在改代码"}, {"bash", "正在跑命令"},       {"shell", "正在跑命令"},
    {"pwsh", "正在跑命令"},         {"powershell", "正在跑命令"}, {"grep", "正在搜索"},
    {"glob", "正在搜索"},           {"search", "正在搜索"},       {"memory_search", "正在翻记忆"},
    {"webfetch", "正在查网页"},     {"websearch", "正在查网页"},  {"fetch", "正在查网页"},
    {"browser", "正在查网页"},      {"web_fetch", "正在查网页"},  {"web_search", "正在查网页"},
    {"read_page", "正在读网页"},    {"task", "正在派活给子代理"}, {"todowrite", "正在列计划"},
};

struct PhraseRow {
    std::string_view key;
    std::initializer_list<const char*> tools;
};

}  // namespace

LinkPools link_pools(const QStringList& acts) {
    LinkPools pools{pool(acts, LINK_MAIN, LINK_MAIN_KEYWORDS),
                    pool(acts, LINK_BREAK, LINK_BREAK_KEYWORDS)};
    if (pools.main.isEmpty() && pools.breaks.isEmpty()) {
        pools.main = acts;
    }
    return pools;
}

std::optional<QString> link_anim_at(const LinkPools& pools, long long n) {
    if (!pools.breaks.isEmpty() && n % 3 == 0) {
        return pools.breaks.at((n / 3 - 1) % pools.breaks.size());
    }
    if (!pools.main.isEmpty()) {
        return pools.main.at((n - 1) % pools.main.size());
    }
    if (!pools.breaks.isEmpty()) {
        return pools.breaks.at((n - 1) % pools.breaks.size());
    }
    return std::nullopt;
}

std::optional<QString> tool_label(const QString& tool) {
    const QString key = tool.trimmed().toLower();
    for (const ToolRow& row : TOOL_LABELS) {
        if (key == QLatin1String(row.tool)) {
            return QString::fromUtf8(row.label);
        }
    }
    return std::nullopt;
}

std::string_view activity_phrase_key(const QString& tool) {
    static const PhraseRow rows[] = {
        {"activity.read", {"read", "read_page"}},
        {"activity.search",
         {"glob", "grep", "fetch", "search", "browser", "webfetch", "web_fetch", "websearch",
          "web_search"}},
        {"activity.edit", {"edit", "write", "notebookedit"}},
        {"activity.run", {"bash", "pwsh", "shell", "powershell"}},
    };
    const QString key = tool.trimmed().toLower();
    for (const PhraseRow& row : rows) {
        for (const char* name : row.tools) {
            if (key == QLatin1String(name)) {
                return row.key;
            }
        }
    }
    return "activity.default";
}

}  // namespace pet::agent_link
