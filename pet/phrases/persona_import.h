// Reading an edited persona document back into the phrase editors of the
// settings: one text per event, one phrase per line. Phrases beyond the
// configuration's limits are cut here, with a notice the user sees, rather
// than silently at the next load.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pet::phrases {

// The phrases of an editor text: its lines trimmed, blank ones dropped.
std::vector<QString> phrase_lines(const QString& text);

struct PersonaImport {
    // Empty when the document was accepted; else the whole message of the
    // failure ("请先粘贴 JSON 模板。" or "JSON 模板无效：" and the reason).
    QString error;
    // Every offered event's editor text after the import.
    std::map<std::string, QString> event_texts;
    // The agent layers the document replaces, each event key -> its text.
    std::map<std::string, std::map<std::string, QString>> agent_layers;
    // One line per event whose phrases were cut to the limits.
    QStringList notices;

    bool ok() const { return error.isEmpty(); }
};

// Applies a document to the editors: `editor_texts` holds the current
// text of every event the editors offer. Accepted documents switch the
// expression style to custom (the caller's part); refused ones change
// nothing. A document over PERSONA_DOCUMENT_MAX_BYTES is refused unread;
// agent layers past PERSONA_AGENT_LAYERS_MAX are dropped with a notice.
PersonaImport import_persona_document(const QString& document_text,
                                      const std::map<std::string, QString>& editor_texts);

}  // namespace pet::phrases
