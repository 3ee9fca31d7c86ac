// ScopedComApartment: the calling thread in a single-threaded COM apartment while it lives.
// A thread that is in one already stays in it: the second join (S_FALSE) is balanced like the
// first. A thread in the multithreaded apartment (RPC_E_CHANGED_MODE), or a join that fails,
// is left as it was, and nothing is undone at the end.
//
//   ScopedComApartment apartment;     // joined here
//   ...                                // COM, the shell, marshalled objects
//                                      // left here
#ifndef QUILLMOOR_FRAMEWORK_COMAPARTMENT_H
#define QUILLMOOR_FRAMEWORK_COMAPARTMENT_H

#include <objbase.h>

class ScopedComApartment {
public:
    // OLE1's DDE is not wanted by anything this program does, and takes a hidden window.
    ScopedComApartment()
        : m_hr(::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))
    {
    }
    ~ScopedComApartment()
    {
        if (SUCCEEDED(m_hr))
            ::CoUninitialize();
    }
    ScopedComApartment(const ScopedComApartment&) = delete;
    ScopedComApartment& operator=(const ScopedComApartment&) = delete;

    // What the join returned: S_OK (a new apartment), S_FALSE (the thread's own), or why not.
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};

#endif
