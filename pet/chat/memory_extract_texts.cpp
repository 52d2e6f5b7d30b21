#include "pet/chat/memory_extract_texts.h"

#include "pet/chat/utf8_chars.h"

namespace pet::chat {

std::string extraction_dialogue(const std::vector<ExtractionTurn>& turns) {
    std::string dialogue;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        if (i > 0) {
            dialogue += "\n\n";
        }
        dialogue += "第" + std::to_string(i + 1) + "轮\n用户：" +
                    utf8_last_chars(turns[i].first, EXTRACT_DIALOGUE_PART_CHARS) + "\n桌宠：" +
                    utf8_last_chars(turns[i].second, EXTRACT_DIALOGUE_PART_CHARS);
    }
    return utf8_last_chars(dialogue, EXTRACT_DIALOGUE_TOTAL_CHARS);
}

std::string extraction_request(const std::string& dialogue, const std::string& existing) {
    return "【近期对话】\n" + dialogue + "\n\n【已有记忆】\n" +
           (existing.empty() ? std::string(EXTRACT_NO_MEMORY) : existing) +
           "\n\n请输出记忆操作 JSON 数组（可带 layer 与 keywords 字段）。";
}

}  // namespace pet::chat
