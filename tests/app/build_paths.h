// Where the build put the program and its helpers, and where the source
// tree is. Only build_paths.cpp is compiled with these paths, so every other
// test file compiles the same in any clone and the compiler cache shares it.
#pragma once

namespace pet::app::build_paths {

const char* program();
const char* source_root();
const char* drag_source_program();

}  // namespace pet::app::build_paths
