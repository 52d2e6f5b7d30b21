#include "pet/chat_windows/reply_typewriter.h"

#include <algorithm>

#include "pet/base/text_chars.h"

namespace pet::chat_windows::modern {

namespace {

// Never ends between the halves of a surrogate pair.
qsizetype common_prefix_length(const QString& a, const QString& b) {
    const qsizetype limit = std::min(a.size(), b.size());
    qsizetype n = 0;
    while (n < limit && a.at(n) == b.at(n))
        ++n;
    if (n > 0 && n < a.size() && a.at(n - 1).isHighSurrogate())
        --n;
    return n;
}

}  // namespace

int typewriter_step(qsizetype pending_chars) {
    const qsizetype step = (pending_chars + 39) / 40;
    return static_cast<int>(std::clamp<qsizetype>(step, 1, 10));
}

void ReplyTypewriter::reset() {
    displayed_.clear();
    pending_.clear();
    final_.reset();
}

void ReplyTypewriter::add_delta(const QString& text) {
    pending_ += text;
}

bool ReplyTypewriter::tick() {
    if (pending_.isEmpty())
        return false;
    const QString step = text::left_chars(pending_, typewriter_step(text::char_count(pending_)));
    displayed_ += step;
    pending_.remove(0, step.size());
    return true;
}

std::optional<QString> ReplyTypewriter::take_final() {
    if (!complete())
        return std::nullopt;
    std::optional<QString> text = std::move(final_);
    final_.reset();
    return text;
}

ReplyTypewriter::Finish ReplyTypewriter::finish(const QString& final_text) {
    if (final_text.trimmed().isEmpty()) {
        pending_.clear();
        final_.reset();
        return Finish::empty;
    }
    final_ = final_text;
    if (!final_text.startsWith(displayed_))
        displayed_.truncate(common_prefix_length(displayed_, final_text));
    pending_ = final_text.mid(displayed_.size());
    return pending_.isEmpty() ? Finish::complete : Finish::draining;
}

std::optional<QString> ReplyTypewriter::take_final_now() {
    if (!final_)
        return std::nullopt;
    displayed_ = *final_;
    pending_.clear();
    return take_final();
}

void ReplyTypewriter::stop() {
    pending_.clear();
    final_.reset();
}

}  // namespace pet::chat_windows::modern
