#include "pet/agent_host/tool_run.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "pet/platform/process_spawner.h"

namespace pet::agent_host {

namespace {

using Clock = std::chrono::steady_clock;

// A help text is a few kilobytes; a tool that prints more is not read on.
constexpr std::size_t OUTPUT_CAP_BYTES = 1 << 20;

}  // namespace

std::optional<ToolOutput> run_tool(const std::vector<std::string>& argv,
                                   const std::vector<std::string>& environment,
                                   const std::filesystem::path& working_directory, double seconds) {
    platform::SpawnOptions options;
    options.capture_stdout = true;
    options.capture_stderr = true;
    options.working_directory = working_directory.string();
    options.environment = environment;
    std::shared_ptr<platform::SpawnedProcess> child;
    try {
        child = platform::spawn_process(argv, options);
    } catch (const platform::SpawnError&) {
        return std::nullopt;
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
            return std::nullopt;
        }
        const int ready = ::poll(streams, 2, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            child->kill();
            return std::nullopt;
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
        return std::nullopt;
    }
    output.exit_code = *status;
    return output;
}

}  // namespace pet::agent_host
