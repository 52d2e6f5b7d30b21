#include "pet/app/pet_log_file.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QDateTime>

#include <unistd.h>

#include "tests/support/temp_data_dir.h"

namespace pet::app {
namespace {
namespace fs = std::filesystem;
using pet::testing::read_file;

std::vector<std::string> lines_of(const fs::path& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

class PetLogFile : public pet::testing::DataDirTest {
  protected:
    fs::path dir() const { return data_.root() / "data"; }
};

TEST(PetLogLine, LocalTimeWithMillisecondsLevelAndMessage) {
    const QDateTime when(QDate(2026, 1, 31), QTime(9, 5, 7, 42));
    EXPECT_EQ(format_log_line(log::Level::Warning, "桌宠 started", when),
              "2026-01-31 09:05:07,042 WARNING 桌宠 started\n");
    EXPECT_EQ(pet_log_file_name(4242), "pet-4242.log");
}

TEST_F(PetLogFile, RotatesBeforeTheLimitKeepingTwoCopies) {
    fs::create_directories(dir());
    const fs::path path = dir() / "pet-1.log";
    {
        RotatingLogFile file(path, PET_LOG_MAX_BYTES, PET_LOG_BACKUP_COUNT);
        // Records of 1000 bytes: 3500 of them pass the limit three times.
        for (int i = 0; i < 3500; ++i) {
            std::string line = std::to_string(i) + " ";
            line.resize(999, 'x');
            file.write(line + "\n");
        }
    }
    const fs::path copy1 = dir() / "pet-1.log.1";
    const fs::path copy2 = dir() / "pet-1.log.2";
    ASSERT_TRUE(fs::exists(copy1));
    ASSERT_TRUE(fs::exists(copy2));
    EXPECT_FALSE(fs::exists(dir() / "pet-1.log.3"));
    for (const auto& file : {path, copy1, copy2}) {
        EXPECT_LT(fs::file_size(file), static_cast<std::uintmax_t>(PET_LOG_MAX_BYTES));
    }
    EXPECT_GE(fs::file_size(copy1), static_cast<std::uintmax_t>(PET_LOG_MAX_BYTES - 1000));
    // The copies are consecutive: .2 ends where .1 begins, .1 where the log begins.
    const auto number = [](const std::string& line) { return std::stoi(line); };
    const auto current = lines_of(path), older = lines_of(copy1), oldest = lines_of(copy2);
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(number(current.back()), 3499);
    EXPECT_EQ(number(older.back()) + 1, number(current.front()));
    EXPECT_EQ(number(oldest.back()) + 1, number(older.front()));
}

TEST_F(PetLogFile, AppendsToAnExistingFileAndRotatesItWhenFull) {
    fs::create_directories(dir());
    const fs::path path = dir() / "pet-2.log";
    std::ofstream(path) << std::string(90, 'a');
    RotatingLogFile file(path, 100, 2);
    file.write("0123456789\n");  // 90 + 11 would pass 100
    EXPECT_EQ(read_file(dir() / "pet-2.log.1"), std::string(90, 'a'));
    EXPECT_EQ(read_file(path), "0123456789\n");
}

TEST_F(PetLogFile, OldLogsOfEveryKindGoOthersStay) {
    fs::create_directories(dir() / "pet-folder.log");
    const auto now = fs::file_time_type::clock::now();
    const auto days = [&](int n) { return now - std::chrono::hours(24 * n); };
    const std::vector<std::pair<std::string, int>> files = {
        {"pet-11.log", 8},
        {"pet-11.log.2", 8},
        {"pet-overlay-gate.log", 30},
        {"pet-overlay-gate.log.1", 8},
        {"pet-12.log", 6},
        {"other.log", 8},
        {"config.json", 30},
        {"xpet-1.log", 8},
    };
    for (const auto& [name, age] : files) {
        std::ofstream(dir() / name) << "x";
        fs::last_write_time(dir() / name, days(age));
    }
    fs::last_write_time(dir() / "pet-folder.log", days(30));

    EXPECT_EQ(cleanup_old_pet_logs(dir(), PET_LOG_MAX_AGE_DAYS, now), 4);
    for (const char* gone :
         {"pet-11.log", "pet-11.log.2", "pet-overlay-gate.log", "pet-overlay-gate.log.1"}) {
        EXPECT_FALSE(fs::exists(dir() / gone)) << gone;
    }
    for (const char* kept :
         {"pet-12.log", "other.log", "config.json", "xpet-1.log", "pet-folder.log"}) {
        EXPECT_TRUE(fs::exists(dir() / kept)) << kept;
    }
    EXPECT_EQ(cleanup_old_pet_logs(data_.root() / "missing"), 0);
}

TEST_F(PetLogFile, SetupWritesInfoAndAboveToTheOwnFileAndSweepsOldLogs) {
    fs::create_directories(dir());
    std::ofstream(dir() / "pet-1.log") << "old";
    fs::last_write_time(dir() / "pet-1.log",
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
    const auto previous_threshold = log::threshold();
    const auto previous_sink = log::set_sink({});

    const fs::path path = setup_logging(dir());
    log::debug("不应写入");
    log::info("一行信息");
    log::set_sink(previous_sink);
    log::set_threshold(previous_threshold);

    EXPECT_EQ(path, dir() / pet_log_file_name(::getpid()));
    EXPECT_FALSE(fs::exists(dir() / "pet-1.log"));
    const auto lines = lines_of(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" INFO 一行信息"), std::string::npos);
    EXPECT_EQ(lines[0][19], ',');  // yyyy-MM-dd HH:mm:ss,zzz
}

}  // namespace
}  // namespace pet::app
