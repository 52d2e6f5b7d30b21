# Tests that run alone: read by ctest after the discovered test list.
set_tests_properties([=[HugeActiveSet.RestoresEveryPetWithBoundedThreadsLogLinesAndQuit]=]
                     PROPERTIES RUN_SERIAL TRUE)
