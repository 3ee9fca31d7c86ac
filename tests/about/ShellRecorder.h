// ShellRecorder: while it lives, this program's shell requests (ShellExecuteA) are recorded
// and answered with a result of the test's choosing instead of being carried out, so no mail
// program or browser is ever started by a test.
//
//   ShellRecorder shell;                         // answers 42 (success)
//   ASSERT_TRUE(shell.Installed());
//   ...click a link...
//   EXPECT_EQ(shell.Files(), (std::vector<std::string>{"mailto:..."}));
#ifndef QUILLMOOR_TESTS_ABOUT_SHELLRECORDER_H
#define QUILLMOOR_TESTS_ABOUT_SHELLRECORDER_H

#include "tests/about/ImportPatch.h"

#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

// The COM apartment of the calling thread: what CoGetApartmentType says where ole32 has it
// (Windows 7 and later, Wine), else what trying to enter the multithreaded one tells, as a
// Windows 2000 program can ask. A thread that has joined none is in none, even where the
// process's multithreaded apartment would take its calls.
enum class Apartment { None, SingleThreaded, MultiThreaded };
Apartment ThreadApartment();
const char* ApartmentName(Apartment a);

struct ShellRequest {
    HWND owner = NULL;
    std::optional<std::string> verb;        // no value: NULL was passed
    std::optional<std::string> file;
    std::optional<std::string> parameters;
    std::optional<std::string> directory;
    int show = 0;
    Apartment apartment = Apartment::None;  // the caller's thread's, during the request
};

class ShellRecorder {
public:
    // result: what each request returns; 32 or less is a failure (e.g. SE_ERR_NOASSOC).
    explicit ShellRecorder(INT_PTR result = 42);
    ~ShellRecorder();
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;

    bool Installed() const { return m_patch.Installed(); }
    const std::vector<ShellRequest>& Requests() const { return m_requests; }
    std::vector<std::string> Files() const;   // the file of each request, in order

private:
    static HINSTANCE WINAPI Record(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                   LPCSTR directory, INT show);

    INT_PTR m_result;
    std::vector<ShellRequest> m_requests;
    ScopedImportPatch m_patch;
    static ShellRecorder* s_current;
};

#endif
