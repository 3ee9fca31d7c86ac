#include "tests/support/RunTests.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace testing_support {

int RunTests()
{
    const int result = RUN_ALL_TESTS();
    if (result != 0)
        return result;
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (run.test_to_run_count() == 0) {
        std::printf("no case ran: exit code %d (skipped)\n", kSkippedExitCode);
        return kSkippedExitCode;
    }
    if (run.skipped_test_count() > 0) {
        std::printf("%d case(s) skipped: exit code %d (skipped)\n", run.skipped_test_count(),
                    kSkippedExitCode);
        return kSkippedExitCode;
    }
    return 0;
}

} // namespace testing_support
