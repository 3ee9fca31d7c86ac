#include "tests/about/NextDialog.h"

#include <algorithm>

NextDialog* NextDialog::s_current = nullptr;

namespace {

BOOL CALLBACK CollectDialog(HWND h, LPARAM lp)
{
    char cls[16] = {};
    GetClassNameA(h, cls, sizeof(cls));
    if (lstrcmpA(cls, "#32770") == 0)
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
    return TRUE;
}

std::vector<HWND> ThreadDialogs()
{
    std::vector<HWND> dialogs;
    EnumThreadWindows(GetCurrentThreadId(), &CollectDialog, reinterpret_cast<LPARAM>(&dialogs));
    return dialogs;
}

} // namespace

NextDialog::NextDialog(std::function<void(HWND)> script)
    : m_script(std::move(script)), m_before(ThreadDialogs()), m_timer(0), m_hDlg(NULL),
      m_owner(NULL), m_ownerDisabled(false)
{
    s_current = this;
    m_timer = SetTimer(NULL, 0, 1, &NextDialog::Tick);
}

NextDialog::~NextDialog()
{
    if (m_timer != 0)
        KillTimer(NULL, m_timer);
    if (s_current == this)
        s_current = nullptr;
}

void CALLBACK NextDialog::Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (s_current != nullptr)
        s_current->Look();
}

void NextDialog::Look()
{
    HWND found = NULL;
    for (HWND h : ThreadDialogs())
        if (IsWindowVisible(h) && std::find(m_before.begin(), m_before.end(), h) == m_before.end())
            found = h;
    if (found == NULL)
        return;
    KillTimer(NULL, m_timer);
    m_timer = 0;

    m_hDlg = found;
    m_owner = GetWindow(found, GW_OWNER);
    m_ownerDisabled = m_owner != NULL && !IsWindowEnabled(m_owner);
    int n = GetWindowTextLengthW(found);
    m_caption.assign((size_t)n + 1, L'\0');
    n = GetWindowTextW(found, &m_caption[0], n + 1);
    m_caption.resize(n > 0 ? (size_t)n : 0);

    m_script(found);
    if (IsWindow(found) && IsWindowVisible(found))
        PostMessageW(found, WM_COMMAND, IDCANCEL, 0);
}

void PressDialogKey(HWND hDlg, UINT vk)
{
    HWND target = GetFocus();
    if (target == NULL || (target != hDlg && !IsChild(hDlg, target)))
        target = hDlg;
    MSG msg = {};
    msg.hwnd = target;
    msg.message = WM_KEYDOWN;
    msg.wParam = vk;
    msg.lParam = 1;
    if (!IsDialogMessageW(hDlg, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
