#include "pet/platform/thread_stack_capture.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pet::platform {
namespace {

constexpr int MAX_RAW_FRAMES = 64;
// The handler's own frame and the kernel's signal trampoline sit above the
// interrupted function.
constexpr int HANDLER_FRAMES = 2;

// The one preallocated slot the handler writes into. A request id is
// claimed by exactly one party: the handler (which then fills the slot) or
// the caller giving up after its timeout, so a late signal never writes
// into a capture that is already being read.
struct Slot {
    std::atomic<std::uint64_t> request{0};
    std::atomic<std::uint64_t> done{0};
    void* frames[MAX_RAW_FRAMES];
    int count = 0;
};
Slot g_slot;
std::mutex g_capture_mutex;  // one capture at a time in the process
std::uint64_t g_next_request = 0;

int capture_signal() {
    // A real-time signal nobody else in the program uses; the lowest ones
    // may be taken by the C library, hence the offset.
    return SIGRTMIN + 4;
}

void on_capture_signal(int, siginfo_t*, void*) {
    const int saved_errno = errno;
    std::uint64_t request = g_slot.request.load(std::memory_order_acquire);
    if (request != 0 && g_slot.request.compare_exchange_strong(request, 0)) {
        g_slot.count = ::backtrace(g_slot.frames, MAX_RAW_FRAMES);
        g_slot.done.store(request, std::memory_order_release);
    }
    errno = saved_errno;
}

bool install_handler() {
    static const bool installed = [] {
        // backtrace() loads the unwinder on its first call, which must not
        // happen inside a signal handler.
        void* warm[2];
        ::backtrace(warm, 2);
        struct sigaction action {};
        action.sa_sigaction = on_capture_signal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return ::sigaction(capture_signal(), &action, nullptr) == 0;
    }();
    return installed;
}

std::string base_name(const char* path) {
    if (!path) {
        return "?";
    }
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// "ns::f(int, std::string const&) const" → "ns::f": the parameter lists of
// demangled names make a six-frame summary unreadable.
std::string without_parameters(std::string name) {
    const auto close = name.rfind(')');
    if (close == std::string::npos) {
        return name;
    }
    int depth = 0;
    for (std::size_t i = close + 1; i-- > 0;) {
        if (name[i] == ')') {
            ++depth;
        } else if (name[i] == '(' && --depth == 0) {
            return i == 0 ? name : name.substr(0, i);
        }
    }
    return name;
}

StackFrame describe(void* address, bool return_address) {
    // A return address may point just past the call, into the next function.
    void* lookup = return_address ? static_cast<char*>(address) - 1 : address;
    StackFrame frame;
    Dl_info info{};
    if (::dladdr(lookup, &info) == 0) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "0x%zx", reinterpret_cast<std::size_t>(address));
        frame.function = buffer;
        return frame;
    }
    if (info.dli_sname) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        frame.function = status == 0 && demangled ? without_parameters(demangled) : info.dli_sname;
        std::free(demangled);
        return frame;
    }
    char buffer[32];
    std::snprintf(
        buffer, sizeof buffer, "+0x%zx",
        static_cast<std::size_t>(static_cast<char*>(address) - static_cast<char*>(info.dli_fbase)));
    frame.function = base_name(info.dli_fname) + buffer;
    return frame;
}

class SignalStackCapture : public ThreadStackCapture {
  public:
    SignalStackCapture() : tid_(static_cast<pid_t>(::syscall(SYS_gettid))) {}

    bool supported() const override { return install_handler(); }

    std::optional<std::vector<StackFrame>> capture(int max_frames, double timeout_s) override {
        if (max_frames <= 0 || !install_handler() ||
            tid_ == static_cast<pid_t>(::syscall(SYS_gettid))) {
            return std::nullopt;
        }
        void* raw[MAX_RAW_FRAMES];
        int count = 0;
        {
            std::lock_guard lock(g_capture_mutex);
            const std::uint64_t request = ++g_next_request;
            g_slot.done.store(0, std::memory_order_relaxed);
            g_slot.request.store(request, std::memory_order_release);
            if (::syscall(SYS_tgkill, ::getpid(), tid_, capture_signal()) != 0) {
                std::uint64_t expected = request;
                g_slot.request.compare_exchange_strong(expected, 0);
                return std::nullopt;
            }
            if (!wait_done(request, timeout_s)) {
                std::uint64_t expected = request;
                if (g_slot.request.compare_exchange_strong(expected, 0)) {
                    return std::nullopt;  // never delivered; a late signal finds no request
                }
                // The handler took it and is writing: it finishes promptly.
                if (!wait_done(request, 1.0)) {
                    return std::nullopt;
                }
            }
            count = g_slot.count;
            std::memcpy(raw, g_slot.frames, sizeof(void*) * static_cast<std::size_t>(count));
        }
        std::vector<StackFrame> frames;
        for (int i = HANDLER_FRAMES; i < count && static_cast<int>(frames.size()) < max_frames;
             ++i) {
            frames.push_back(describe(raw[i], i > HANDLER_FRAMES));
        }
        if (frames.empty()) {
            return std::nullopt;
        }
        return frames;
    }

  private:
    static bool wait_done(std::uint64_t request, double timeout_s) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration<double>(std::max(0.0, timeout_s));
        while (g_slot.done.load(std::memory_order_acquire) != request) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return true;
    }

    pid_t tid_;
};

}  // namespace

std::unique_ptr<ThreadStackCapture> capture_for_current_thread() {
    return std::make_unique<SignalStackCapture>();
}

}  // namespace pet::platform
