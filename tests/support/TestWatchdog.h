// TestWatchdog: no test waits for ever on a window nobody answers. Each test gets a limit
// (20 s; QUILLMOOR_TEST_LIMIT_S sets another for a slow machine). When a test passes it, the
// popup menu, message boxes and modal dialogs its thread has open are closed from inside that
// thread's own message loop, the test fails with the class and caption of every window that
// was found open, and the program goes on with the next test. A thread that takes no messages
// any more cannot be helped that way: the process then ends with the same description.
//
// The support library's main (TestMain.cpp) installs it; a program with a main of its own
// calls InstallTestWatchdog() after InitGoogleTest. A test that is long by design says so:
//
//   testing_support::ExtendTestLimit(60);   // from now on, 60 s more for this test
//
// The limit detects a hang; it is no measure of speed.
#ifndef QUILLMOOR_TESTS_SUPPORT_TESTWATCHDOG_H
#define QUILLMOOR_TESTS_SUPPORT_TESTWATCHDOG_H

#include <windows.h>

namespace testing_support {

// Adds the watchdog to GoogleTest's listeners. Call once, on the thread that runs the tests.
void InstallTestWatchdog();

// The test now running ends its limit this many seconds from now (scaled like the default
// limit when QUILLMOOR_TEST_LIMIT_S is set).
void ExtendTestLimit(DWORD seconds);

} // namespace testing_support

#endif
