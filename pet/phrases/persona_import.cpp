#include "pet/phrases/persona_import.h"

#include "pet/base/json_dialect.h"
#include "pet/base/json_text.h"
#include "pet/base/text_chars.h"
#include "pet/phrases/phrase_limits.h"
#include "pet/phrases/phrase_presets.h"

namespace pet::phrases {

namespace {

using pet::json::Json;

using pet::json::member;

// The text a value puts into an editor: the text items of a list one per
// line, anything else as its text (null as empty).
QString editor_text_of(const Json& value) {
    if (!value.is_array())
        return QString::fromStdString(json_as_text(value));
    QStringList lines;
    for (const Json& item : value) {
        if (item.is_string())
            lines << QString::fromStdString(item.get<std::string>());
    }
    return lines.join(QLatin1Char('\n'));
}

// The editor text within the limits, noting what was cut.
QString capped(const QString& text, const QString& label, QStringList& notices) {
    std::vector<QString> lines = phrase_lines(text);
    if (lines.size() > PHRASES_PER_EVENT) {
        notices << QStringLiteral(
                       "「%1」有 %2 条台词，超过每个事件 %3 条的上限，只导入了前 %3 条。")
                       .arg(label)
                       .arg(lines.size())
                       .arg(PHRASES_PER_EVENT);
        lines.resize(PHRASES_PER_EVENT);
    }
    bool cut = false;
    for (QString& line : lines) {
        if (text::char_count(line) > PHRASE_MAX_CHARS) {
            line = text::left_chars(line, PHRASE_MAX_CHARS);
            cut = true;
        }
    }
    if (cut) {
        notices << QStringLiteral("「%1」有台词超过 %2 字，已截为前 %2 字。")
                       .arg(label)
                       .arg(PHRASE_MAX_CHARS);
    }
    QStringList joined;
    for (const QString& line : lines)
        joined << line;
    return joined.join(QLatin1Char('\n'));
}

PersonaImport refused(const QString& reason) {
    PersonaImport result;
    result.error = QStringLiteral("JSON 模板无效：") + reason;
    return result;
}

}  // namespace

std::vector<QString> phrase_lines(const QString& text) {
    std::vector<QString> lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.push_back(trimmed);
    }
    return lines;
}

PersonaImport import_persona_document(const QString& document_text,
                                      const std::map<std::string, QString>& editor_texts) {
    const QString trimmed_text = document_text.trimmed();
    if (trimmed_text.isEmpty()) {
        PersonaImport result;
        result.error = QStringLiteral("请先粘贴 JSON 模板。");
        return result;
    }
    const QByteArray bytes = trimmed_text.toUtf8();
    if (static_cast<std::size_t>(bytes.size()) > PERSONA_DOCUMENT_MAX_BYTES) {
        return refused(QStringLiteral("模板超过 %1 MB，未导入")
                           .arg(PERSONA_DOCUMENT_MAX_BYTES / (1024 * 1024)));
    }
    Json document;
    try {
        document = json::parse(bytes.toStdString());
    } catch (const json::SyntaxError& error) {
        return refused(QString::fromStdString(error.what()));
    }
    if (!document.is_object())
        return refused(QStringLiteral("模板根节点必须是 JSON 对象"));
    if (const Json* mark = member(document, "template")) {
        const std::string text = json_as_text(*mark);
        if (!text.empty() && text.rfind("persona-phrases/", 0) != 0) {
            return refused(QStringLiteral("不是兼容的 persona-phrases 模板"));
        }
    }
    const Json* phrases = member(document, "phrases");
    if (phrases == nullptr || !phrases->is_object())
        phrases = member(document, "dialogue_phrases");
    if (phrases == nullptr || !phrases->is_object()) {
        return refused(QStringLiteral("模板缺少 phrases 对象"));
    }

    PersonaImport result;
    std::map<std::string, bool> given_text;
    for (const auto& [key, current] : editor_texts) {
        const Json* value = member(*phrases, key);
        QString text = current;
        if (value == nullptr) {
            text.clear();
        } else if (!value->is_null()) {
            text = capped(editor_text_of(*value), QString::fromStdString(key), result.notices);
        }
        given_text[key] = value != nullptr && !phrase_lines(editor_text_of(*value)).empty();
        result.event_texts[key] = text;
    }
    if (const Json* entries = member(document, "entries"); entries && entries->is_array()) {
        for (const Json& entry : *entries) {
            const Json* key = entry.is_object() ? member(entry, "key") : nullptr;
            if (key == nullptr || !key->is_string())
                continue;
            const auto editor = result.event_texts.find(
                QString::fromStdString(key->get<std::string>()).trimmed().toStdString());
            if (editor == result.event_texts.end() || given_text[editor->first] ||
                !phrase_lines(editor->second).empty()) {
                continue;
            }
            if (const Json* entry_phrases = member(entry, "phrases");
                entry_phrases && entry_phrases->is_array()) {
                editor->second = capped(editor_text_of(*entry_phrases),
                                        QString::fromStdString(editor->first), result.notices);
            }
        }
    }
    if (const Json* agents = member(document, "agents"); agents && agents->is_object()) {
        std::size_t layers = 0;
        // A blank key names no agent: its layer would land on the global one.
        const auto usable = [](const std::string& agent, const Json& layer) {
            return layer.is_object() && !QString::fromStdString(agent).trimmed().isEmpty();
        };
        for (const auto& [agent, layer] : agents->items()) {
            if (usable(agent, layer))
                ++layers;
        }
        if (layers > PERSONA_AGENT_LAYERS_MAX) {
            result.notices << QStringLiteral(
                                  "模板有 %1 个 Agent 专属文案层，超过 %2 个的上限，只导入了前 "
                                  "%2 个。")
                                  .arg(layers)
                                  .arg(PERSONA_AGENT_LAYERS_MAX);
        }
        for (const auto& [agent, layer] : agents->items()) {
            if (!usable(agent, layer))
                continue;
            if (result.agent_layers.size() >= PERSONA_AGENT_LAYERS_MAX)
                break;
            auto& texts = result.agent_layers[agent];
            for (const auto& [key, value] : layer.items()) {
                texts[key] = capped(editor_text_of(value),
                                    QString::fromStdString(agent + " / " + key), result.notices);
            }
        }
    }
    return result;
}

}  // namespace pet::phrases
