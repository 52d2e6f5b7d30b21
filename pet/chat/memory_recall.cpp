#include "pet/chat/memory_recall.h"

#include <algorithm>
#include <cmath>

#include "pet/base/json_text.h"
#include "pet/base/text_chars.h"
#include "pet/chat/memory_entry_rules.h"
#include "pet/chat/memory_keywords.h"

namespace pet::chat {

namespace {

using pet::json::Json;

// Keywords and times of one entry, worked out once per recall.
struct Prepared {
    const Json* entry;
    std::vector<std::string> keywords;
};

std::vector<Prepared> prepare(const std::vector<Json>& entries) {
    std::vector<Prepared> out;
    out.reserve(entries.size());
    for (const Json& entry : entries) {
        out.push_back({&entry, entry_keywords(entry)});
    }
    return out;
}

CorpusStats stats_of(const std::vector<Prepared>& corpus) {
    CorpusStats stats;
    const double n = static_cast<double>(std::max<std::size_t>(1, corpus.size()));
    std::unordered_map<std::string, int> df;
    std::size_t total = 0;
    for (const Prepared& item : corpus) {
        total += item.keywords.size();
        for (const std::string& keyword : item.keywords) {
            ++df[keyword];
        }
    }
    for (const auto& [keyword, count] : df) {
        stats.idf[keyword] = std::log(1.0 + (n - count + 0.5) / (count + 0.5));
    }
    stats.average_length = total == 0 ? 1.0 : std::max(1e-9, static_cast<double>(total) / n);
    return stats;
}

std::size_t char_count(const std::string& text) {
    return static_cast<std::size_t>(text::char_count(QString::fromStdString(text)));
}

double score_prepared(const Prepared& item, const std::unordered_set<std::string>& query,
                      const IdfTable& idf, const QDateTime& now, double average_length) {
    if (item.keywords.empty() || query.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    bool matched = false;
    bool long_match = false;
    for (const std::string& keyword : item.keywords) {
        if (query.count(keyword) == 0) {
            continue;
        }
        matched = true;
        long_match = long_match || char_count(keyword) >= 2;
        if (const auto found = idf.find(keyword); found != idf.end()) {
            sum += found->second;
        }
    }
    // Single characters alone never justify an injection.
    if (!matched || !long_match || sum <= 0.0) {
        return 0.0;
    }
    const double length =
        average_length > 0.0 ? average_length : static_cast<double>(item.keywords.size());
    const double denominator =
        1.0 +
        BM25_K1 * (1.0 - BM25_B + BM25_B * static_cast<double>(item.keywords.size()) / length);
    const double bm25 = sum * (BM25_K1 + 1.0) / denominator;
    return bm25 * decay(*item.entry, now) * importance(*item.entry);
}

std::unordered_set<std::string> query_set(std::string_view query) {
    const std::vector<std::string> words = extract_keywords(query, QUERY_KEYWORD_LIMIT);
    return {words.begin(), words.end()};
}

std::string id_text(const Json& entry) {
    const Json* id = pet::json::member(entry, "id");
    return id ? json_as_text(*id) : std::string();
}

std::vector<RankedEntry> rank_prepared(const std::vector<Prepared>& all,
                                       const std::unordered_set<std::string>& query,
                                       const QDateTime& now, const IdfTable* idf,
                                       std::optional<double> average_length) {
    if (query.empty()) {
        return {};
    }
    std::vector<Prepared> candidates;
    for (const Prepared& item : all) {
        if (layer_of(*item.entry) != "user" && !is_archived(*item.entry, now)) {
            candidates.push_back(item);
        }
    }
    CorpusStats stats;
    if (idf != nullptr && average_length) {
        stats.idf = *idf;
        stats.average_length = *average_length;
    } else {
        stats = stats_of(candidates);
        if (idf != nullptr) {
            stats.idf = *idf;
        }
    }
    struct Scored {
        RankedEntry ranked;
        double time;
        std::string id;
    };
    std::vector<Scored> scored;
    for (const Prepared& item : candidates) {
        const double score = score_prepared(item, query, stats.idf, now, stats.average_length);
        if (score > 0.0) {
            scored.push_back({{score, *item.entry}, score_time(*item.entry), id_text(*item.entry)});
        }
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        if (a.ranked.score != b.ranked.score) {
            return a.ranked.score > b.ranked.score;
        }
        if (a.time != b.time) {
            return a.time > b.time;
        }
        return a.id < b.id;
    });
    std::vector<RankedEntry> out;
    out.reserve(scored.size());
    for (Scored& item : scored) {
        out.push_back(std::move(item.ranked));
    }
    return out;
}

}  // namespace

CorpusStats corpus_stats(const std::vector<Json>& entries) {
    return stats_of(prepare(entries));
}

double score_entry(const Json& entry, const std::unordered_set<std::string>& query,
                   const IdfTable& idf, const QDateTime& now, double average_length) {
    return score_prepared({&entry, entry_keywords(entry)}, query, idf, now, average_length);
}

std::vector<RankedEntry> rank_entries(const std::vector<Json>& entries, std::string_view query,
                                      const QDateTime& now, const IdfTable* idf,
                                      std::optional<double> average_length) {
    return rank_prepared(prepare(entries), query_set(query), now, idf, average_length);
}

std::vector<RankedEntry> select_recalled(const std::vector<RankedEntry>& ranked,
                                         const std::set<std::string>& seen, int top_k) {
    std::vector<RankedEntry> selected;
    if (ranked.empty()) {
        return selected;
    }
    const double cutoff = ranked.front().score * RELATIVE_MIN_RATIO;
    const std::size_t wanted = static_cast<std::size_t>(std::max(1, top_k));
    std::size_t position = 0;
    for (const RankedEntry& candidate : ranked) {
        if (selected.size() >= wanted) {
            break;
        }
        if (candidate.score <= 0.0 || candidate.score < cutoff) {
            continue;
        }
        ++position;
        // The best two stay in view even when already seen, so an ongoing
        // topic keeps its memory; later places go to fresh entries.
        if (position >= 3 && seen.count(entry_key(candidate.entry)) != 0) {
            continue;
        }
        selected.push_back(candidate);
    }
    return selected;
}

std::string render_section(std::string_view header, const std::vector<Json>& entries,
                           int char_limit, std::vector<Json>* rendered) {
    QString section = QString::fromUtf8(header.data(), static_cast<qsizetype>(header.size()));
    bool added = false;
    for (const Json& entry : entries) {
        const Json* text = pet::json::member(entry, "text");
        const std::string line = text ? text::trimmed(json_as_text(*text)) : std::string();
        if (line.empty()) {
            continue;
        }
        const QString candidate = section + QStringLiteral("\n- ") + QString::fromStdString(line);
        if (text::char_count(candidate) > char_limit) {
            break;
        }
        section = candidate;
        added = true;
        if (rendered != nullptr) {
            rendered->push_back(entry);
        }
    }
    return added ? section.toStdString() : std::string();
}

RecallResult recall(const std::vector<Json>& entries, std::string_view query,
                    const std::set<std::string>& seen, const QDateTime& now, int turn_index,
                    int top_k, int char_limit) {
    RecallResult result;
    result.seen = seen;
    if (turn_index <= 1) {
        return result;  // the first turn never recalls
    }
    const std::vector<Prepared> all = prepare(entries);
    // Statistics over every live entry, user layer included, so the size of
    // the candidate set does not change the order.
    std::vector<Prepared> live;
    for (const Prepared& item : all) {
        if (!is_archived(*item.entry, now)) {
            live.push_back(item);
        }
    }
    const CorpusStats stats = stats_of(live);
    const std::vector<RankedEntry> ranked =
        rank_prepared(all, query_set(query), now, &stats.idf, stats.average_length);
    if (ranked.empty()) {
        return result;
    }
    std::vector<Json> selected;
    for (RankedEntry& item : select_recalled(ranked, seen, top_k)) {
        selected.push_back(std::move(item.entry));
    }
    result.text = render_section(RECALL_HEADER, selected, char_limit, &result.entries);
    for (const Json& entry : result.entries) {
        result.seen.insert(entry_key(entry));
    }
    return result;
}

std::string render_user_snapshot(const std::vector<Json>& entries, const QDateTime& now,
                                 int char_limit) {
    struct Weighted {
        double weight;
        double time;
        const Json* entry;
    };
    std::vector<Weighted> users;
    for (const Json& entry : entries) {
        const Json* text = pet::json::member(entry, "text");
        if (layer_of(entry) == "user" && text && !text::trimmed(json_as_text(*text)).empty()) {
            users.push_back({importance(entry) * decay(entry, now), score_time(entry), &entry});
        }
    }
    std::stable_sort(users.begin(), users.end(), [](const Weighted& a, const Weighted& b) {
        if (a.weight != b.weight) {
            return a.weight > b.weight;
        }
        return a.time > b.time;
    });
    std::vector<Json> ordered;
    for (const Weighted& item : users) {
        ordered.push_back(*item.entry);
    }
    return render_section(USER_SNAPSHOT_HEADER, ordered, char_limit);
}

}  // namespace pet::chat
