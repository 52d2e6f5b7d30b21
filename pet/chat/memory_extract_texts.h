// What the silent memory extraction sends the model: its instructions, the
// request with the recent dialogue and the existing memories, and how the
// dialogue is cut so that a request stays small.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pet::chat {

// (user text, reply text) of one qualifying turn.
using ExtractionTurn = std::pair<std::string, std::string>;

inline constexpr long long EXTRACT_DIALOGUE_PART_CHARS = 1000;
inline constexpr long long EXTRACT_DIALOGUE_TOTAL_CHARS = 2000;
// Shown instead of an empty existing-memory block.
inline constexpr std::string_view EXTRACT_NO_MEMORY = "（空）";

inline constexpr std::string_view EXTRACT_SYSTEM_PROMPT =
    "你是记忆整理助手。从「用户和桌宠的最近几轮对话」中挑出值得长期记住的关于用户的事实（偏好、习惯"
    "、"
    "明确说过的个人信息、约定），输出严格的 JSON 操作列表。\n"
    "规则：\n"
    "1. 只输出 JSON 数组本身，不要输出任何其它文字、解释或 Markdown 代码围栏。\n"
    "2. 每条操作形如 "
    "{\"op\":\"ADD\",\"text\":\"...\",\"layer\":\"fact\",\"keywords\":[\"关键词\"]}；"
    "op 只能是 ADD / UPDATE / FORGET。\n"
    "3. layer 只能是 fact / lesson / topic：稳定事实与偏好用 fact；「上次搞错了 / "
    "别再这样」这类教训"
    "用 lesson；带目标句的进行态用 topic。\n"
    "4. keywords 是 0-48 个短关键词（优先 2 字词/实义词，尽量覆盖整条记忆），用于以后按需检索。\n"
    "5. 只记关于「用户」的长期事实；寒暄、闲聊、一次性请求、关于桌宠的事实都不记。\n"
    "6. text 是一句简短的第一人称陈述（与已有记忆风格一致，如「我不吃辣」），不超过 50 字。\n"
    "7. 已有记忆里已有同义事实时不要重复 ADD；事实有变化用 UPDATE；用户明确表示「别记了 / 忘掉」用 "
    "FORGET（text 填要删掉的那条已有记忆）。\n"
    "8. 没有值得记住的内容时，输出 []。";

// "第i轮 / 用户：… / 桌宠：…" blocks, each text cut to its last 1000
// characters, joined by a blank line; of the whole only the last 2000
// characters.
std::string extraction_dialogue(const std::vector<ExtractionTurn>& turns);

// The user message: the dialogue and the existing-memory block (EXTRACT_NO_MEMORY
// when blank).
std::string extraction_request(const std::string& dialogue, const std::string& existing);

}  // namespace pet::chat
