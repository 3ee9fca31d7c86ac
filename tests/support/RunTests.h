// RunTests: RUN_ALL_TESTS, with a skip told apart from a pass. CTest reads the exit code only,
// and GoogleTest ends a run whose cases skipped with 0, as if they had passed; a run that
// exists for those cases would then pass without them (tests/CMakeLists.txt).
#ifndef QUILLMOOR_TESTS_SUPPORT_RUNTESTS_H
#define QUILLMOOR_TESTS_SUPPORT_RUNTESTS_H

namespace testing_support {

// The exit code of a run in which nothing failed but some case skipped, or no case ran at all
// (a filter that matches none): CTest's SKIP_RETURN_CODE.
constexpr int kSkippedExitCode = 77;

// Runs the tests; 0 when every case that was asked for ran and passed, kSkippedExitCode as
// above, and GoogleTest's own code when one failed.
int RunTests();

} // namespace testing_support

#endif
