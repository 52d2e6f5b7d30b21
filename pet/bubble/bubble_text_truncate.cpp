#include "pet/bubble/bubble_text_truncate.h"

#include "pet/base/text_chars.h"

namespace pet::bubble {

QString truncate_bubble_text(const QString& text, qsizetype limit, const QString& suffix) {
    if (text.isNull())
        return QString(QLatin1String(""));
    if (limit <= 0 || text::char_count(text) <= limit)
        return text;
    return text::left_chars(text, limit) + suffix;
}

}  // namespace pet::bubble
