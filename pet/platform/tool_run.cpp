#include "pet/platform/tool_run.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

#include "pet/platform/process_spawner.h"

namespace pet::platform {

namespace {

using Clock = std::chrono::steady_clock;

// A help text is a few kilobytes; a tool that prints more is not read on.
constexpr std::size_t OUTPUT_CAP_BYTES = 1 << 20;

}  // namespace

std::optional<ToolOutput> run_tool(const std::vector<std::string>& argv,
                                   const std::vector<std::string>& environment,
                                   const std::filesystem::path& working_directory, double seconds,
                                   std::string* why_not) {
    const auto fail = [why_not](std::string reason) -> std::optional<ToolOutput> {
        if (why_not != nullptr) {
            *why_not = std::move(reason);
        }
        return std::nullopt;
    };
    std::ostringstream overran;
    overran << "超时（" << seconds << " 秒）: " << (argv.empty() ? std::string() : argv.front());
    SpawnOptions options;
    options.capture_stdout = true;
    options.capture_stderr = true;
    options.working_directory = working_directory.string();
    options.environment = environment;
    std::shared_ptr<SpawnedProcess> child;
    try {
        child = spawn_process(argv, options);
    } catch (const SpawnError& error) {
        return fail(error.what());
    }
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
    ToolOutput output;
    // Both streams are drained together: a tool that fills one pipe while
    // the other is read would stall until the bound.
    pollfd streams[2] = {{child->stdout_fd(), POLLIN, 0}, {child->stderr_fd(), POLLIN, 0}};
    std::string* sinks[2] = {&output.out, &output.err};
    int open_streams = 2;
    char buffer[8192];
    while (open_streams > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            child->kill();
            return fail(overran.str());
        }
        const int ready = ::poll(streams, 2, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            child->kill();
            return fail(std::string("poll: ") + std::strerror(errno));
        }
        for (int i = 0; i < 2 && ready > 0; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::read(streams[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                streams[i].fd = -1;  // poll skips a negative descriptor
                --open_streams;
            } else if (sinks[i]->size() < OUTPUT_CAP_BYTES) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    const double rest = std::chrono::duration<double>(deadline - Clock::now()).count();
    const std::optional<int> status = child->wait_for(std::max(rest, 0.0));
    if (!status) {
        child->kill();
        return fail(overran.str());
    }
    output.exit_code = *status;
    return output;
}

}  // namespace pet::platform
