#include "controls/LinkTarget.h"

#include <objbase.h>
#include <shellapi.h>

namespace {

// The shell may pass a request on to a handler that needs a single-threaded apartment, so
// the caller is to have COM initialised. A thread that already has an apartment keeps it:
// S_FALSE (apartment-threaded already) is balanced like S_OK; RPC_E_CHANGED_MODE (the thread
// is multithreaded) and other failures leave COM as it was, and the shell is asked all the
// same.
class ScopedComApartment {
public:
    ScopedComApartment()
        : m_bInitialised(SUCCEEDED(
              ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
    {
    }
    ~ScopedComApartment()
    {
        if (m_bInitialised)
            ::CoUninitialize();
    }
    ScopedComApartment(const ScopedComApartment&) = delete;
    ScopedComApartment& operator=(const ScopedComApartment&) = delete;

private:
    bool m_bInitialised;
};

} // namespace

HINSTANCE CLinkTarget::Open()
{
    if (IsEmpty())
        return NULL;
    ScopedComApartment apartment;
    return ::ShellExecuteA(NULL, "open", GetString(), NULL, NULL, SW_SHOWNORMAL);
}
