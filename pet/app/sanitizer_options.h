// The runtime options of a sanitized build, for every process of ours: the
// program and the test executables return them from the runtimes' default
// hooks. ASAN_OPTIONS and the like in the environment still override them
// one by one.
#pragma once

namespace pet {

// A report ends the process with a non-zero code. Leak checking stays on:
// a process that leaks is a finding. Without intercept_tls_get_addr: the
// leak check's walk over the dynamic thread-local blocks of a thread that
// has already ended reads a stale range on this glibc and crashes the
// checker itself at exit ("Tracer caught signal 11").
inline constexpr const char* ASAN_DEFAULT_OPTIONS =
    "halt_on_error=1:exitcode=1:detect_leaks=1:check_initialization_order=1:"
    "strict_init_order=1:intercept_tls_get_addr=0";

// The D-Bus library keeps its shared connection's buffers for the life of the
// process and frees them in no exit path, and fontconfig keeps the font
// patterns of its process-wide configuration until an FcFini nobody calls
// (seen when the settings window opens in a process with a real display);
// every other leak is a finding.
inline constexpr const char* LSAN_DEFAULT_SUPPRESSIONS =
    "leak:libdbus-1.so\nleak:libfontconfig.so\n";

}  // namespace pet
