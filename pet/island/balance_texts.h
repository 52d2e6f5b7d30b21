// How a balance is said beyond its plain text: the bubble's unbreakable
// phrases, the used share of a full purse and the animation it picks.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace pet::island {

inline constexpr double DEEPSEEK_FULL_BALANCE_CNY = 20.0;
inline constexpr std::array<const char*, 6> BALANCE_EVENT_NAMES = {
    "余额-钱袋满溢", "余额-金袋叮当", "余额-钱袋如常",
    "余额-数金皱眉", "余额-袋空如洗", "余额-分文不剩"};

// Every balance phrase ("余额：¥ 12.34") glued with word joiners so that a
// line break can never split it; idempotent; other text unchanged.
std::string format_balance_display(const std::string& text);

// The used share 0..100 of a 20-yuan purse; nothing for a total that is
// empty, not a number or NaN.
std::optional<double> balance_percent(const std::string& total);

// 0 (full purse) .. 5 (nothing left).
int balance_event_index(double percent);

}  // namespace pet::island
