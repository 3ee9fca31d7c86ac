// The floor of the start-up benchmark: the main window's template, shown by the system's
// dialog manager with nothing of ours around it (no framework, no application object, no
// administrator check). What the product takes beyond this is its own start-up cost.
#include <windows.h>

#include "res/resource.h"

namespace {

INT_PTR CALLBACK BareDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        // The close box and Escape arrive as IDCANCEL, Enter as IDOK.
        if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
            ::EndDialog(hDlg, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    // The wide call, as the product makes it: the template's texts stay as they were written.
    INT_PTR result = ::DialogBoxParamW(hInstance, MAKEINTRESOURCEW(IDD_SERVICE_MANAGER), NULL,
                                       BareDialogProc, 0);
    return result == -1 ? 1 : 0;
}
