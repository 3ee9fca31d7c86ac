// qm_tour_hook.dll: the hooks of TourHook.h. The tour loads the module only to set them; they
// run in the product's process, where the system loads it for them.
#include "tests/tour/TourHook.h"

namespace {

HINSTANCE g_module = NULL;
UINT g_settleMessage = 0;   // registered at the first message the hook sees

// The tour makes the block before it sets the hooks; without one nobody is watching.
class SharedBlock {
public:
    SharedBlock()
    {
        char name[64];
        tour::HookBlockName(GetCurrentProcessId(), name);
        m_mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
        if (m_mapping != NULL)
            m_block = static_cast<tour::HookBlock*>(
                MapViewOfFile(m_mapping, FILE_MAP_WRITE, 0, 0, sizeof(tour::HookBlock)));
    }
    ~SharedBlock()
    {
        if (m_block != nullptr)
            UnmapViewOfFile(m_block);
        if (m_mapping != NULL)
            CloseHandle(m_mapping);
    }
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    tour::HookBlock* operator->() const { return m_block; }
    explicit operator bool() const { return m_block != nullptr; }

private:
    HANDLE m_mapping = NULL;
    tour::HookBlock* m_block = nullptr;
};

void RecordMenu(HMENU menu)
{
    SharedBlock block;
    if (!block)
        return;
    int n = GetMenuItemCount(menu);
    if (n < 0)
        n = 0;
    if (n > tour::kHookMenuItems)
        n = tour::kHookMenuItems;
    for (int i = 0; i < n; ++i) {
        block->items[i][0] = '\0';
        GetMenuStringA(menu, (UINT)i, block->items[i], tour::kHookItemChars, MF_BYPOSITION);
    }
    block->itemCount = n;
    InterlockedIncrement(&block->menus);
}

LRESULT CALLBACK MenuHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const CWPSTRUCT* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
        // HIWORD set: the window menu, which is the system's, not one the program built.
        if (msg->message == WM_INITMENUPOPUP && HIWORD(msg->lParam) == 0)
            RecordMenu(reinterpret_cast<HMENU>(msg->wParam));
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

LRESULT CALLBACK SettleHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (g_settleMessage == 0)
        g_settleMessage = RegisterWindowMessageA(tour::kSettleMessage);
    MSG* msg = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && g_settleMessage != 0 &&
        msg->message == g_settleMessage) {
        SharedBlock block;
        if (block)
            InterlockedExchange(&block->settled, (LONG)msg->wParam);
        // Nobody else is meant to see it.
        msg->message = WM_NULL;
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

} // namespace

extern "C" __declspec(dllexport) BOOL HookThread(DWORD threadId, HHOOK* menuHook,
                                                 HHOOK* settleHook)
{
    *menuHook = SetWindowsHookExA(WH_CALLWNDPROC, &MenuHook, g_module, threadId);
    *settleHook = *menuHook != NULL
                      ? SetWindowsHookExA(WH_GETMESSAGE, &SettleHook, g_module, threadId)
                      : NULL;
    if (*settleHook != NULL)
        return TRUE;
    const DWORD error = GetLastError();
    if (*menuHook != NULL)
        UnhookWindowsHookEx(*menuHook);
    *menuHook = NULL;
    SetLastError(error);
    return FALSE;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
