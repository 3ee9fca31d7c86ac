#include "tests/support/MenuCatcher.h"

#include <algorithm>

MenuCatcher* MenuCatcher::s_current = nullptr;

MenuCatcher::MenuCatcher() : m_hook(NULL), m_wanted(0), m_current(-1), m_open(0)
{
    s_current = this;
    m_hook = SetWindowsHookExW(WH_CALLWNDPROC, &MenuCatcher::CallWndProc, NULL,
                               GetCurrentThreadId());
}

MenuCatcher::~MenuCatcher()
{
    if (m_hook != NULL)
        UnhookWindowsHookEx(m_hook);
    if (s_current == this)
        s_current = nullptr;
}

// The menu's loop tells its owner about each step with sent messages, which this hook sees
// before the owner does: WM_INITMENUPOPUP when the menu is about to show, WM_ENTERIDLE once it
// is up and waiting for input, WM_EXITMENULOOP when it is over.
LRESULT CALLBACK MenuCatcher::CallWndProc(int code, WPARAM wParam, LPARAM lParam)
{
    MenuCatcher* self = s_current;
    if (self != nullptr && code == HC_ACTION) {
        const CWPSTRUCT* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
        switch (msg->message) {
        case WM_INITMENUPOPUP:
            // HIWORD: the window menu; that one is not a popup of ours.
            if (HIWORD(msg->lParam) == 0)
                self->OnInitMenuPopup(msg->hwnd, reinterpret_cast<HMENU>(msg->wParam));
            break;
        case WM_ENTERIDLE:
            if (msg->wParam == MSGF_MENU)
                self->OnMenuIdle(msg->hwnd, reinterpret_cast<HWND>(msg->lParam));
            break;
        case WM_EXITMENULOOP:
            self->OnMenuEnd();
            break;
        }
    }
    return CallNextHookEx(self ? self->m_hook : NULL, code, wParam, lParam);
}

void MenuCatcher::OnInitMenuPopup(HWND owner, HMENU menu)
{
    CaughtMenu caught;
    caught.owner = owner;
    caught.menu = menu;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        char text[256] = {};
        GetMenuStringA(menu, (UINT)i, text, sizeof(text), MF_BYPOSITION);
        caught.items.push_back(text);
        caught.ids.push_back(GetMenuItemID(menu, i));
        caught.grayed.push_back((GetMenuState(menu, (UINT)i, MF_BYPOSITION) & MF_GRAYED) != 0);
    }
    // Each menu takes its answer as it opens, also one that never shows a window.
    m_wanted = 0;
    if (!m_choices.empty()) {
        m_wanted = m_choices.front();
        m_choices.pop_front();
    }
    m_menus.push_back(caught);
    m_current = (int)m_menus.size() - 1;
    ++m_open;
}

void MenuCatcher::OnMenuIdle(HWND owner, HWND popup)
{
    // Another menu loop, such as the window menu that Wine's F10 key enters: closed, level by
    // level (the loop reads every key of the thread's queue).
    if (m_current < 0) {
        ++m_otherLoops;
        PostMessageW(owner, WM_KEYDOWN, VK_ESCAPE, 0);
        return;
    }
    if (m_menus[(size_t)m_current].shown)
        return;
    CaughtMenu& caught = m_menus[(size_t)m_current];
    caught.shown = true;
    GetWindowRect(popup, &caught.rect);
    if (m_whileShown)
        m_whileShown(caught);

    const UINT id = m_wanted;
    if (id == kLeaveOpen)
        return;
    auto at = std::find(caught.ids.begin(), caught.ids.end(), id);
    // Posted, not sent: the menu's loop reads them from the queue as it reads a user's keys.
    if (id != 0 && at != caught.ids.end()) {
        caught.chosen = id;
        // The first Down selects the first item.
        for (auto i = caught.ids.begin(); i <= at; ++i)
            PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
    } else {
        PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    }
}

void MenuCatcher::OnMenuEnd()
{
    if (m_current < 0)
        return;
    m_menus[(size_t)m_current].closed = true;
    m_menus[(size_t)m_current].menu = NULL;
    m_current = -1;
    --m_open;
}
