// ScopedImportPatch: while it lives, this program's calls of one imported function (its slot
// in the executable's import table) go to a replacement. The code under test is linked into the
// test program, so this is how a test stands between it and the system without changing it:
//
//   ScopedImportPatch shell("shell32.dll", "ShellExecuteA", (void*)&RecordShellExecute);
//   ASSERT_TRUE(shell.Installed());
//   auto real = shell.Original<decltype(&::ShellExecuteA)>();
//
// Calls made from inside other modules (the system's own) are not affected.
#ifndef QUILLMOOR_TESTS_ABOUT_IMPORTPATCH_H
#define QUILLMOOR_TESTS_ABOUT_IMPORTPATCH_H

#include <windows.h>

#include <vector>

class ScopedImportPatch {
public:
    ScopedImportPatch(const char* dll, const char* function, void* replacement);
    ~ScopedImportPatch();
    ScopedImportPatch(const ScopedImportPatch&) = delete;
    ScopedImportPatch& operator=(const ScopedImportPatch&) = delete;

    // False when the executable does not import that function (nothing was changed).
    bool Installed() const { return !m_slots.empty(); }
    template <class F>
    F Original() const { return reinterpret_cast<F>(m_original); }

private:
    std::vector<ULONG_PTR*> m_slots;
    ULONG_PTR m_original;
};

#endif
