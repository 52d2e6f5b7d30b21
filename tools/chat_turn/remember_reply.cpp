#include "tools/chat_turn/remember_reply.h"

#include "pet/chat/chat_memory.h"

std::string answer_remember_command(const pet::chat::RememberCommand& command,
                                    const std::filesystem::path& memory_file) {
    if (command.body.empty()) {
        return "要记点什么？在「记住：」后面写上内容，比如「记住：我不吃辣」。";
    }
    pet::chat::ChatMemory memory(memory_file);
    const auto added = memory.add(command, "manual");
    if (!added) {
        return "这条我没存下来（记忆文件正被占用），稍后再试一次？";
    }
    return (added->second ? "好，我记住了：" : "这条我本来就记得：") + command.body;
}
