#include "pet/media/frameseq_store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>

#include <QtCore/QCryptographicHash>

#include "pet/base/json_state_files.h"
#include "pet/base/path_checks.h"
#include "pet/base/text_chars.h"
#include "pet/media/pack_checks.h"

namespace fs = std::filesystem;

namespace pet::media {

namespace {

// Far above any real meta.json; a huge file is not one of ours.
constexpr std::size_t META_CAP_BYTES = 1024 * 1024;
constexpr std::size_t HASH_CHUNK_BYTES = 1024 * 1024;

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool contains(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// A real directory: a link is never entered or recorded, so nothing found
// through the store can lead outside the root.
bool is_real_dir(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.symlink_status(ec).type() == fs::file_type::directory && !ec;
}

bool is_frame_name(std::string_view name) {
    return name.size() >= 7 && name.substr(0, 2) == "f_" && name.substr(name.size() - 5) == ".webp";
}

double mtime_seconds(const fs::path& path) {
    std::error_code ec;
    const auto time = fs::last_write_time(path, ec);
    if (ec)
        return 0.0;
    const auto sys = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration<double>(sys.time_since_epoch()).count();
}

bool is_hex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

}  // namespace

bool provision_disabled() {
    const char* value = std::getenv(std::string(ENV_DISABLE).c_str());
    return value != nullptr && text::trimmed(value) == "0";
}

long long lock_retry_delay_ms(int attempt, long long base_ms, long long max_ms) {
    const int step = std::max(1, attempt);
    long long delay = std::max(0LL, base_ms);
    // Doubling stops once the cap is reached (or at zero), so a large
    // attempt neither overflows nor loops for long.
    for (int i = 1; i < step && delay > 0 && delay < max_ms && delay <= LLONG_MAX / 2; ++i)
        delay *= 2;
    return std::min(delay, max_ms);
}

namespace {

std::mutex& hash_observer_lock() {
    static std::mutex lock;
    return lock;
}

SourceHashObserver& hash_observer() {
    static SourceHashObserver observer;
    return observer;
}

}  // namespace

SourceHashObserver set_source_hash_observer(SourceHashObserver observer) {
    std::lock_guard guard(hash_observer_lock());
    std::swap(hash_observer(), observer);
    return observer;
}

std::optional<std::string> source_sha256(const fs::path& video, const CancelPredicate& cancel) {
    if (!is_file(video))
        return std::nullopt;
    std::ifstream in(video, std::ios::binary);
    if (!in)
        return std::nullopt;
    SourceHashObserver observer;
    {
        std::lock_guard guard(hash_observer_lock());
        observer = hash_observer();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::string chunk(HASH_CHUNK_BYTES, '\0');
    long long read = 0;
    while (in) {
        if (cancel && cancel())
            return std::nullopt;
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::streamsize got = in.gcount();
        if (got > 0) {
            hash.addData(QByteArrayView(chunk.data(), static_cast<qsizetype>(got)));
            read += got;
            if (observer)
                observer(video, read);
        }
    }
    if (in.bad())
        return std::nullopt;
    return hash.result().toHex().toStdString();
}

std::string stamp_of(std::string_view identity) {
    return lower_ascii(std::string(identity.substr(0, GEN_STAMP_HEX)));
}

std::optional<std::string> stamp_from_name(std::string_view name) {
    const std::size_t at = name.rfind(GEN_INFIX);
    if (at == std::string_view::npos || at == 0)
        return std::nullopt;
    const std::string_view stamp = name.substr(at + GEN_INFIX.size());
    if (stamp.size() != GEN_STAMP_HEX || !is_hex(stamp))
        return std::nullopt;
    return lower_ascii(std::string(stamp));
}

fs::path clip_base_dir(const fs::path& video, const fs::path& videos_dir, const fs::path& root) {
    fs::path relative = video.lexically_normal().lexically_relative(videos_dir.lexically_normal());
    // A video outside the videos directory would otherwise place its
    // directory outside the root; it gets its bare name instead.
    bool escapes = relative.empty() || relative.is_absolute();
    for (const fs::path& part : relative)
        escapes = escapes || part == "..";
    if (escapes)
        relative = video.filename();
    return root / relative.replace_extension();
}

fs::path clip_out_dir(const fs::path& video, const fs::path& videos_dir, const fs::path& root,
                      std::optional<std::string> identity) {
    const fs::path base = clip_base_dir(video, videos_dir, root);
    if (!identity)
        identity = source_sha256(video);
    if (!identity || identity->size() < GEN_STAMP_HEX)
        return base;
    return base.parent_path() /
           (base.filename().string() + std::string(GEN_INFIX) + stamp_of(*identity));
}

std::vector<fs::path> hot_webms(const fs::path& videos_dir,
                                const std::vector<std::string>& folders) {
    std::vector<fs::path> found;
    std::error_code ec;
    std::vector<fs::path> pending;
    for (fs::directory_iterator it(videos_dir, ec), end; !ec && it != end; it.increment(ec))
        if (is_real_dir(*it) && contains(folders, lower_ascii(it->path().filename().string())))
            pending.push_back(it->path());
    while (!pending.empty()) {
        const fs::path dir = pending.back();
        pending.pop_back();
        std::error_code list_ec;
        for (fs::directory_iterator it(dir, list_ec), end; !list_ec && it != end;
             it.increment(list_ec)) {
            if (is_real_dir(*it))
                pending.push_back(it->path());
            else if (lower_ascii(it->path().extension().string()) == ".webm" && is_file(it->path()))
                found.push_back(it->path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

GenerationMap scan_generations(const fs::path& root) {
    GenerationMap found;
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
        const fs::path dir = pending.back();
        pending.pop_back();
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            if (!is_real_dir(*it))
                continue;
            const std::string name = it->path().filename().string();
            if (stamp_from_name(name)) {
                const std::string base =
                    name.substr(0, name.size() - GEN_INFIX.size() - GEN_STAMP_HEX);
                found[dir / base].push_back(it->path());
            } else {
                pending.push_back(it->path());
            }
        }
    }
    for (auto& [base, dirs] : found) {
        std::vector<std::pair<double, fs::path>> timed;
        for (const fs::path& d : dirs)
            timed.emplace_back(mtime_seconds(d), d);
        std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        for (std::size_t i = 0; i < dirs.size(); ++i)
            dirs[i] = timed[i].second;
    }
    return found;
}

std::optional<json::Json> read_meta(const fs::path& dir) {
    JsonDictRead read = read_json_object(dir / META_NAME, META_CAP_BYTES);
    if (!read.ok())
        return std::nullopt;
    return std::move(read.data);
}

std::string meta_text(double fps, const std::string& source, long long frames,
                      const std::string& identity) {
    json::Json meta = json::Json::object();
    meta["fps"] = std::isfinite(fps) ? fps : 24.0;
    meta["source"] = source;
    meta["frames"] = frames;
    meta["encoder"] = ENCODER_DESC;
    meta["unblend"] = UNBLEND_MARK;
    meta["source_sha256"] = identity;
    return meta.dump(1, ' ', false, json::Json::error_handler_t::replace);
}

long long frames_on_disk(const fs::path& dir) {
    long long count = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (is_frame_name(it->path().filename().native()))
            ++count;
    return ec ? 0 : count;
}

Adoption judge_generation(const AdoptionInput& in, const std::function<long long()>& count_frames) {
    const std::optional<std::string> stamp = stamp_from_name(in.name);
    if (!stamp)
        return Adoption::NotGenerationName;
    if (!in.meta || !in.meta->is_object())
        return Adoption::NoMeta;
    const auto sha = in.meta->find("source_sha256");
    if (sha == in.meta->end() || !sha->is_string())
        return Adoption::BadIdentity;
    const std::string text = lower_ascii(sha->get<std::string>());
    if (text.size() != 64 || !is_hex(text))
        return Adoption::BadIdentity;
    if (text.compare(0, stamp->size(), *stamp) != 0)
        return Adoption::StampMismatch;
    if (text != lower_ascii(in.identity))
        return Adoption::OtherSource;
    const auto frames = in.meta->find("frames");
    if (frames == in.meta->end() || !frames->is_number_integer())
        return Adoption::BadFrameCount;
    // Counts beyond long long cannot match any listing either.
    if (frames->is_number_unsigned() &&
        frames->get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX))
        return Adoption::FrameCountMismatch;
    const long long wanted = frames->get<long long>();
    if (wanted < 1)
        return Adoption::BadFrameCount;
    if (count_frames() != wanted)
        return Adoption::FrameCountMismatch;
    const auto encoder = in.meta->find("encoder");
    if (encoder == in.meta->end() || !encoder->is_string() ||
        encoder->get<std::string>() != ENCODER_DESC)
        return Adoption::OtherEncoder;
    return Adoption::Current;
}

Adoption adoption_of(const fs::path& dir, const std::string& identity) {
    const std::string name = dir.filename().string();
    // The name is judged before anything is read.
    if (!stamp_from_name(name))
        return Adoption::NotGenerationName;
    return judge_generation({name, read_meta(dir), identity}, [&] { return frames_on_disk(dir); });
}

std::optional<json::Json> identity_and_frames_meta(const fs::path& dir,
                                                   const std::string& identity) {
    const std::string name = dir.filename().string();
    if (!stamp_from_name(name))
        return std::nullopt;
    AdoptionInput in{name, read_meta(dir), identity};
    const Adoption verdict = judge_generation(in, [&] { return frames_on_disk(dir); });
    if (verdict != Adoption::Current && verdict != Adoption::OtherEncoder)
        return std::nullopt;
    return std::move(in.meta);
}

std::optional<fs::path> current_generation(const fs::path& video, const fs::path& videos_dir,
                                           const fs::path& root,
                                           const std::optional<std::string>& known_identity) {
    const std::optional<std::string> identity =
        known_identity ? known_identity : source_sha256(video);
    if (!identity)
        return std::nullopt;
    const fs::path base = clip_base_dir(video, videos_dir, root);
    const std::string prefix = base.filename().string() + std::string(GEN_INFIX);
    const std::string stamp = stamp_of(*identity);
    // The stamp may be written in upper case, so the siblings are listed
    // rather than one name being tried.
    std::vector<fs::path> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(base.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (is_real_dir(*it) && name.size() == prefix.size() + GEN_STAMP_HEX &&
            name.compare(0, prefix.size(), prefix) == 0 && stamp_from_name(name) == stamp)
            candidates.push_back(it->path());
    }
    std::sort(candidates.begin(), candidates.end());
    for (const fs::path& dir : candidates)
        if (adoption_of(dir, *identity) == Adoption::Current)
            return dir;
    return std::nullopt;
}

std::optional<fs::path> legacy_frames_dir(const fs::path& video, const fs::path& videos_dir,
                                          const fs::path& root) {
    const fs::path base = clip_base_dir(video, videos_dir, root);
    if (!is_dir(base))
        return std::nullopt;
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec))
        if (is_frame_name(it->path().filename().native()))
            return base;
    return std::nullopt;
}

std::pair<int, std::string> supply_priority(const fs::path& video, const fs::path& videos_dir) {
    fs::path relative = video.lexically_normal().lexically_relative(videos_dir.lexically_normal());
    bool outside = relative.empty() || relative.is_absolute();
    for (const fs::path& part : relative)
        outside = outside || part == "..";
    if (outside)
        relative = video;
    std::string first;
    for (const fs::path& part : relative) {
        if (part != "/") {
            first = lower_ascii(part.string());
            break;
        }
    }
    int group = 2;
    if (first == "idle")
        group = 0;
    else if (first == "move")
        group = 1;
    else if (first == "events")
        group = 3;
    else if (first == "random")
        group = 4;
    return {group, relative.generic_string()};
}

std::vector<PlannedClip> plan_clips(const fs::path& videos_dir, const fs::path& root,
                                    const std::vector<std::string>& folders,
                                    const CancelPredicate& cancel,
                                    const std::set<fs::path>& bad_generations) {
    const GenerationMap generations = scan_generations(root);
    std::vector<PlannedClip> plan;
    for (const fs::path& video : hot_webms(videos_dir, folders)) {
        if (cancel && cancel())
            break;
        const std::optional<std::string> identity = source_sha256(video, cancel);
        if (!identity && cancel && cancel())
            break;
        // An unreadable video is listed under its base directory; the
        // conversion then fails with the identity error.
        PlannedClip clip{video,
                         identity ? clip_out_dir(video, videos_dir, root, identity)
                                  : clip_base_dir(video, videos_dir, root),
                         identity.value_or(std::string()), false};
        const auto known = generations.find(clip_base_dir(video, videos_dir, root));
        if (identity && known != generations.end() && !known->second.empty()) {
            if (const auto current = current_generation(video, videos_dir, root, identity)) {
                if (bad_generations.count(generation_key_path(*current)) == 0)
                    continue;
                clip.rebuild_bad = true;
            }
        }
        plan.push_back(std::move(clip));
    }
    std::stable_sort(plan.begin(), plan.end(), [&](const PlannedClip& a, const PlannedClip& b) {
        return supply_priority(a.video, videos_dir) < supply_priority(b.video, videos_dir);
    });
    return plan;
}

namespace {

std::mutex& ledger_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, int>& ledger() {
    static std::map<std::string, int> counts;
    return counts;
}

std::mutex& live_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::atomic<std::shared_ptr<const std::set<fs::path>>>& live_set() {
    static std::atomic<std::shared_ptr<const std::set<fs::path>>> set{
        std::make_shared<const std::set<fs::path>>()};
    return set;
}

}  // namespace

std::string migration_slot_key(const fs::path& root) {
    std::error_code ec;
    fs::path resolved = fs::canonical(root, ec);
    if (ec) {
        const fs::path absolute = fs::absolute(root, ec);
        resolved = ec ? root : absolute;
    }
    return resolved.lexically_normal().generic_string();
}

bool claim_migration_slot(const fs::path& root, int limit) {
    const std::string key = migration_slot_key(root);
    const std::lock_guard lock(ledger_mutex());
    int& count = ledger()[key];
    if (count >= std::max(0, limit))
        return false;
    ++count;
    return true;
}

fs::path generation_key_path(const fs::path& dir) {
    std::error_code ec;
    fs::path absolute = fs::absolute(dir, ec);
    if (ec)
        absolute = dir;
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename())
        absolute = absolute.parent_path();
    const std::string name = absolute.filename().string();
    if (const auto stamp = stamp_from_name(name))
        return absolute.parent_path() / (name.substr(0, name.size() - GEN_STAMP_HEX) + *stamp);
    return absolute;
}

void protect_generations(const std::vector<fs::path>& dirs) {
    const std::lock_guard lock(live_mutex());
    auto next = std::make_shared<std::set<fs::path>>(*live_set().load());
    for (const fs::path& dir : dirs)
        next->insert(generation_key_path(dir));
    live_set().store(std::move(next));
}

std::shared_ptr<const std::set<fs::path>> live_generations() {
    return live_set().load();
}

}  // namespace pet::media
