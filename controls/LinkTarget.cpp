#include "controls/LinkTarget.h"

#include <shellapi.h>

HINSTANCE CLinkTarget::Open()
{
    if (IsEmpty())
        return NULL;
    return ::ShellExecuteA(NULL, "open", GetString(), NULL, NULL, SW_SHOWNORMAL);
}
