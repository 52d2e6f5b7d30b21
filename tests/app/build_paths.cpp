#include "tests/app/build_paths.h"

namespace pet::app::build_paths {

const char* program() {
    return PET_APP_BINARY;
}

const char* source_root() {
    return PET_SOURCE_ROOT;
}

const char* drag_source_program() {
    return DRAG_SOURCE_BINARY;
}

}  // namespace pet::app::build_paths
