// What may be attached to a chat message and how attachments travel: the
// kinds (images by the platform's type table, a fixed list of text
// extensions), the limits with their warnings, and the text block and
// image parts a request carries. Plain functions over paths and files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "pet/base/json_dialect.h"

namespace pet::chat_windows::modern {

inline constexpr int MAX_ATTACHMENTS = 10;
inline constexpr std::int64_t MAX_IMAGE_BYTES = 10485760;
inline constexpr std::int64_t MAX_IMAGE_TOTAL_BYTES = 20971520;
inline constexpr qsizetype MAX_TEXT_TOTAL_CHARS = 200000;

enum class AttachmentKind { image, text, unsupported };

// The platform's MIME type for the file name, or application/octet-stream.
QString guessed_mime_type(const QString& path);
AttachmentKind attachment_kind(const QString& path);
// The byte size, 0 when it cannot be read.
std::int64_t attachment_bytes(const QString& path);
// Characters of a text file decoded as UTF-8 (bad bytes replaced), at
// most MAX_TEXT_TOTAL_CHARS + 1; 0 for other files and unreadable ones.
qsizetype attachment_chars(const QString& path);

// Absolute, home expanded, links resolved.
QString absolute_attachment_path(const QString& path);

struct AttachmentAdditions {
    QStringList accepted;
    QStringList warnings;
};

// Which `candidates` may join `current`, in candidate order, and a warning
// for each refused one (a repeat, a folder or a missing path is skipped
// without one).
AttachmentAdditions validate_attachment_additions(const QStringList& current,
                                                  const QStringList& candidates);

// A fence of backticks longer than any run of backticks in `content` (at
// least three), so a file's own fences cannot close it early.
QString code_fence_for(const QString& content);

// The attachments' header lines with each text file's content fenced, cut
// so all contents together stay within MAX_TEXT_TOTAL_CHARS; empty without
// attachments. A text file that cannot be read says so in its block and,
// when `unreadable_notices` is given, gets a line there for the user.
QString attachment_prompt_text(const QStringList& paths, QStringList* unreadable_notices = nullptr);

struct ImageParts {
    // OpenAI-style content parts: {"type": "image_url", "image_url":
    // {"url": "data:<mime>;base64,<data>"}}.
    std::vector<json::Json> parts;
    // One line per image left out, for the user.
    QStringList skipped_notices;
};
ImageParts image_parts_of(const QStringList& paths);

// "data:<mime>;base64,<standard Base64>", written in one pass into one
// string: two 10 MB images are encoded while the GUI thread waits.
std::string data_url_of(std::string_view mime, std::string_view bytes);

// Whether a pasted text is the user's words rather than the file name a
// screenshot tool puts beside an image.
bool looks_like_real_text(const QString& text);

}  // namespace pet::chat_windows::modern
