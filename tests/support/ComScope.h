// ComScope: COM on this thread (a single-threaded apartment) for as long as it lives.
#ifndef QUILLMOOR_TESTS_SUPPORT_COMSCOPE_H
#define QUILLMOOR_TESTS_SUPPORT_COMSCOPE_H

#include <objbase.h>

class ComScope {
public:
    ComScope() : m_hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope()
    {
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT m_hr;
};

#endif
