// main() of every test executable: either a registered child body (when
// started with --child=NAME) or the GoogleTest run. Tests get a QApplication
// so that Qt objects, timers and offscreen widgets work; a child body runs
// before any application object exists and creates its own when it needs one.
#include <cstdlib>

#include <gtest/gtest.h>
#include <QApplication>

#include "tests/support/child_process.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (auto code = pet::testing::run_child_from_args(argc, argv)) {
        return *code;
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
