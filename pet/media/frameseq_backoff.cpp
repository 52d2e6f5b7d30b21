#include "pet/media/frameseq_backoff.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <system_error>

#include "pet/base/json_state_files.h"
#include "pet/base/text_chars.h"
#include "pet/media/frameseq_store.h"

namespace fs = std::filesystem;

namespace pet::media {

namespace {

// Far above any real table; a huge file is not ours and reads as empty.
constexpr std::size_t BACKOFF_CAP_BYTES = 4u * 1024 * 1024;

double wall_now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

fs::path backoff_path(const fs::path& root) {
    return root / BACKOFF_NAME;
}

// The temporary name is fixed, so whatever lies there (a leftover, or a link
// planted to redirect the write) is removed and the file made anew, never
// opened through a link.
bool write_new_file(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::remove(path, ec);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0;
}

}  // namespace

std::string backoff_key(const fs::path& video, const fs::path& videos_dir, const fs::path& root) {
    return clip_base_dir(video, videos_dir, root).lexically_relative(root).generic_string();
}

BackoffTable read_backoff(const fs::path& root) {
    BackoffTable table = BackoffTable::object();
    const JsonDictRead read = read_json_object(backoff_path(root), BACKOFF_CAP_BYTES);
    if (!read.ok())
        return table;
    const auto clips = read.data->find("clips");
    if (clips == read.data->end() || !clips->is_object())
        return table;
    for (const auto& [key, entry] : clips->items())
        if (entry.is_object())
            table[key] = entry;
    return table;
}

bool write_backoff(const fs::path& root, const BackoffTable& table) {
    const fs::path target = backoff_path(root);
    std::error_code ec;
    if (!table.is_object() || table.empty()) {
        fs::remove(target, ec);
        return !ec;
    }
    json::Json document = json::Json::object();
    document["version"] = 1;
    document["clips"] = table;
    const std::string text = document.dump(1, ' ', false, json::Json::error_handler_t::replace);
    const fs::path temp = target.string() + std::string(TMP_SUFFIX);
    try {
        if (!write_new_file(temp, text))
            throw std::runtime_error("write");
        atomic_replace_with_retry(temp, target);
    } catch (...) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

double backoff_remaining(const BackoffTable& table, const std::string& key,
                         std::optional<double> now) {
    if (!table.is_object())
        return 0.0;
    const auto entry = table.find(key);
    if (entry == table.end() || !entry->is_object())
        return 0.0;
    const auto retry = entry->find("retry_after");
    if (retry == entry->end() || !retry->is_number())
        return 0.0;
    const double after = retry->get<double>();
    if (!std::isfinite(after) || after == 0.0)
        return 0.0;
    return std::max(0.0, after - now.value_or(wall_now()));
}

double note_failure(BackoffTable& table, const std::string& key, const std::string& error,
                    std::optional<double> now) {
    if (!table.is_object())
        table = BackoffTable::object();
    long long failures = 0;
    const auto entry = table.find(key);
    if (entry != table.end() && entry->is_object()) {
        const auto count = entry->find("failures");
        // A negative or absurd count is as invalid as a missing one.
        if (count != entry->end() && count->is_number_integer() && !count->is_number_unsigned() &&
            count->get<long long>() >= 0 && count->get<long long>() < 1'000'000'000)
            failures = count->get<long long>();
        else if (count != entry->end() && count->is_number_unsigned() &&
                 count->get<unsigned long long>() < 1'000'000'000)
            failures = static_cast<long long>(count->get<unsigned long long>());
    }
    failures += 1;
    const long long exponent = std::min<long long>(failures - 1, 32);
    const double delay =
        std::min(BACKOFF_BASE_S * std::ldexp(1.0, static_cast<int>(exponent)), BACKOFF_MAX_S);
    const QString trimmed = QString::fromStdString(text::trimmed(error));
    json::Json next = json::Json::object();
    next["failures"] = failures;
    next["retry_after"] = now.value_or(wall_now()) + delay;
    next["error"] = text::left_chars(trimmed, BACKOFF_ERROR_CHARS).toStdString();
    // A failed rebuild leaves the bad generation as it was: still bad.
    if (entry != table.end() && entry->is_object()) {
        const auto bad = entry->find(BAD_GENERATION_FIELD);
        if (bad != entry->end())
            next[BAD_GENERATION_FIELD] = *bad;
    }
    table[key] = std::move(next);
    return delay;
}

bool note_success(BackoffTable& table, const std::string& key) {
    if (!table.is_object())
        return false;
    return table.erase(key) > 0;
}

double note_bad_generation(BackoffTable& table, const std::string& key, const fs::path& generation,
                           const fs::path& root, const std::string& error,
                           std::optional<double> now) {
    const double delay = note_failure(table, key, error, now);
    table[key][BAD_GENERATION_FIELD] =
        generation.lexically_normal().lexically_relative(root.lexically_normal()).generic_string();
    return delay;
}

std::set<fs::path> bad_generations_of(const BackoffTable& table, const fs::path& root) {
    std::set<fs::path> bad;
    if (!table.is_object())
        return bad;
    for (const auto& [key, entry] : table.items()) {
        if (!entry.is_object())
            continue;
        const auto field = entry.find(BAD_GENERATION_FIELD);
        if (field != entry.end() && field->is_string() && !field->get<std::string>().empty())
            bad.insert(generation_key_path(root / fs::path(field->get<std::string>())));
    }
    return bad;
}

}  // namespace pet::media
