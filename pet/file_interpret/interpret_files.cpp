#include "pet/file_interpret/interpret_files.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "pet/base/config_value_rules.h"
#include "pet/base/text_chars.h"

namespace pet::file_interpret {

const char* const INTERPRET_INSTRUCTION =
    "请解读以上文件内容：先用两三句话概括它是什么、讲什么，再列出关键信息点；如果内容读不懂或像乱码"
    "，"
    "就直说。";
const char* const TRUNCATION_LINE = "…（已截断，超出单次解读预算）";

namespace {

constexpr std::array<std::string_view, 30> TEXT_SUFFIXES = {
    "bat", "c",    "cfg", "conf", "cpp", "css", "csv", "go",  "h",    "html",
    "ini", "java", "js",  "json", "jsx", "log", "md",  "ps1", "py",   "rb",
    "rs",  "sh",   "sql", "toml", "ts",  "tsx", "txt", "xml", "yaml", "yml"};

// Big enough that a read costs little, small enough that a cut file is not
// read far beyond its budget.
constexpr qint64 READ_CHUNK_BYTES = 64 * 1024;

const QString FENCE = QStringLiteral("```");

struct FileText {
    QString text;
    bool longer = false;
};

// Up to `max_chars` code points of the file, and whether more follow.
std::optional<FileText> read_chars(const QString& path, qsizetype max_chars, qint64& bytes_read) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    FileText out;
    qsizetype count = 0;
    bool pending_cr = false;
    bool last_high = false;
    // Appends one UTF-16 unit; false once the character past the budget
    // has shown up.
    const auto append_unit = [&](QChar unit) {
        const bool joins = unit.isLowSurrogate() && last_high;
        last_high = unit.isHighSurrogate();
        if (!joins) {
            if (count == max_chars) {
                out.longer = true;
                return false;
            }
            ++count;
        }
        out.text.append(unit);
        return true;
    };
    while (true) {
        const QByteArray chunk = file.read(READ_CHUNK_BYTES);
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                return std::nullopt;
            }
            break;
        }
        bytes_read += chunk.size();
        const QString decoded = decoder(chunk);
        for (const QChar unit : decoded) {
            if (pending_cr) {
                pending_cr = false;
                if (!append_unit(QLatin1Char('\n'))) {
                    return out;
                }
                if (unit == QLatin1Char('\n')) {
                    continue;
                }
            }
            if (unit == QLatin1Char('\r')) {
                pending_cr = true;
                continue;
            }
            // A pair's low half never counts, so no cut falls inside one.
            if (!append_unit(unit)) {
                return out;
            }
        }
    }
    if (pending_cr) {
        append_unit(QLatin1Char('\n'));
    }
    return out;
}

}  // namespace

bool is_interpretable_file(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return false;
    }
    const QByteArray suffix = name.mid(dot + 1).toLower().toUtf8();
    const std::string_view view(suffix.constData(), std::size_t(suffix.size()));
    return std::find(TEXT_SUFFIXES.begin(), TEXT_SUFFIXES.end(), view) != TEXT_SUFFIXES.end();
}

QStringList collect_interpretable(const QStringList& paths, ScanBudget& budget) {
    QStringList kept;
    QSet<QString> seen;
    for (const QString& path : paths) {
        if (seen.contains(path)) {
            continue;
        }
        seen.insert(path);
        if (!is_interpretable_file(path)) {
            continue;
        }
        if (!budget.account()) {
            break;
        }
        if (QFileInfo(path).isFile()) {
            kept.append(path);
        }
    }
    return kept;
}

QStringList collect_interpretable(const QStringList& paths) {
    ScanBudget budget;
    return collect_interpretable(paths, budget);
}

QStringList file_names(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths) {
        names.append(QFileInfo(path).fileName());
    }
    return names;
}

ExtractedText extract_text(const QStringList& paths, qsizetype max_chars) {
    ExtractedText result;
    qsizetype remaining = std::max<qsizetype>(0, max_chars);
    QStringList parts;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        if (remaining == 0) {
            result.skipped.append(name);
            continue;
        }
        std::optional<FileText> read = read_chars(path, remaining, result.bytes_read);
        if (!read) {
            result.skipped.append(name);
            continue;
        }
        QString text = std::move(read->text);
        if (read->longer) {
            text += QLatin1Char('\n') + QString::fromUtf8(TRUNCATION_LINE);
            remaining = 0;
        } else {
            remaining -= text::char_count(text);
        }
        parts.append(QStringLiteral("【文件：") + name + QStringLiteral("】\n") + FENCE +
                     QLatin1Char('\n') + text + QLatin1Char('\n') + FENCE);
    }
    result.content = parts.join(QStringLiteral("\n\n"));
    return result;
}

QString build_interpret_user_text(const QString& content, const QStringList& names,
                                  const QStringList& skipped) {
    const QString separator = QStringLiteral("、");
    QStringList lines;
    lines.append(QStringLiteral("本次拖入的文件：") +
                 (names.isEmpty() ? QStringLiteral("（无）") : names.join(separator)));
    if (!skipped.isEmpty()) {
        lines.append(QStringLiteral("以下文件超出预算，本次未读取：") + skipped.join(separator));
    }
    lines.append(QString());
    lines.append(content);
    lines.append(QString());
    lines.append(QString::fromUtf8(INTERPRET_INSTRUCTION));
    return lines.join(QLatin1Char('\n'));
}

bool interpret_enabled(const json::Json& group) {
    if (!group.is_object()) {
        return true;
    }
    const auto found = group.find("enabled");
    return found == group.end() || config::bool_or_default(*found, true);
}

double interpret_interval_seconds(const json::Json& group) {
    if (!group.is_object()) {
        return INTERVAL_DEFAULT_SECONDS;
    }
    const auto found = group.find("progress_interval_seconds");
    if (found == group.end() || found->is_boolean()) {
        return INTERVAL_DEFAULT_SECONDS;
    }
    return config::float_or_default(*found, INTERVAL_DEFAULT_SECONDS, INTERVAL_FLOOR_SECONDS,
                                    INTERVAL_CEIL_SECONDS);
}

}  // namespace pet::file_interpret
