// What a screen reader is to read for each control of the main window, in template order: the
// fields and the lists come after all their labels in the template, and the two "..." buttons
// say nothing by their text (those two open a popup).
#ifndef QUILLMOOR_TESTS_A11Y_READERNAMES_H
#define QUILLMOOR_TESTS_A11Y_READERNAMES_H

#include "res/resource.h"

#include <string>

namespace a11y {

struct ControlName {
    int id;
    const wchar_t* name;
    bool opensPopup;
};

const ControlName kMainWindowNames[] = {
    { IDC_CONNECT_TO, L"Connect to", false },
    { IDC_GO, L"Go!!!", false },
    { IDC_EXIT, L"Exit", false },
    { IDC_CLOSE_CONNECTION, L"Close connection", false },
    { IDC_SERVICE_NAME, L"Service name", false },
    { IDC_DISPLAY_NAME, L"Display name", false },
    { IDC_FILE_NAME, L"File name", false },
    { IDC_RUN, L"Run", false },
    { IDC_RUN_MENU, L"Start type commands", true },
    { IDC_CURRENT_STATE, L"Current state", false },
    { IDC_STATE_MENU, L"State commands", true },
    { IDC_DELETE_SERVICE, L"Delete this service", false },
    { IDC_ACCOUNT, L"Account...", false },
    { IDC_SERVICE_LIST, L"Services", false },
    { IDC_DEPENDS_LIST, L"Depends on", false },
    { IDC_ABOUT, L"About...", false },
};

inline std::wstring NameOf(int id)
{
    for (const ControlName& c : kMainWindowNames)
        if (c.id == id)
            return c.name;
    return std::wstring();
}

} // namespace a11y

#endif
