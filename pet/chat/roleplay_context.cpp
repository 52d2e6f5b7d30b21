#include "pet/chat/roleplay_context.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "pet/base/text_chars.h"

namespace pet::chat {

std::string roleplay_context(std::string_view scene_text, std::string_view cast_text) {
    const std::string scene = text::trimmed(scene_text);
    const std::string cast = text::trimmed(cast_text);
    std::string context(ROLEPLAY_GUIDE);
    if (scene.empty() && cast.empty()) {
        return context;
    }
    std::string card = "【场景卡】";
    if (!scene.empty()) {
        card += "\n场景：" + scene;
    }
    if (!cast.empty()) {
        // One person per line, whatever line ends the user typed.
        const QStringList lines =
            QString::fromStdString(cast).split(QLatin1Char('\n'), Qt::KeepEmptyParts);
        QStringList kept;
        for (const QString& line : lines) {
            kept.append(line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line);
        }
        card += "\n在场人物：\n" + kept.join(QLatin1Char('\n')).toStdString();
    }
    return context + "\n\n" + card;
}

}  // namespace pet::chat
