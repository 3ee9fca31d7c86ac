// The main of the test programs: GoogleTest's, with the watchdog that keeps a test from
// waiting for ever on a window nobody answers, and skips told by the exit code.
#include "tests/support/RunTests.h"
#include "tests/support/TestWatchdog.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    testing_support::InstallTestWatchdog();
    return testing_support::RunTests();
}
