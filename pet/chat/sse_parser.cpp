#include "pet/chat/sse_parser.h"

#include <algorithm>
#include <cctype>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "pet/base/config_value_rules.h"
#include "pet/base/json_dialect.h"
#include "pet/base/json_text.h"
#include "pet/chat/provider_error.h"

namespace pet::chat {

namespace {

// The next event's bytes, taken off the front of the buffer; nothing while
// no separator has arrived. CR LF CR LF is looked for first. `scanned` is
// how far an earlier call found no separator, so unseparated data is not
// searched again on every read.
std::optional<QByteArray> cut_event(QByteArray& buffer, qsizetype& scanned) {
    qsizetype at = buffer.indexOf("\r\n\r\n", std::max<qsizetype>(0, scanned - 3));
    qsizetype separator = 4;
    if (at < 0) {
        at = buffer.indexOf("\n\n", std::max<qsizetype>(0, scanned - 1));
        separator = 2;
    }
    if (at < 0) {
        scanned = buffer.size();
        return std::nullopt;
    }
    QByteArray event = buffer.left(at);
    buffer.remove(0, at + separator);
    scanned = 0;
    return event;
}

// The data lines joined and trimmed; other fields and comments are not data.
QString event_data(QByteArray event) {
    event.replace("\r\n", "\n");
    QStringList data;
    for (const QByteArray& line : event.split('\n')) {
        if (!line.startsWith("data:")) {
            continue;
        }
        qsizetype start = 5;
        while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start]))) {
            ++start;
        }
        data.append(QString::fromUtf8(line.mid(start)));
    }
    return data.join('\n').trimmed();
}

std::string text_member(const json::Json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? std::string() : json_as_text(*found);
}

std::string reasoning_of(const json::Json& delta) {
    for (const char* name : {"reasoning_content", "reasoning"}) {
        const auto found = delta.find(name);
        if (found != delta.end() && found->is_string() && !found->get<std::string>().empty()) {
            return found->get<std::string>();
        }
    }
    return {};
}

}  // namespace

std::vector<SseEvent> SSEParser::feed_events(const QByteArray& bytes) {
    buffer_.append(bytes);
    if (buffer_.size() > MAX_BUFFER_BYTES) {
        throw ProviderError("SSE 缓冲超过 1MB 上限（服务端未按事件分隔）");
    }
    std::vector<SseEvent> events;
    while (std::optional<QByteArray> raw = cut_event(buffer_, scanned_)) {
        const QString data = event_data(*raw);
        if (data.isEmpty()) {
            continue;
        }
        if (data == QLatin1String("[DONE]")) {
            done_ = true;
            continue;
        }
        json::Json object;
        try {
            object = json::parse(data.toStdString());
        } catch (const std::exception&) {
            throw ProviderError("Provider 返回了无效 JSON");
        }
        if (!object.is_object()) {
            continue;
        }
        if (const auto error = object.find("error");
            error != object.end() && config::is_truthy(*error)) {
            throw ProviderError(error_member_message(*error));
        }
        const auto choices = object.find("choices");
        if (choices == object.end() || !choices->is_array() || choices->empty() ||
            !(*choices)[0].is_object()) {
            continue;
        }
        const json::Json& choice = (*choices)[0];
        SseEvent event;
        if (const auto delta = choice.find("delta"); delta != choice.end() && delta->is_object()) {
            event.content = text_member(*delta, "content");
            event.reasoning = reasoning_of(*delta);
        }
        event.finish_reason = text_member(choice, "finish_reason");
        if (!event.finish_reason.empty()) {
            finish_reason_ = event.finish_reason;
        }
        if (!event.content.empty() || !event.reasoning.empty() || !event.finish_reason.empty()) {
            events.push_back(std::move(event));
        }
    }
    return events;
}

}  // namespace pet::chat
