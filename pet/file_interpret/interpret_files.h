// The pure side of reading dropped files with the AI: which files are text,
// which of a drop are taken under the scan budget, their text within one
// character budget, and the user message that carries it. Nothing here
// leaves the machine or changes a file.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "pet/base/json_dialect.h"
#include "pet/base/scan_budget.h"

namespace pet::file_interpret {

// Characters of file text per interpretation, all files together.
inline constexpr qsizetype MAX_TEXT_CHARS = 200000;
inline constexpr double INTERVAL_DEFAULT_SECONDS = 15.0;
// The controller's own bounds: the configuration keeps a tighter range.
inline constexpr double INTERVAL_FLOOR_SECONDS = 0.05;
inline constexpr double INTERVAL_CEIL_SECONDS = 3600.0;
extern const char* const INTERPRET_INSTRUCTION;
extern const char* const TRUNCATION_LINE;

// True when the last suffix, in lower case, is one of the text suffixes.
bool is_interpretable_file(const QString& path);

// The existing regular text files among `paths`, in order and without
// repeats. Other suffixes are dropped before any disk access and cost no
// budget; collecting stops where the budget refuses.
QStringList collect_interpretable(const QStringList& paths, ScanBudget& budget);
QStringList collect_interpretable(const QStringList& paths);

struct ExtractedText {
    QString content;
    // Files not read: beyond the budget, or unreadable.
    QStringList skipped;
    // Bytes taken from the disk, for the benchmark.
    qint64 bytes_read = 0;
};

// Each file read as UTF-8 (invalid bytes replaced, CR LF and CR as LF) up
// to the characters left plus one, which tells whether it was cut; never a
// whole large file.
ExtractedText extract_text(const QStringList& paths, qsizetype max_chars = MAX_TEXT_CHARS);

QString build_interpret_user_text(const QString& content, const QStringList& names,
                                  const QStringList& skipped);

// The file names of the paths, in order.
QStringList file_names(const QStringList& paths);

// The `file_interpret` group read defensively: a group that is not an
// object asks; the switch's texts as the configuration reads them.
bool interpret_enabled(const json::Json& group);
double interpret_interval_seconds(const json::Json& group);

}  // namespace pet::file_interpret
