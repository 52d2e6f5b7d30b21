#include "pet/bubble/click_lines.h"

#include <exception>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"

namespace pet::bubble {

namespace {

// The built-in character, whose bindings apply when none is configured.
constexpr const char* DEFAULT_CLICK_CHARACTER = "vurodadu";

}  // namespace

bool show_click_self_talk(SelfTalkHost& host, const QString& click_name) {
    QString character =
        QString::fromStdString(config::value_as_text(host.config_value("character", json::Json())))
            .trimmed();
    if (character.isEmpty()) {
        character = QString::fromLatin1(DEFAULT_CLICK_CHARACTER);
    }
    const QStringList bound = host.click_talk_texts_for(character, click_name);
    bool shown = false;
    std::optional<QString> line;
    if (!bound.isEmpty()) {
        line = bound[qsizetype(host.random().pick_index(std::size_t(bound.size())))];
        shown = host.show_self_talk_text_entry(*line);
    } else {
        SelfTalkState& state = host.self_talk_state();
        state.last_text.reset();
        shown = host.show_random_self_talk_entry();
        line = state.last_text;
    }
    // What is heard is always what is seen: a picture is not read.
    if (shown && line) {
        speak_click_self_talk(host, *line);
    }
    return shown;
}

bool self_talk_speak_enabled(const PetHost& host) {
    return config::bool_or_default(host.config_value("self_talk_speak_enabled", json::Json(false)),
                                   false);
}

void speak_click_self_talk(SelfTalkHost& host, const QString& text) {
    const QString line = text.trimmed();
    if (line.isEmpty() || !self_talk_speak_enabled(host) || !host.has_self_talk_speaker()) {
        return;
    }
    try {
        host.speak_self_talk(line);
    } catch (const std::exception& error) {
        log::warning(std::string("点击自言自语语音播报失败: ") + error.what());
    }
}

}  // namespace pet::bubble
