// Which remembered entries fit a message: a BM25-style score over the
// shared keywords, weighed by decay and importance, at most three entries
// per turn, and the two memory sections of the system prompt. Pure
// computation over entry lists.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QtCore/QDateTime>

#include "pet/base/json_dialect.h"

namespace pet::chat {

inline constexpr int USER_CHAR_LIMIT = 600;
inline constexpr int RECALL_CHAR_LIMIT = 600;
inline constexpr int RECALL_TOP_K = 3;
inline constexpr double BM25_K1 = 1.2;
inline constexpr double BM25_B = 0.6;
inline constexpr double RELATIVE_MIN_RATIO = 0.25;

inline constexpr std::string_view USER_SNAPSHOT_HEADER =
    "【关于用户的记忆】以下是用户的偏好与习惯，回答时自然参考，不要逐字复述。";
inline constexpr std::string_view RECALL_HEADER =
    "【相关记忆】以下是与当前话题相关的记忆，只在有帮助时自然参考，不要逐字复述。";

using IdfTable = std::unordered_map<std::string, double>;

struct CorpusStats {
    IdfTable idf;
    double average_length = 1.0;
};

// N at least 1; idf(k) = ln(1 + (N - df + 0.5) / (df + 0.5)); the average
// keyword count, 1.0 for a corpus without keywords.
CorpusStats corpus_stats(const std::vector<pet::json::Json>& entries);

double score_entry(const pet::json::Json& entry, const std::unordered_set<std::string>& query,
                   const IdfTable& idf, const QDateTime& now, double average_length);

struct RankedEntry {
    double score = 0.0;
    pet::json::Json entry;
};

// Entries outside the user layer and not archived, scoring above 0, best
// first (ties: newer first, then by id). Without both an idf table and an
// average length the statistics come from those candidates.
std::vector<RankedEntry> rank_entries(const std::vector<pet::json::Json>& entries,
                                      std::string_view query, const QDateTime& now,
                                      const IdfTable* idf = nullptr,
                                      std::optional<double> average_length = std::nullopt);

// The walk over ranked entries: those reaching a quarter of the best
// score, the first two even when already seen, later seen ones skipped,
// until max(1, top_k) are chosen.
std::vector<RankedEntry> select_recalled(const std::vector<RankedEntry>& ranked,
                                         const std::set<std::string>& seen, int top_k);

struct RecallResult {
    std::vector<pet::json::Json> entries;
    std::string text;
    std::set<std::string> seen;
};

RecallResult recall(const std::vector<pet::json::Json>& entries, std::string_view query,
                    const std::set<std::string>& seen, const QDateTime& now, int turn_index = 2,
                    int top_k = RECALL_TOP_K, int char_limit = RECALL_CHAR_LIMIT);

// The header and one "- text" line per entry while the whole fits in
// `char_limit` code points; the first entry that does not fit ends it.
// Empty when no entry fits. `rendered` receives the entries written.
std::string render_section(std::string_view header, const std::vector<pet::json::Json>& entries,
                           int char_limit, std::vector<pet::json::Json>* rendered = nullptr);

std::string render_user_snapshot(const std::vector<pet::json::Json>& entries, const QDateTime& now,
                                 int char_limit = USER_CHAR_LIMIT);

}  // namespace pet::chat
