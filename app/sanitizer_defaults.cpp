// Built into the program only when it is sanitized: the same runtime options
// as the test executables, so that the program a test starts reports, and
// exits, as they do.
#include "pet/app/sanitizer_options.h"

extern "C" {

[[gnu::used]] const char* __asan_default_options() {
    return pet::ASAN_DEFAULT_OPTIONS;
}

[[gnu::used]] const char* __lsan_default_suppressions() {
    return pet::LSAN_DEFAULT_SUPPRESSIONS;
}

}  // extern "C"
