#include "controls/LinkTarget.h"
#include "framework/ComApartment.h"

#include <shellapi.h>

HINSTANCE CLinkTarget::Open()
{
    if (IsEmpty())
        return NULL;
    // The shell may pass the request on to a handler that needs a single-threaded apartment,
    // so the caller is to have COM initialised. The program's thread has its apartment
    // already (this join then only counts); a thread in the multithreaded one stays there,
    // and the shell is asked all the same.
    ScopedComApartment apartment;
    return ::ShellExecuteA(NULL, "open", GetString(), NULL, NULL, SW_SHOWNORMAL);
}
