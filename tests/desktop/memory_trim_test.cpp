// The memory-trim decisions and one pass over a scripted process list; the
// pet's own grandchild found through the real /proc.
#include "pet/desktop/memory_trim.h"
#include "pet/desktop/memory_trim_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <future>
#include <map>
#include <thread>

#include <QProcess>

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include "pet/base/named_thread.h"
#include "pet/platform/process_table.h"

namespace pet::desktop {
namespace {

constexpr std::int64_t MB = 1024 * 1024;

TEST(MemoryTrim, DecideTargetPutsSafetyBeforeSize) {
    constexpr long long OWN = 1000;
    constexpr long long FRONT = 2000;
    struct Case {
        const char* label;
        ProcessInfo entry;
        double min_mb;
        bool skip_foreground;
        TrimAction action;
        TrimReason reason;
    };
    const Case cases[] = {
        {"self", {OWN, "kyv-pet", 900 * MB}, 50, true, TrimAction::Skip, TrimReason::Self},
        {"pid 4",
         {4, "whatever", 900 * MB},
         50,
         true,
         TrimAction::Skip,
         TrimReason::SystemCritical},
        {"own grandchild, large",
         {3000, "ffmpeg", 900 * MB, true},
         0,
         true,
         TrimAction::Skip,
         TrimReason::OwnChild},
        {"foreground, large",
         {FRONT, "editor", 900 * MB},
         50,
         true,
         TrimAction::Skip,
         TrimReason::Foreground},
        {"foreground, skipping off",
         {FRONT, "editor", 900 * MB},
         50,
         false,
         TrimAction::Trim,
         TrimReason::Ok},
        {"critical name with a trailing space",
         {3001, "csrss.exe ", 900 * MB},
         50,
         true,
         TrimAction::Skip,
         TrimReason::SystemCritical},
        {"critical name in another case",
         {3002, " Memory Compression", 900 * MB},
         50,
         true,
         TrimAction::Skip,
         TrimReason::SystemCritical},
        {"blank name", {3003, "   ", 900 * MB}, 50, true, TrimAction::Skip, TrimReason::NameFailed},
        {"49 MB, default minimum",
         {3004, "chat.exe", 49 * MB},
         50,
         true,
         TrimAction::Skip,
         TrimReason::TooSmall},
        {"49 MB, minimum 0",
         {3004, "chat.exe", 49 * MB},
         0,
         true,
         TrimAction::Trim,
         TrimReason::Ok},
        {"50 MB exactly", {3005, "chat.exe", 50 * MB}, 50, true, TrimAction::Trim, TrimReason::Ok},
        {"a minimum below 0 counts as 0",
         {3006, "chat.exe", 1},
         -5,
         true,
         TrimAction::Trim,
         TrimReason::Ok},
        {"a minimum above the bound",
         {3007, "chat.exe", 8191 * MB},
         10000,
         true,
         TrimAction::Skip,
         TrimReason::TooSmall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TrimDecision decision =
            decide_target(c.entry, OWN, FRONT, c.min_mb, c.skip_foreground);
        EXPECT_EQ(decision.action, c.action);
        EXPECT_EQ(reason_name(decision.reason), reason_name(c.reason));
        EXPECT_EQ(decision.pid, c.entry.pid);
    }
    EXPECT_EQ(decide_target({FRONT, "editor", 900 * MB}, OWN, std::nullopt, 50, true).reason,
              TrimReason::Ok);
}

TEST(MemoryTrim, MinimumSizeIsCleaned) {
    const std::pair<json::Json, double> cases[] = {{-5, 0.0},
                                                   {"abc", 50.0},
                                                   {10000, 8192.0},
                                                   {" 12.5 ", 12.5},
                                                   {json::Json(std::nan("")), 50.0},
                                                   {nullptr, 50.0}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(normalize_min_size_mb(value), expected);
    }
}

// A scripted system: every open is counted against its close.
class ScriptedApi final : public ProcessTrimApi {
  public:
    struct Process {
        std::string name;
        std::int64_t working_set;
        bool openable = true;
        bool trimmable = true;
    };
    std::map<long long, Process> processes;
    std::set<long long> children;
    int opens = 0;
    int closes = 0;
    std::vector<long long> opened;

    bool supported() const override { return true; }
    std::vector<long long> list_pids() override {
        std::vector<long long> pids;
        for (const auto& [pid, process] : processes) {
            pids.push_back(pid);
        }
        return pids;
    }
    std::intptr_t open_process(long long pid) override {
        opened.push_back(pid);
        if (!processes.at(pid).openable) {
            return 0;
        }
        ++opens;
        return std::intptr_t(pid);
    }
    void close_handle(std::intptr_t) override { ++closes; }
    std::string image_name(std::intptr_t handle) override { return processes.at(handle).name; }
    std::int64_t working_set_bytes(std::intptr_t handle) override {
        return processes.at(handle).working_set;
    }
    bool empty_working_set(std::intptr_t handle) override {
        if (processes.at(handle).name == "throws") {
            throw std::runtime_error("access violation");
        }
        return processes.at(handle).trimmable;
    }
    std::optional<long long> foreground_pid() override { throw std::runtime_error("no desktop"); }
    std::set<long long> own_child_pids(long long) override { return children; }
};

TEST(MemoryTrim, APassCountsTrimmedSkippedAndFailedAndClosesEveryHandle) {
    ScriptedApi api;
    api.processes = {
        {0, {"", 0}},
        {4, {"System", 900 * MB}},
        {100, {"kyv-pet", 900 * MB}},
        {200, {"browser", 900 * MB}},
        {300, {"ffmpeg", 900 * MB}},
        {400, {"tiny", 1 * MB}},
        {500, {"locked", 900 * MB, false}},
        {600, {"query", -1}},
        {700, {"stubborn", 900 * MB, true, false}},
        {800, {"throws", 900 * MB}},
    };
    api.children = {300};
    const TrimReport report = trim_working_sets(api, 100, std::nullopt, 50, true);
    EXPECT_EQ(report.trimmed.size(), 1u);
    EXPECT_EQ(report.trimmed.at(0).pid, 200);
    EXPECT_EQ(report.skipped.size(), 5u);  // 0, 4, self, own child, too small
    EXPECT_EQ(report.failed.size(), 4u);
    EXPECT_EQ(reason_name(report.failed.at(0).reason), "open-failed");
    EXPECT_EQ(reason_name(report.failed.at(1).reason), "query-failed");
    EXPECT_EQ(report.failed.at(1).working_set_bytes, -1);
    EXPECT_EQ(reason_name(report.failed.at(2).reason), "trim-failed");
    EXPECT_EQ(reason_name(report.failed.at(3).reason), "trim-failed");
    EXPECT_EQ(report.text(), "已回收：1 个进程，跳过 5，无权限 4");
    EXPECT_EQ(api.opens, api.closes);
    EXPECT_EQ(std::count(api.opened.begin(), api.opened.end(), 4), 0) << "pid 4 is never opened";
    EXPECT_EQ(std::count(api.opened.begin(), api.opened.end(), 100), 0) << "nor the pet itself";
}

TEST(MemoryTrim, ReportTexts) {
    TrimReport counts;
    counts.trimmed.resize(3);
    counts.skipped.resize(120);
    counts.failed.resize(40);
    EXPECT_EQ(counts.text(), "已回收：3 个进程，跳过 120，无权限 40");
    TrimReport error;
    error.error = "boom";
    EXPECT_EQ(error.text(), "回收内存失败：boom");
}

// On this system a pass reports that trimming is not supported, and it
// reports that from its own thread.
TEST(MemoryTrim, ThisSystemReportsTheUnsupportedText) {
    const auto api = make_system_trim_api();
    EXPECT_FALSE(api->supported());
    std::string text;
    const auto thread =
        run_in_background([&text](const TrimReport& report) { text = report.text(); });
    ASSERT_TRUE(thread->join_for(60.0));
    EXPECT_EQ(thread->name(), "memory-trim");
    EXPECT_EQ(text, "回收内存只支持 Windows 系统");

    // The menu's service says the same, also for a setting that is no number.
    MemoryTrimService service;
    EXPECT_FALSE(service.supported());
    std::promise<std::pair<QString, std::string>> answered;
    service.run(json::Json("lots"), true, [&answered](const QString& answer) {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        answered.set_value({answer, name});
    });
    auto answer = answered.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto [service_text, thread_name] = answer.get();
    EXPECT_EQ(service_text, "回收内存只支持 Windows 系统");
    EXPECT_EQ(thread_name, "memory-trim");
}

// The pet's grandchild (a decoder started through a shell) is found in
// /proc and never trimmed, however large.
TEST(MemoryTrim, TheOwnGrandchildFromProcIsSkipped) {
    QProcess shell;
    shell.start("/bin/sh", {"-c", "sleep 60 & echo $!; wait"});
    ASSERT_TRUE(shell.waitForStarted(30'000));
    ASSERT_TRUE(shell.waitForReadyRead(30'000));
    const long long grandchild = QString::fromUtf8(shell.readLine()).trimmed().toLongLong();
    ASSERT_GT(grandchild, 0);
    // The shell names the child before the child has become `sleep`.
    const auto is_sleep = [&](const auto& p) { return p.pid == grandchild && p.name == "sleep"; };
    auto processes = platform::list_processes();
    for (int tries = 0; tries < 500 && std::none_of(processes.begin(), processes.end(), is_sleep);
         ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        processes = platform::list_processes();
    }
    const auto descendants = platform::descendants_of(processes, ::getpid());
    EXPECT_TRUE(descendants.contains(shell.processId()));
    EXPECT_TRUE(descendants.contains(grandchild));
    EXPECT_FALSE(descendants.contains(::getpid()));
    const auto entry = std::find_if(processes.begin(), processes.end(),
                                    [&](const auto& p) { return p.pid == grandchild; });
    ASSERT_NE(entry, processes.end());
    EXPECT_EQ(entry->name, "sleep");
    EXPECT_GT(entry->resident_bytes, 0);
    const TrimDecision decision =
        decide_target({grandchild, entry->name, 900 * MB, descendants.contains(grandchild)},
                      ::getpid(), std::nullopt, 0, true);
    EXPECT_EQ(decision.reason, TrimReason::OwnChild);
    ::kill(pid_t(grandchild), SIGTERM);
    shell.waitForFinished(30'000);
}

}  // namespace
}  // namespace pet::desktop
