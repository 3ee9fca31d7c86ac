// TourHook: what the tour needs to learn inside the product's thread, which no window message
// from outside can tell it. qm_tour_hook.dll holds two hooks that the tour sets on that thread
// (the system then loads the module into the product's process); they only watch and report
// into memory shared with the tour:
//
// - Popup menus. Wine keeps a menu in the memory of the process that made it, so the handle
//   MN_GETHMENU gives names nothing another process can read (GetMenuItemCount gives -1). As a
//   popup is about to open (WM_INITMENUPOPUP) the hook copies its item texts.
// - Settling. A sent message only says that the thread has taken it, and the thread takes sent
//   messages also in the middle of a handler, whenever it waits for another thread (as a box
//   does when it goes and the activation moves). A posted message is taken only by a message
//   loop: the tour posts a numbered settle message to the thread and the hook reports its
//   number when a loop removes it, so the tour knows that everything before it is done.
#ifndef QUILLMOOR_TESTS_TOUR_TOURHOOK_H
#define QUILLMOOR_TESTS_TOUR_TOURHOOK_H

#include <windows.h>

namespace tour {

const int kHookMenuItems = 16;
const int kHookItemChars = 64;

// The shared block. The menu hook writes the items and the count first and then raises
// menus, so a reader that sees a new count of menus sees that menu whole.
struct HookBlock {
    volatile LONG menus;     // popups seen so far
    LONG itemCount;          // items of the last one (at most kHookMenuItems kept)
    char items[kHookMenuItems][kHookItemChars];
    volatile LONG settled;   // the number of the last settle message a loop took
};

// The block's name for the product process pid; buffer of at least 64 chars.
inline void HookBlockName(DWORD pid, char* buffer)
{
    wsprintfA(buffer, "Local\\qm_tour_hook_%lu", (unsigned long)pid);
}

// The settle message (registered), posted to the thread with its number in wParam.
const char kSettleMessage[] = "QuillmoorTourSettle";

// The module's one export: sets both hooks on threadId, a thread of another process. TRUE, or
// FALSE with the last error set (and no hook left behind).
typedef BOOL (*HookThreadFn)(DWORD threadId, HHOOK* menuHook, HHOOK* settleHook);
#define QM_TOUR_HOOK_EXPORT "HookThread"

} // namespace tour

#endif
