#include "tests/app/build_paths.h"

<<<<<<< HEAD
namespace pet::app::testing {

const char* program_path() {
=======
namespace pet::app::build_paths {

const char* program() {
>>>>>>> main
    return PET_APP_BINARY;
}

const char* source_root() {
    return PET_SOURCE_ROOT;
}

const char* drag_source_program() {
    return DRAG_SOURCE_BINARY;
}

<<<<<<< HEAD
}  // namespace pet::app::testing
=======
}  // namespace pet::app::build_paths
>>>>>>> main
