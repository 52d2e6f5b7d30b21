// The program file as a process: routing, the --slot and --instance checks,
// the single-instance gate between two real pet processes, and its log.
#include <csignal>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <QProcess>

#include "pet/app/instance_gate.h"
#include "pet/app/pet_log_file.h"
#include "pet/base/config_write_lock.h"
#include "pet/base/data_dir.h"
#include "pet/base/json_dialect.h"
#include "pet/media/frameseq_store.h"
#include "pet/profiles/active_pet_set.h"
#include "tests/app/program_process.h"
#include "tests/support/scoped_env.h"

namespace pet::app {
namespace {
namespace fs = std::filesystem;
using pet::testing::read_file;
using testing::start_program;
using testing::wait_until;

// Starting up under a sanitizer on a busy two-core machine takes seconds.
constexpr int PROCESS_BOUND_MS = 120'000;

// What /proc/<pid>/stat tells of a process; nothing once it is gone.
struct ProcStat {
    std::string command;
    char state = 0;
    pid_t parent = 0;
    pid_t group = 0;
};

std::optional<ProcStat> proc_stat(pid_t pid) {
    const std::string stat = read_file(fs::path("/proc") / std::to_string(pid) / "stat");
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) {
        return std::nullopt;
    }
    ProcStat out;
    out.command = stat.substr(open + 1, close - open - 1);
    std::istringstream fields(stat.substr(close + 1));
    fields >> out.state >> out.parent >> out.group;
    return out;
}

// `pid`'s descendants now, read from /proc.
std::set<pid_t> descendants(pid_t pid) {
    std::set<pid_t> found = {pid};
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            const auto stat = proc_stat(std::stoi(name));
            if (stat && found.count(stat->parent) && found.insert(std::stoi(name)).second) {
                grew = true;
            }
        }
    }
    found.erase(pid);
    return found;
}

bool process_alive(pid_t pid) {
    const auto stat = proc_stat(pid);
    return stat && stat->state != 'Z';
}

// The live decoder children of `pid`.
std::set<pid_t> decoder_children(pid_t pid) {
    std::set<pid_t> out;
    for (const pid_t child : descendants(pid)) {
        const auto stat = proc_stat(child);
        if (stat && stat->state != 'Z' && stat->command == "ffmpeg") {
            out.insert(child);
        }
    }
    return out;
}

// The lines in this order, each after the one before.
void expect_in_order(const std::string& log, std::initializer_list<const char*> lines) {
    std::size_t at = 0;
    for (const char* line : lines) {
        const auto found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
}

std::size_t count_of(const std::string& text, const std::string& fragment) {
    std::size_t n = 0;
    for (auto at = text.find(fragment); at != std::string::npos;
         at = text.find(fragment, at + fragment.size())) {
        ++n;
    }
    return n;
}

// What every ordinary end of the pet writes, in this order.
const std::initializer_list<const char*> QUIT_LINES = {
    "收到终止信号，退出", "退出收口开始", "退出收口完成", "收到会话结束通知（about_to_quit）",
    "会话结束：已停止全部 ffmpeg reader"};

class PetProcess : public pet::testing::DataDirTest {
  protected:
    fs::path dir() const { return data_dir(); }
    std::string trace() const { return read_file(dir() / GATE_TRACE_NAME); }

    // Runs to the end; the exit code, or -1 when it did not end in time.
    int run(const QStringList& arguments, QByteArray* output = nullptr) {
        QProcess process;
        process.setProcessEnvironment(testing::program_environment(data_));
        process.start(testing::program_path(), arguments);
        if (!process.waitForFinished(PROCESS_BOUND_MS)) {
            process.kill();
            process.waitForFinished(10'000);
            return -1;
        }
        if (output) {
            *output = process.readAllStandardError();
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    // Starts a pet and waits until it holds the gate and has entered its
    // event loop. With `own_group` the pet leads a process group, as a
    // program started from a terminal's shell does.
    void start_pet(QProcess& process, bool own_group = false) {
        if (own_group) {
            process.setChildProcessModifier([] { ::setpgid(0, 0); });
        }
        start_program(process, data_, {});
        ASSERT_TRUE(process.waitForStarted(PROCESS_BOUND_MS));
        const std::string pid = std::to_string(process.processId());
        const fs::path log = dir() / pet_log_file_name(process.processId());
        ASSERT_TRUE(wait_until(
            [&] {
                return read_file(log).find("进入事件循环") != std::string::npos ||
                       process.state() == QProcess::NotRunning;
            },
            PROCESS_BOUND_MS / 1000.0));
        ASSERT_EQ(process.state(), QProcess::Running) << "pet " << pid << " ended early";
        ASSERT_NE(trace().find("acquired pid=" + pid + " lock="), std::string::npos) << trace();
    }

    void stop_pet(QProcess& process) {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(PROCESS_BOUND_MS));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }
};

TEST_F(PetProcess, BadSlotEndsWithOneBeforeAnyFileExists) {
    const std::pair<QStringList, std::string> cases[] = {
        {{"--slot", "129"}, "无效的 --slot 参数 (必须在 0~128 范围内): 129"},
        {{"--slot", "-1"}, "无效的 --slot 参数 (必须在 0~128 范围内): -1"},
        {{"--slot", "x"}, "无效的 --slot 参数: x"},
        {{"--slot"}, "缺少 --slot 参数值"},
    };
    for (const auto& [arguments, message] : cases) {
        QByteArray output;
        EXPECT_EQ(run(arguments, &output), 1) << arguments.join(' ').toStdString();
        EXPECT_NE(output.toStdString().find(message), std::string::npos) << output.toStdString();
    }
    EXPECT_TRUE(fs::is_empty(data_.config_home()));
    EXPECT_TRUE(fs::is_empty(data_.cache_home()));
}

TEST_F(PetProcess, SmallKindsAreRoutedAndABadInstanceEndsWithOne) {
    QByteArray output;
    EXPECT_EQ(run({"--settings", "--instance", "../x"}, &output), 1);
    EXPECT_NE(output.toStdString().find("无效的 --instance 参数"), std::string::npos);
    // A kind whose worker this build does not carry says so and ends with
    // an error code of its own, before touching the data folder.
    EXPECT_EQ(run({"--ocr-worker"}), 2);
    EXPECT_EQ(run({"--ocr-worker", "--settings", "--instance", "../x"}), 1);
    EXPECT_TRUE(fs::is_empty(data_.config_home()));
}

TEST_F(PetProcess, SecondPetEndsWithZeroAndTheFirstRunsOn) {
    QProcess first;
    start_pet(first);
    const qint64 first_pid = first.processId();
    const std::string first_log = read_file(dir() / pet_log_file_name(first_pid));
    EXPECT_NE(first_log.find("kyv-pet-standalone 启动 (slot: 0, instance: )"), std::string::npos)
        << first_log;

    QProcess second;
    start_program(second, data_, {"--slot", "3"});
    ASSERT_TRUE(second.waitForStarted(PROCESS_BOUND_MS));
    const qint64 second_pid = second.processId();  // 0 once it has ended
    ASSERT_TRUE(second.waitForFinished(PROCESS_BOUND_MS));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), DUPLICATE_EXIT_CODE);
    const std::string refused = "refused pid=" + std::to_string(second_pid) +
                                " holder=" + std::to_string(first_pid) + " lock=";
    EXPECT_NE(trace().find(refused), std::string::npos) << trace();
    // The refused start wrote no log of its own.
    EXPECT_FALSE(fs::exists(dir() / pet_log_file_name(second_pid)));

    EXPECT_EQ(first.state(), QProcess::Running);
    stop_pet(first);
    EXPECT_FALSE(fs::exists(dir() / GATE_LOCK_NAME));
}

TEST_F(PetProcess, LockOfAKilledPetIsTakenOverAtOnce) {
    QProcess crashed;
    start_pet(crashed);
    crashed.kill();
    ASSERT_TRUE(crashed.waitForFinished(PROCESS_BOUND_MS));
    ASSERT_TRUE(fs::exists(dir() / GATE_LOCK_NAME));

    QProcess next;
    start_pet(next);
    stop_pet(next);
}

TEST_F(PetProcess, DamagedSlot0ProfileIsKeptAndThePetRunsOn) {
    const fs::path profile = dir() / "config-slot-0.json";
    const std::string damaged = "{\"version\": 2, \"settings\": [1, 2";
    fs::create_directories(dir());
    { std::ofstream(profile, std::ios::binary) << damaged; }
    QProcess pet;
    start_pet(pet);
    const std::string log = read_file(dir() / pet_log_file_name(pet.processId()));
    EXPECT_NE(
        log.find("启动：slot0 档案不可信（target-corrupt），已跳过这只桌宠；原文件保留未改：" +
                 profile.string() + "。"),
        std::string::npos)
        << log;
    // No bubble can show it yet: the diagnosis is announced in the log.
    EXPECT_NE(log.find("slot0 档案降级提示无法上屏（无可见桌宠/托盘）：slot0 档案不可信"),
              std::string::npos)
        << log;
    EXPECT_EQ(read_file(profile), damaged);
    stop_pet(pet);
    EXPECT_EQ(read_file(profile), damaged);
}

TEST_F(PetProcess, AStartUpFailureBoxSaysWhatIsDamagedAndEndsOnEachTerminationSignal) {
    const fs::path config = dir() / "config.json";
    fs::create_directories(dir());
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        { std::ofstream(config, std::ios::binary) << "{\"rx\": 10, "; }
        QProcess pet;
        start_program(pet, data_, {});
        ASSERT_TRUE(pet.waitForStarted(PROCESS_BOUND_MS));
        const auto pid = static_cast<pid_t>(pet.processId());
        const fs::path log = dir() / pet_log_file_name(pid);
        ASSERT_TRUE(wait_until(
            [&] {
                return read_file(log).find("启动失败提示框") != std::string::npos ||
                       pet.state() == QProcess::NotRunning;
            },
            PROCESS_BOUND_MS / 1000.0))
            << read_file(log);
        ASSERT_EQ(pet.state(), QProcess::Running) << read_file(log);
        const std::string text = read_file(log);
        EXPECT_NE(text.find("文件：" + config.string()), std::string::npos) << text;
        EXPECT_NE(text.find("问题：内容已损坏"), std::string::npos) << text;
        EXPECT_NE(text.find("处理："), std::string::npos) << text;

        // The box stands open; the signal ends it and the process.
        ::kill(pid, signal);
        ASSERT_TRUE(pet.waitForFinished(PROCESS_BOUND_MS)) << read_file(log);
        EXPECT_EQ(pet.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(pet.exitCode(), 1);
        EXPECT_FALSE(fs::exists(dir() / GATE_LOCK_NAME));
    }
    // The gate is free again: the next start runs.
    fs::remove(config);
    QProcess next;
    start_pet(next);
    stop_pet(next);
}

TEST_F(PetProcess, TermRunsTheQuitStepsInOrderAndLeavesNoChildBehind) {
    QProcess pet;
    start_pet(pet);
    const auto pid = static_cast<pid_t>(pet.processId());
    const fs::path log_path = dir() / pet_log_file_name(pet.processId());
    const std::set<pid_t> children = descendants(pid);

    stop_pet(pet);

    expect_in_order(read_file(log_path), QUIT_LINES);
    for (const pid_t child : children) {
        EXPECT_TRUE(wait_until([child] { return !process_alive(child); }, 10.0)) << child;
    }
    // The main pet's position went to its own profile on the way out.
    const std::string profile = read_file(dir() / "config-slot-0.json");
    EXPECT_NE(profile.find("\"rx\""), std::string::npos) << profile;
    EXPECT_NE(profile.find("\"ry\""), std::string::npos) << profile;
}

// A new installation's choice of modules (none) is stored by its first
// start and survives its quit, the settings window and the next start; the
// settings window ended by a termination signal takes the session end.
TEST_F(PetProcess, NewInstallationStaysNewAndTermEndsTheSettingsAsTheSessionEnd) {
    const json::Json none{{"version", 1}, {"enabled", json::Json::array()}};
    const auto stored_choice = [&] {
        const json::Json file = json::parse(read_file(dir() / "config.json"));
        return file.is_object() ? file.value("feature_activation", json::Json()) : json::Json();
    };
    QProcess first;
    start_pet(first);
    const std::string first_log = read_file(dir() / pet_log_file_name(first.processId()));
    EXPECT_NE(first_log.find("功能模块激活：新装安装，初始启用集合 0 项"), std::string::npos)
        << first_log;
    stop_pet(first);
    EXPECT_EQ(stored_choice(), none);

    QProcess settings;
    start_program(settings, data_, {"--settings"});
    ASSERT_TRUE(settings.waitForStarted(PROCESS_BOUND_MS));
    const fs::path settings_log = dir() / pet_log_file_name(settings.processId());
    ASSERT_TRUE(wait_until(
        [&] {
            return read_file(settings_log).find("设置窗口已打开") != std::string::npos ||
                   settings.state() == QProcess::NotRunning;
        },
        PROCESS_BOUND_MS / 1000.0))
        << read_file(settings_log);
    ::kill(static_cast<pid_t>(settings.processId()), SIGTERM);
    ASSERT_TRUE(settings.waitForFinished(PROCESS_BOUND_MS)) << read_file(settings_log);
    EXPECT_EQ(settings.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(settings.exitCode(), 0);
    const std::string settings_text = read_file(settings_log);
    EXPECT_EQ(count_of(settings_text, "会话结束：设置窗按最大 best-effort 收口"), 1u)
        << settings_text;
    EXPECT_EQ(stored_choice(), none);

    QProcess second;
    start_pet(second);
    const std::string second_log = read_file(dir() / pet_log_file_name(second.processId()));
    stop_pet(second);
    EXPECT_EQ(second_log.find("功能模块激活："), std::string::npos) << second_log;
    EXPECT_EQ(stored_choice(), none);
}

TEST_F(PetProcess, PerformanceCountersAskedForAreWrittenAtANormalExit) {
    const fs::path output = data_.root() / "perf.json";
    const pet::testing::ScopedEnv on("PET_PERF_STATS", "1");
    const pet::testing::ScopedEnv file("PET_PERF_STATS_FILE", output.string());
    QProcess pet;
    start_pet(pet);
    stop_pet(pet);

    const std::string written = read_file(output);
    ASSERT_FALSE(written.empty()) << "no snapshot at " << output;
    EXPECT_TRUE(pet::json::parse(written).is_object()) << written;
}

TEST_F(PetProcess, TermDuringStartUpStillEndsThroughTheQuitSteps) {
    QProcess pet;
    pid_t pid = 0;
    {
        // The pet cannot pass the slot-0 migration while the directory's
        // write lock is held here, so the signal surely comes before its
        // event loop runs.
        fs::create_directories(dir());
        const config_write_lock held(dir());
        start_program(pet, data_, {});
        ASSERT_TRUE(pet.waitForStarted(PROCESS_BOUND_MS));
        pid = static_cast<pid_t>(pet.processId());
        const fs::path log = dir() / pet_log_file_name(pid);
        ASSERT_TRUE(wait_until(
            [&] {
                return read_file(log).find("kyv-pet-standalone 启动") != std::string::npos ||
                       pet.state() == QProcess::NotRunning;
            },
            PROCESS_BOUND_MS / 1000.0));
        ASSERT_EQ(read_file(log).find("进入事件循环"), std::string::npos);
        ::kill(pid, SIGTERM);
    }
    // Every child it starts on the way, until it has ended.
    std::set<pid_t> children;
    ASSERT_TRUE(wait_until(
        [&] {
            children.merge(descendants(pid));
            return pet.waitForFinished(20) || pet.state() == QProcess::NotRunning;
        },
        PROCESS_BOUND_MS / 1000.0));
    EXPECT_EQ(pet.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(pet.exitCode(), 0);
    const std::string log = read_file(dir() / pet_log_file_name(pid));
    expect_in_order(log, {"进入事件循环"});
    expect_in_order(log, QUIT_LINES);
    for (const pid_t child : children) {
        EXPECT_TRUE(wait_until([child] { return !process_alive(child); }, 10.0)) << child;
    }
}

TEST_F(PetProcess, CtrlCReachesThePetAloneWhichEndsItsDecodersInOrder) {
    // The pets play their test's own character copy with decoders only:
    // no sequence converted before or while they run replaces them.
    pet::testing::ScopedEnv decoders_only(std::string(media::ENV_DISABLE), "0");
    // Two pets, each with a library of its own.
    fs::create_directories(dir());
    ASSERT_TRUE(save_active_set(dir(), json::Json::array({0, 2}), OnBroken::BackupOverwrite).ok());
    QProcess pet;
    start_pet(pet, /*own_group=*/true);
    const auto pid = static_cast<pid_t>(pet.processId());
    const fs::path log_path = dir() / pet_log_file_name(pid);
    EXPECT_EQ(count_of(read_file(log_path), "素材加载完成：vurodadu "), 2u) << read_file(log_path);

    std::set<pid_t> decoders;
    ASSERT_TRUE(wait_until(
        [&] {
            decoders = decoder_children(pid);
            return !decoders.empty();
        },
        PROCESS_BOUND_MS / 1000.0));
    for (const pid_t decoder : decoders) {
        const auto stat = proc_stat(decoder);
        ASSERT_TRUE(stat) << decoder;
        EXPECT_EQ(stat->group, decoder) << "a decoder leads a group of its own";
        EXPECT_NE(stat->group, pid);
    }

    // What a terminal does on Ctrl+C: the signal to its foreground group.
    ASSERT_EQ(::kill(-pid, SIGINT), 0);
    ASSERT_TRUE(pet.waitForFinished(PROCESS_BOUND_MS));
    EXPECT_EQ(pet.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(pet.exitCode(), 0);
    const std::string log = read_file(log_path);
    expect_in_order(log, QUIT_LINES);
    // The pet stopped its clips: no decoder died under a playing clip.
    EXPECT_EQ(log.find("webm 解码失败"), std::string::npos) << log;
    for (const pid_t decoder : decoders) {
        EXPECT_TRUE(wait_until([decoder] { return !process_alive(decoder); }, 10.0)) << decoder;
    }
}

}  // namespace
}  // namespace pet::app
