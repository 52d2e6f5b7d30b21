#include "pet/chat/memory_entry_rules.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCryptographicHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

#include "pet/base/json_text.h"
#include "pet/base/text_chars.h"

namespace pet::chat {

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;

std::string member_text(const pet::json::Json& entry, std::string_view name) {
    const pet::json::Json* value = pet::json::member(entry, name);
    return value ? json_as_text(*value) : std::string();
}

std::string lowered_stripped(const std::string& text) {
    return QString::fromStdString(text::trimmed(text)).toLower().toStdString();
}

bool truthy(const pet::json::Json* value) {
    if (value == nullptr || value->is_null()) {
        return false;
    }
    if (value->is_boolean()) {
        return value->get<bool>();
    }
    if (value->is_number()) {
        return value->get<double>() != 0.0;
    }
    if (value->is_string()) {
        return !value->get<std::string>().empty();
    }
    return !value->empty();
}

}  // namespace

std::string normalize_layer(const pet::json::Json& value) {
    const std::string layer = lowered_stripped(json_as_text(value));
    return std::find(LAYERS.begin(), LAYERS.end(), layer) != LAYERS.end()
               ? layer
               : std::string(DEFAULT_LAYER);
}

std::string layer_of(const pet::json::Json& entry) {
    const pet::json::Json* layer = pet::json::member(entry, "layer");
    return normalize_layer(layer ? *layer : pet::json::Json());
}

std::optional<double> parse_iso_seconds(std::string_view text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,6}))?)?)?)"
        R"((Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch match =
        pattern.match(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).toInt());
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    QDateTime moment;
    const QString zone = match.captured(8);
    if (zone.isEmpty()) {
        moment = QDateTime(date, time, Qt::LocalTime);
    } else if (zone == QLatin1String("Z")) {
        moment = QDateTime(date, time, Qt::UTC);
    } else {
        const QString digits = QString(zone).remove(':');
        const int hours = digits.mid(1, 2).toInt();
        const int minutes = digits.size() > 3 ? digits.mid(3, 2).toInt() : 0;
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        const int sign = zone.startsWith('-') ? -1 : 1;
        moment = QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
    }
    if (!moment.isValid()) {
        return std::nullopt;
    }
    double seconds = static_cast<double>(moment.toSecsSinceEpoch());
    const QString fraction = match.captured(7);
    if (!fraction.isEmpty()) {
        seconds += fraction.toDouble() / std::pow(10.0, fraction.size());
    }
    return seconds;
}

double entry_time(const pet::json::Json& entry, std::initializer_list<std::string_view> fields) {
    for (std::string_view field : fields) {
        const pet::json::Json* value = pet::json::member(entry, field);
        if (value != nullptr && value->is_string()) {
            if (const auto seconds = parse_iso_seconds(value->get<std::string>())) {
                return *seconds;
            }
        }
    }
    return 0.0;
}

double score_time(const pet::json::Json& entry) {
    return entry_time(entry, {"updated_at", "created_at"});
}

std::string iso_text(const QDateTime& moment) {
    const QDateTime local = moment.toOffsetFromUtc(moment.offsetFromUtc());
    QString text = local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    const int millis = local.time().msec();
    if (millis != 0) {
        // Qt keeps milliseconds; the stored form has six digits.
        text += QStringLiteral(".%1").arg(millis, 3, 10, QLatin1Char('0')) + QStringLiteral("000");
    }
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    text += QStringLiteral("%1%2:%3")
                .arg(offset < 0 ? '-' : '+')
                .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return text.toStdString();
}

double epoch_seconds(const QDateTime& moment) {
    return static_cast<double>(moment.toMSecsSinceEpoch()) / 1000.0;
}

double decay(const pet::json::Json& entry, const QDateTime& now) {
    const double age_days =
        std::max(0.0, (epoch_seconds(now) - score_time(entry)) / SECONDS_PER_DAY);
    return std::pow(0.5, age_days / HALF_LIFE_DAYS);
}

double importance(const pet::json::Json& entry) {
    double weight = lowered_stripped(member_text(entry, "source")) == "manual" ? 1.2 : 1.0;
    if (layer_of(entry) == "lesson") {
        weight *= 1.3;
    }
    return weight;
}

namespace {

bool is_stale_topic(const pet::json::Json& entry, double now_s) {
    const double last =
        std::max({entry_time(entry, {"last_hit_at"}), entry_time(entry, {"updated_at"}),
                  entry_time(entry, {"created_at"})});
    return last > 0.0 && now_s - last >= TOPIC_ARCHIVE_DAYS * SECONDS_PER_DAY;
}

}  // namespace

bool is_archived(const pet::json::Json& entry, const QDateTime& now) {
    if (layer_of(entry) != "topic") {
        return false;
    }
    return truthy(pet::json::member(entry, "archived")) ||
           is_stale_topic(entry, epoch_seconds(now));
}

bool archive_stale_topics(std::vector<pet::json::Json>& entries, const QDateTime& now) {
    bool changed = false;
    const double now_s = epoch_seconds(now);
    for (pet::json::Json& entry : entries) {
        if (!entry.is_object() || layer_of(entry) != "topic" ||
            truthy(pet::json::member(entry, "archived"))) {
            continue;
        }
        if (is_stale_topic(entry, now_s)) {
            entry["archived"] = true;
            changed = true;
        }
    }
    return changed;
}

std::string entry_key(const pet::json::Json& entry) {
    const std::string id = text::trimmed(member_text(entry, "id"));
    if (!id.empty()) {
        return id;
    }
    const std::string text = member_text(entry, "text");
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(text.data(), static_cast<qsizetype>(text.size())), QCryptographicHash::Sha1);
    return "text:" + digest.toHex().toStdString();
}

}  // namespace pet::chat
