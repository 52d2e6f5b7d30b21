#include "pet/chat_windows/chat_turn_texts.h"

#include <array>

namespace pet::chat_windows {

QString turn_display_text(const QString& text, const QStringList& attachment_names) {
    QString shown = text.isEmpty() ? QStringLiteral("请查看附件") : text;
    if (!attachment_names.isEmpty())
        shown += QStringLiteral("\n\n附件：") + attachment_names.join(QStringLiteral("、"));
    return shown;
}

QString turn_request_text(const QString& text, const QString& attachment_prompt) {
    QString request = text.isEmpty() ? QStringLiteral("请分析这些附件。") : text;
    if (!attachment_prompt.isEmpty())
        request += QStringLiteral("\n\n") + attachment_prompt;
    return request;
}

MemoryWrite memory_write_of(const std::optional<bool>& added_new) {
    if (!added_new)
        return MemoryWrite::busy;
    return *added_new ? MemoryWrite::added : MemoryWrite::known;
}

QString remember_reply(const QString& body, MemoryWrite outcome) {
    if (body.isEmpty())
        return QStringLiteral("要记点什么？在「记住：」后面写上内容，比如「记住：我不吃辣」。");
    switch (outcome) {
        case MemoryWrite::busy:
            return QStringLiteral("这条我没存下来（记忆文件正被占用），稍后再试一次？");
        case MemoryWrite::added:
            return QStringLiteral("好，我记住了：") + body;
        case MemoryWrite::known:
            break;
    }
    return QStringLiteral("这条我本来就记得：") + body;
}

QString pin_notice(MemoryWrite outcome) {
    switch (outcome) {
        case MemoryWrite::busy:
            return QStringLiteral("这条没钉上（记忆文件正被占用），稍后再试");
        case MemoryWrite::added:
            return QStringLiteral("已钉为记忆");
        case MemoryWrite::known:
            break;
    }
    return QStringLiteral("这条已在记忆里");
}

bool is_authorization_error(const QString& error_text) {
    static const std::array<QString, 7> tokens = {
        QStringLiteral("http 401"),     QStringLiteral("http 403"),
        QStringLiteral("unauthorized"), QStringLiteral("authentication"),
        QStringLiteral("api key"),      QStringLiteral("认证失败"),
        QStringLiteral("未授权"),
    };
    const QString lowered = error_text.toLower();
    for (const QString& token : tokens) {
        if (lowered.contains(token))
            return true;
    }
    return false;
}

}  // namespace pet::chat_windows
