#include "pet/chat/prompt_time.h"

#include <cmath>

#include <QtCore/QString>

namespace pet::chat {

namespace {

// Monday first, as QDate::dayOfWeek counts.
constexpr const char16_t* WEEKDAY_CHARS = u"一二三四五六日";

std::string replaced(std::string text, std::string_view placeholder, const std::string& value) {
    const auto at = text.find(placeholder);
    if (at != std::string::npos) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

}  // namespace

std::optional<QDateTime> parse_stored_time(std::string_view text, const QTimeZone& zone) {
    const QString trimmed =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    if (parsed.timeSpec() == Qt::LocalTime) {
        const QDateTime local(parsed.date(), parsed.time(), zone);
        return local.isValid() ? std::optional(local) : std::nullopt;
    }
    return parsed.toTimeZone(zone);
}

std::string format_time(const QDateTime& local) {
    const int weekday = local.date().dayOfWeek();
    const QString day =
        (weekday >= 1 && weekday <= 7) ? QString(QChar(WEEKDAY_CHARS[weekday - 1])) : QString();
    return (local.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 周") + day +
            QLatin1Char(' ') + local.toString(QStringLiteral("HH:mm")))
        .toStdString();
}

std::string format_elapsed(double seconds) {
    const long long minutes = std::isfinite(seconds) && seconds > 0
                                  ? static_cast<long long>(std::floor(seconds / 60.0))
                                  : 0;
    const long long days = minutes / 1440;
    const long long hours = minutes % 1440 / 60;
    const long long rest = minutes % 60;
    if (days > 0) {
        std::string text = std::to_string(days) + " 天";
        if (hours != 0) {
            text += " " + std::to_string(hours) + " 小时";
        }
        return text;
    }
    if (hours > 0) {
        std::string text = std::to_string(hours) + " 小时";
        if (rest != 0) {
            text += " " + std::to_string(rest) + " 分钟";
        }
        return text;
    }
    return std::to_string(rest) + " 分钟";
}

std::string stamp_message(const ChatMessage& message, const QTimeZone& zone) {
    if (message.role != "user") {
        return message.content;
    }
    const std::optional<QDateTime> sent = parse_stored_time(message.created_at, zone);
    if (!sent) {
        return message.content;
    }
    return "[" + format_time(*sent) + "] " + message.content;
}

std::string time_context(const std::vector<ChatMessage>& history, const QDateTime& now) {
    const QTimeZone zone = now.timeZone();
    std::string elapsed;
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        const std::optional<QDateTime> last = parse_stored_time(it->created_at, zone);
        if (!last) {
            continue;
        }
        const double gap = static_cast<double>(last->msecsTo(now)) / 1000.0;
        if (gap >= ELAPSED_NOTE_MIN_SECONDS) {
            elapsed = "距离上一条消息（" + format_time(*last) + "）已经过去约 " +
                      format_elapsed(gap) + "。";
        }
        break;
    }
    return replaced(replaced(std::string(TIME_NOTE), "{now}", format_time(now)), "{elapsed}",
                    elapsed);
}

}  // namespace pet::chat
