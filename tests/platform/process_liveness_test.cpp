#include "pet/platform/process_liveness.h"

#include <cerrno>
#include <limits>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using pet::platform::Liveness;

TEST(ProcessLiveness, ProbeErrorsOtherThanNoSuchProcessGiveNoVerdict) {
    struct Case {
        int result;
        int error;
        Liveness expected;
    };
    const Case cases[] = {
        {0, 0, Liveness::Alive},
        {-1, ESRCH, Liveness::Dead},
        {-1, EPERM, Liveness::Unknown},
        {-1, EINVAL, Liveness::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(pet::platform::liveness_from_probe(c.result, c.error), c.expected);
    }
}

TEST(ProcessLiveness, RealProcessesAndOutOfRangeIds) {
    EXPECT_EQ(pet::platform::process_liveness(::getpid()), Liveness::Alive);
    EXPECT_EQ(pet::platform::process_liveness(0), Liveness::Unknown);
    EXPECT_EQ(pet::platform::process_liveness(-5), Liveness::Unknown);
    EXPECT_EQ(pet::platform::process_liveness(std::numeric_limits<long long>::max()),
              Liveness::Dead);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    int error = 0;
    EXPECT_EQ(pet::platform::process_liveness(child, &error), Liveness::Dead);
    EXPECT_EQ(error, ESRCH);
}

}  // namespace
