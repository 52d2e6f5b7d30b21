#include "pet/quick_chat/quick_chat_preview.h"

#include "pet/bubble/bubble_text_truncate.h"

namespace pet::quick_chat {

Preview preview_of(const QString& full_reply) {
    Preview preview;
    preview.text = bubble::truncate_bubble_text(full_reply, PREVIEW_LIMIT, PREVIEW_SUFFIX);
    preview.truncated = preview.text != full_reply;
    return preview;
}

}  // namespace pet::quick_chat
