#include "pet/chat_windows/attachment_rules.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <system_error>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QStringDecoder>

#include "pet/base/file_bytes.h"
#include "pet/base/path_checks.h"
#include "pet/base/text_chars.h"

namespace pet::chat_windows::modern {

namespace fs = std::filesystem;

namespace {

const char* const TEXT_EXTENSIONS[] = {".md",  ".py",  ".csv",  ".log", ".txt",
                                       ".xml", ".yml", ".json", ".yaml"};

fs::path native_path(const QString& path) {
    return fs::path(path.toStdString());
}

// Reserved, never resized: a zero-filled 14 MB string costs as much as
// its encoding on a machine whose fresh pages are dear.
std::string data_url_head(std::string_view mime, std::size_t byte_count) {
    std::string url = "data:" + std::string(mime) + ";base64,";
    url.reserve(url.size() + (byte_count + 2) / 3 * 4);
    return url;
}

// Standard Base64 with padding; only the last piece of a text may have a
// length that is not a multiple of three.
void append_base64(std::string& out, std::string_view bytes) {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    constexpr std::size_t GROUPS = 4096;
    char block[GROUPS * 4];
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i + 3 <= n) {
        char* out_at = block;
        for (std::size_t g = 0; g < GROUPS && i + 3 <= n; ++g, i += 3, out_at += 4) {
            const unsigned v = (unsigned{in[i]} << 16) | (unsigned{in[i + 1]} << 8) | in[i + 2];
            out_at[0] = ALPHABET[v >> 18];
            out_at[1] = ALPHABET[(v >> 12) & 63];
            out_at[2] = ALPHABET[(v >> 6) & 63];
            out_at[3] = ALPHABET[v & 63];
        }
        out.append(block, static_cast<std::size_t>(out_at - block));
    }
    if (i < n) {
        const bool two = i + 1 < n;
        const unsigned v = (unsigned{in[i]} << 16) | (two ? unsigned{in[i + 1]} << 8 : 0u);
        const char tail[4] = {ALPHABET[v >> 18], ALPHABET[(v >> 12) & 63],
                              two ? ALPHABET[(v >> 6) & 63] : '=', '='};
        out.append(tail, 4);
    }
}

// The file encoded as it is read, a few pages at a time, so no copy of
// the whole image is held beside its address; nothing when it cannot be
// read or has grown past the image limit.
std::optional<std::string> data_url_of_file(std::string_view mime, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr qint64 PIECE = 3 * 16384;
    std::string url =
        data_url_head(mime, static_cast<std::size_t>(std::max<qint64>(file.size(), 0)));
    char piece[PIECE];
    qint64 total = 0;
    for (;;) {
        qint64 got = 0;
        // Only the file's last piece may be short: the encoding pads there.
        while (got < PIECE) {
            const qint64 n = file.read(piece + got, PIECE - got);
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                break;
            got += n;
        }
        total += got;
        if (total > MAX_IMAGE_BYTES)
            return std::nullopt;
        append_base64(url, std::string_view(piece, static_cast<std::size_t>(got)));
        if (got < PIECE)
            return url;
    }
}

QString file_name_of(const QString& path) {
    return QFileInfo(path).fileName();
}

// The last dot's part of the name with the dot, lower-cased; empty for a
// name without one and for a name that only starts with a dot.
QString lower_extension(const QString& path) {
    const QString name = file_name_of(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot).toLower();
}

// At most `max_chars` characters of a text file, UTF-8 with bad bytes
// replaced; nothing when it cannot be read. Four bytes hold at most one
// character, so no more than that is read.
std::optional<QString> read_text_prefix(const QString& path, qsizetype max_chars) {
    const fs::path native = native_path(path);
    const FileBytes check = check_regular_file(native, std::numeric_limits<std::size_t>::max());
    if (!check.ok())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(4 * (max_chars + 1));
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(bytes);
    return text::left_chars(decoded, max_chars);
}

}  // namespace

QString guessed_mime_type(const QString& path) {
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name()
                                               : QStringLiteral("application/octet-stream");
}

AttachmentKind attachment_kind(const QString& path) {
    if (guessed_mime_type(path).startsWith(QLatin1String("image/")))
        return AttachmentKind::image;
    const QString extension = lower_extension(path);
    for (const char* text_extension : TEXT_EXTENSIONS) {
        if (extension == QLatin1String(text_extension))
            return AttachmentKind::text;
    }
    return AttachmentKind::unsupported;
}

std::int64_t attachment_bytes(const QString& path) {
    std::error_code error;
    const auto size = fs::file_size(native_path(path), error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

qsizetype attachment_chars(const QString& path) {
    if (attachment_kind(path) != AttachmentKind::text)
        return 0;
    const auto text = read_text_prefix(path, MAX_TEXT_TOTAL_CHARS + 1);
    return text ? text::char_count(*text) : 0;
}

QString absolute_attachment_path(const QString& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(expand_home(path.toStdString()), error);
    if (error)
        return path;
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    return QString::fromStdString(error ? absolute.lexically_normal().string() : resolved.string());
}

AttachmentAdditions validate_attachment_additions(const QStringList& current,
                                                  const QStringList& candidates) {
    AttachmentAdditions result;
    qsizetype count = current.size();
    std::int64_t image_bytes = 0;
    qsizetype text_chars = 0;
    std::set<QString> seen;
    for (const QString& path : current) {
        seen.insert(path);
        switch (attachment_kind(path)) {
            case AttachmentKind::image:
                image_bytes += attachment_bytes(path);
                break;
            case AttachmentKind::text:
                text_chars += attachment_chars(path);
                break;
            case AttachmentKind::unsupported:
                break;
        }
    }
    for (const QString& candidate : candidates) {
        const QString path = absolute_attachment_path(candidate);
        if (seen.count(path) != 0 || !is_file(native_path(path)))
            continue;
        const QString name = file_name_of(path);
        const AttachmentKind kind = attachment_kind(path);
        if (kind == AttachmentKind::unsupported) {
            const QString extension = lower_extension(path);
            result.warnings << QStringLiteral("暂不支持 %1 的文件格式（支持：文本和图片）")
                                   .arg(extension.isEmpty() ? name : extension);
            continue;
        }
        if (count >= MAX_ATTACHMENTS) {
            result.warnings
                << QStringLiteral("附件最多 %1 个，%2 未添加").arg(MAX_ATTACHMENTS).arg(name);
            continue;
        }
        if (kind == AttachmentKind::image) {
            const std::int64_t bytes = attachment_bytes(path);
            if (bytes > MAX_IMAGE_BYTES) {
                result.warnings << QStringLiteral("图片 %1 超过 10MB，未添加").arg(name);
                continue;
            }
            if (image_bytes + bytes > MAX_IMAGE_TOTAL_BYTES) {
                result.warnings << QStringLiteral("图片总大小超过 20MB，%1 未添加").arg(name);
                continue;
            }
            image_bytes += bytes;
        } else {
            const qsizetype chars = attachment_chars(path);
            if (text_chars + chars > MAX_TEXT_TOTAL_CHARS) {
                result.warnings << QStringLiteral("文本总长超过 20 万字符，%1 未添加").arg(name);
                continue;
            }
            text_chars += chars;
        }
        seen.insert(path);
        ++count;
        result.accepted << path;
    }
    return result;
}

QString code_fence_for(const QString& content) {
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : content) {
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return QString(std::max<qsizetype>(3, longest + 1), QLatin1Char('`'));
}

QString attachment_prompt_text(const QStringList& paths, QStringList* unreadable_notices) {
    qsizetype budget = MAX_TEXT_TOTAL_CHARS;
    QStringList blocks;
    for (const QString& path : paths) {
        const QString header =
            QStringLiteral("附件：%1（%2）").arg(file_name_of(path), guessed_mime_type(path));
        if (attachment_kind(path) != AttachmentKind::text) {
            blocks << header;
            continue;
        }
        const std::optional<QString> read = read_text_prefix(path, budget);
        if (!read && unreadable_notices != nullptr) {
            *unreadable_notices
                << QStringLiteral("附件 %1 读取失败，内容未包含在消息中").arg(file_name_of(path));
        }
        QString content = read.value_or(QStringLiteral("[读取失败]"));
        content = text::left_chars(content, budget);
        budget = std::max<qsizetype>(0, budget - text::char_count(content));
        const QString fence = code_fence_for(content);
        blocks << header + QLatin1Char('\n') + fence + QLatin1Char('\n') + content +
                      QLatin1Char('\n') + fence;
    }
    return blocks.join(QStringLiteral("\n\n"));
}

ImageParts image_parts_of(const QStringList& paths) {
    ImageParts result;
    for (const QString& path : paths) {
        const QString mime = guessed_mime_type(path);
        if (!mime.startsWith(QLatin1String("image/")))
            continue;
        const QString name = file_name_of(path);
        const FileBytes check = check_regular_file(native_path(path), LARGE_FILE_CAP_BYTES);
        if (check.status == FileBytes::Status::Missing) {
            result.skipped_notices << QStringLiteral("图片 %1 已不存在，未包含在消息中").arg(name);
            continue;
        }
        if (attachment_bytes(path) > MAX_IMAGE_BYTES) {
            result.skipped_notices << QStringLiteral("图片 %1 超过 10MB，未包含在消息中").arg(name);
            continue;
        }
        // Checked above to be a regular file, so reading cannot block.
        std::optional<std::string> url = data_url_of_file(mime.toStdString(), path);
        if (!url) {
            result.skipped_notices << QStringLiteral("图片 %1 读取失败，未包含在消息中").arg(name);
            continue;
        }
        json::Json part = json::Json::object();
        part["type"] = "image_url";
        part["image_url"] = json::Json::object();
        part["image_url"]["url"] = std::move(*url);
        result.parts.push_back(std::move(part));
    }
    return result;
}

std::string data_url_of(std::string_view mime, std::string_view bytes) {
    std::string url = data_url_head(mime, bytes.size());
    append_base64(url, bytes);
    return url;
}

bool looks_like_real_text(const QString& text) {
    if (text.isEmpty())
        return false;
    if (text.contains(QLatin1Char('\n')) || text::char_count(text) > 260)
        return true;
    QString tail = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    tail = tail.mid(tail.lastIndexOf(QLatin1Char('\\')) + 1);
    const qsizetype dot = tail.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return true;
    static const QStringList image_extensions = {QStringLiteral("png"),  QStringLiteral("jpg"),
                                                 QStringLiteral("jpeg"), QStringLiteral("webp"),
                                                 QStringLiteral("gif"),  QStringLiteral("bmp")};
    return !image_extensions.contains(tail.mid(dot + 1).toLower());
}

}  // namespace pet::chat_windows::modern
