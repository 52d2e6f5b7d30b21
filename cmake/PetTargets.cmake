# Helpers that give every subsystem folder the same shape: one static
# library from the sources in the folder, one GoogleTest executable from
# the matching folder under tests/.

set(PET_PCH_HEADER ${CMAKE_CURRENT_LIST_DIR}/pet_pch.h)
set(PET_PCH_SOURCE ${CMAKE_CURRENT_LIST_DIR}/pet_pch.cpp)

set(PET_TSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/support/third_party_races.supp)

# Sanitized builds run several times slower, and CI has two cores: their
# test bounds are scaled rather than every test given a sanitizer-sized one.
if(PET_SANITIZE)
  set(PET_TEST_TIME_SCALE 4)
  # A test fails on any sanitizer summary in its output, whichever process
  # printed it: a grandchild's report reaches the output but no exit code.
  set(PET_SANITIZER_TEST_PROPERTIES FAIL_REGULAR_EXPRESSION "SUMMARY: [A-Za-z]+Sanitizer")
  if(PET_SANITIZE MATCHES "thread")
    # Every process of a test, the program file too, leaves the races of
    # third-party libraries out (the test binaries also name the file
    # themselves, for runs outside CTest).
    list(APPEND PET_SANITIZER_TEST_PROPERTIES ENVIRONMENT_MODIFICATION
         "TSAN_OPTIONS=string_append::suppressions=${PET_TSAN_SUPPRESSIONS}")
  endif()
else()
  set(PET_SANITIZER_TEST_PROPERTIES)
  set(PET_TEST_TIME_SCALE 1)
endif()

# pet_test_timeout(<out-var> <seconds>): a CTest timeout in this build.
function(pet_test_timeout out seconds)
  math(EXPR scaled "${seconds} * ${PET_TEST_TIME_SCALE}")
  set(${out} ${scaled} PARENT_SCOPE)
endfunction()

# pet_sanitizer_test_properties(<tests...>): the sanitizer checks for tests
# added with add_test (pet_tests applies them itself).
function(pet_sanitizer_test_properties)
  if(PET_SANITIZER_TEST_PROPERTIES)
    set_tests_properties(${ARGN} PROPERTIES ${PET_SANITIZER_TEST_PROPERTIES})
  endif()
endfunction()

function(pet_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# pet_shared_pch(): the one precompiled header every library and test
# executable reuses. A copy per target took 170 MB of disk and a compile of
# its own each, which a two-core CI machine and a full disk both felt. The
# header holds only the standard library, JSON and QtCore, so the compile
# definitions that differ between targets (the Qt modules, GoogleTest's) do
# not touch it; -Winvalid-pch would say otherwise.
function(pet_shared_pch)
  add_library(pet_pch STATIC ${PET_PCH_SOURCE})
  target_link_libraries(pet_pch PRIVATE Qt6::Core nlohmann_json::nlohmann_json)
  # Named through the include path, not by its absolute path: the header
  # CMake generates, and so the cache key of everything compiled with it,
  # is then the same in every clone of the tree.
  target_include_directories(pet_pch PRIVATE ${PROJECT_SOURCE_DIR})
  target_precompile_headers(pet_pch PRIVATE "<cmake/pet_pch.h>")
  pet_warnings(pet_pch)
endfunction()

# pet_use_shared_pch(<target>)
function(pet_use_shared_pch target)
  target_precompile_headers(${target} REUSE_FROM pet_pch)
endfunction()

# pet_rescan_moc_on_new_headers(<target> <headers>): AUTOMOC in an existing
# build directory does not notice a header added to the folder (its stamp
# only follows the headers it already scanned), so a new Q_OBJECT class
# links without its meta-object. The glob reconfigures on a new file; drop
# the stamp then, and the moc step runs again.
function(pet_rescan_moc_on_new_headers target headers)
  string(SHA1 digest "${headers}")
  if(NOT "${digest}" STREQUAL "${PET_HEADER_DIGEST_${target}}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
    set(PET_HEADER_DIGEST_${target} "${digest}" CACHE INTERNAL "")
  endif()
endfunction()

# pet_library(<target> [DEPS <targets...>])
# Sources: every .cpp/.h directly in the calling folder (not recursive:
# nested folders are libraries of their own).
function(pet_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder whose first sources have not landed yet.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE Qt6::Core nlohmann_json::nlohmann_json ${ARG_DEPS})
    return()
  endif()
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${target} STATIC ${sources} ${headers})
  pet_rescan_moc_on_new_headers(${target} "${headers}")
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC Qt6::Core nlohmann_json::nlohmann_json ${ARG_DEPS})
  pet_use_shared_pch(${target})
  pet_warnings(${target})
endfunction()

# pet_tests(<name> [DEPS <targets...>] [TIMEOUT <seconds>])
# Builds test_<name> from every .cpp in the calling folder and registers
# each GoogleTest case with CTest.
function(pet_tests name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  pet_test_timeout(timeout ${ARG_TIMEOUT})
  # Listing the tests starts the binary once; a sanitized start on a busy
  # machine takes seconds.
  pet_test_timeout(discovery_timeout 60)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target test_${name})
  add_executable(${target} ${sources} ${headers})
  pet_rescan_moc_on_new_headers(${target} "${headers}")
  target_link_libraries(${target} PRIVATE pet_test_support ${ARG_DEPS} GTest::gtest GTest::gmock)
  pet_use_shared_pch(${target})
  pet_warnings(${target})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${discovery_timeout}
    PROPERTIES TIMEOUT ${timeout}
               # One variable only: a list here would be split into property
               # names. The test main selects the offscreen platform itself.
               ENVIRONMENT "PET_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               # The folder's name, so that a run can pick or skip folders.
               LABELS ${name}
               ${PET_SANITIZER_TEST_PROPERTIES})
endfunction()
