// The pure rules of how an agent's work shows on the pet: which action
// animation comes next while it works, and how a tool reads in a bubble.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace pet::agent_link {

struct LinkPools {
    QStringList main;
    QStringList breaks;
};

// From the character's actions: the preferred names that exist, else the
// actions naming a keyword; all actions as main ones when both are empty.
LinkPools link_pools(const QStringList& acts);

// The animation of rotation step `n` (from 1): every third a break, counted
// apart from the main rotation. Nothing for empty pools.
std::optional<QString> link_anim_at(const LinkPools& pools, long long n);

inline constexpr char UNKNOWN_TOOL_LABEL[] = "正在调用工具";

// The bubble label of a tool (trimmed, any case); nothing when unknown.
std::optional<QString> tool_label(const QString& tool);
// The phrase key of an activity bubble for the tool.
std::string_view activity_phrase_key(const QString& tool);

}  // namespace pet::agent_link
