// The time a chat request tells the model: the current time, how long the
// conversation has been silent, and the send time stamped on each user
// message. Session files keep UTC times; the model reads local ones, in a
// zone the caller chooses so that tests need not depend on the machine's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include "pet/chat/chat_message.h"

namespace pet::chat {

// The time note of the system prompt; "{now}" and "{elapsed}" are filled in.
inline constexpr std::string_view TIME_NOTE =
    "【时间信息】当前时间：{now}。{elapsed}对话记录中用户消息开头的「[日期 时间]」是系统自动附加"
    "的发送时间，用来帮助你感知时间的流逝（例如隔了多久没聊、现在是白天还是深夜、日期是否变了），"
    "回复时自然地体现即可；不要在回复中复述或模仿这种时间标记。";

// A silence shorter than this is not worth mentioning.
inline constexpr double ELAPSED_NOTE_MIN_SECONDS = 600.0;

// An ISO 8601 time in `zone`: one with an offset is converted, one without
// counts as a time of `zone` already. Nothing when it does not parse.
std::optional<QDateTime> parse_stored_time(std::string_view text, const QTimeZone& zone);

// "2026-03-02 周一 09:05" of the time as it stands (its own zone).
std::string format_time(const QDateTime& local);

// "1 天", "2 小时", "3 小时 7 分钟", "10 分钟": whole minutes, rounded down.
std::string format_elapsed(double seconds);

// The content as sent: a user message with a readable time gets
// "[<format_time>] " in front; nothing else is ever stamped, so the model
// does not learn to write stamps itself.
std::string stamp_message(const ChatMessage& message, const QTimeZone& zone);

// TIME_NOTE for `now`, with the silence since the newest readable message
// of the history when it reaches ELAPSED_NOTE_MIN_SECONDS. Message times are
// read in `now`'s zone.
std::string time_context(const std::vector<ChatMessage>& history, const QDateTime& now);

}  // namespace pet::chat
