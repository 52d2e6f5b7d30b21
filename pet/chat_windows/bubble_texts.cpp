#include "pet/chat_windows/bubble_texts.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QUrl>

#include "pet/base/text_chars.h"

namespace pet::chat_windows::modern {

namespace {

bool is_web_activity(const QString& line) {
    return line.startsWith(QStringLiteral("🔍")) || line.startsWith(QStringLiteral("📄"));
}

QString thinking_label(bool done, bool has_reasoning, bool web) {
    if (!done)
        return has_reasoning ? QStringLiteral("💭 深度思考中…") : QStringLiteral("🌐 联网检索中…");
    if (has_reasoning)
        return web ? QStringLiteral("💭 已联网搜索并深度思考") : QStringLiteral("💭 已深度思考");
    return web ? QStringLiteral("🔍 已联网搜索") : QStringLiteral("🌐 联网检索过程");
}

}  // namespace

QString thinking_summary(bool done, bool expanded, const QString& reasoning,
                         const QStringList& activity) {
    const bool web = std::any_of(activity.begin(), activity.end(), is_web_activity);
    QString summary = (expanded ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) +
                      thinking_label(done, !reasoning.isEmpty(), web);
    if (!reasoning.isEmpty()) {
        const auto chars = text::char_count(reasoning);
        summary += QStringLiteral("（%1 字）").arg(chars);
    }
    return summary;
}

QString thinking_body_text(const QString& reasoning, const QStringList& activity) {
    QStringList parts;
    if (!activity.isEmpty())
        parts << activity.join(QLatin1Char('\n'));
    const QString trimmed = reasoning.trimmed();
    if (!trimmed.isEmpty())
        parts << trimmed;
    return parts.join(QStringLiteral("\n\n"));
}

QString avatar_initial(const QString& character_id) {
    const QString trimmed = character_id.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("宠");
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

std::optional<int> deferred_render_delay_ms(double last_render_cost_ms) {
    if (!(last_render_cost_ms > 8.0))
        return std::nullopt;
    const double delay = std::clamp(4.0 * last_render_cost_ms, 50.0, 250.0);
    return static_cast<int>(std::trunc(delay));
}

bool link_opens(const QString& target) {
    const QUrl url(target.trimmed());
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

}  // namespace pet::chat_windows::modern
