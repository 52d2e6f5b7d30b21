#include "pet/festival/statutory_holidays.h"

#include <mutex>
#include <unordered_map>

namespace pet::festival {

namespace {

struct DaysOff {
    int year;
    int month;
    int day;
    int length;  // consecutive days, weekends of the block included
    const char* name;
};

// From the notices 国办发明电〔2023〕7号, 〔2024〕12号 and 〔2025〕7号; the
// make-up working days they name are left out on purpose.
constexpr DaysOff ARRANGEMENTS[] = {
    {2023, 12, 30, 3, "元旦"},  {2024, 2, 10, 8, "春节"},   {2024, 4, 4, 3, "清明节"},
    {2024, 5, 1, 5, "劳动节"},  {2024, 6, 8, 3, "端午节"},  {2024, 9, 15, 3, "中秋节"},
    {2024, 10, 1, 7, "国庆节"}, {2025, 1, 1, 1, "元旦"},    {2025, 1, 28, 8, "春节"},
    {2025, 4, 4, 3, "清明节"},  {2025, 5, 1, 5, "劳动节"},  {2025, 5, 31, 3, "端午节"},
    {2025, 10, 1, 5, "国庆节"}, {2025, 10, 6, 1, "中秋节"}, {2025, 10, 7, 2, "国庆节"},
    {2026, 1, 1, 3, "元旦"},    {2026, 2, 15, 9, "春节"},   {2026, 4, 4, 3, "清明节"},
    {2026, 5, 1, 5, "劳动节"},  {2026, 6, 19, 3, "端午节"}, {2026, 9, 25, 3, "中秋节"},
    {2026, 10, 1, 7, "国庆节"},
};

constexpr std::size_t CACHE_LIMIT = 1024;

std::optional<std::string> look_up(const QDate& day) {
    if (!day.isValid() || day > statutory_table_end()) {
        return std::nullopt;
    }
    for (const DaysOff& block : ARRANGEMENTS) {
        const QDate first(block.year, block.month, block.day);
        const qint64 offset = first.daysTo(day);
        if (offset >= 0 && offset < block.length) {
            return std::string(block.name);
        }
    }
    return std::nullopt;
}

}  // namespace

QDate statutory_table_end() {
    return {2026, 10, 10};
}

std::optional<std::string> statutory_holiday_name(const QDate& day) {
    static std::mutex lock;
    static std::unordered_map<qint64, std::optional<std::string>> cache;
    const qint64 key = day.isValid() ? day.toJulianDay() : 0;
    {
        std::lock_guard guard(lock);
        if (const auto found = cache.find(key); found != cache.end()) {
            return found->second;
        }
    }
    std::optional<std::string> name = look_up(day);
    std::lock_guard guard(lock);
    if (cache.size() >= CACHE_LIMIT) {
        cache.clear();
    }
    cache.emplace(key, name);
    return name;
}

}  // namespace pet::festival
