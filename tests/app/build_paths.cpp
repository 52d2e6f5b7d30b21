#include "tests/app/build_paths.h"

namespace pet::app::testing {

const char* program_path() {
    return PET_APP_BINARY;
}

const char* source_root() {
    return PET_SOURCE_ROOT;
}

const char* drag_source_program() {
    return DRAG_SOURCE_BINARY;
}

}  // namespace pet::app::testing
