// MenuCatcher: meets popup menus the way a user does. While it lives, every popup menu that
// this thread tracks is recorded (owner, items, their ids and, once its window is up, the
// window's screen rectangle) and then answered from the menu's own loop with the keyboard: an
// item is chosen with Down arrows and Enter, so the menu itself sends its command to the owner
// as it would for a user; a menu that is not to be chosen from is closed with Escape.
//
//   MenuCatcher menus;
//   menus.Choose({ID_SERVICE_STOP});   // the next menu: choose that item; later ones: Escape
//   Click(hDlg, IDC_STATE_MENU);
//   Pump();                            // the command the menu posted reaches the dialog
//   ASSERT_EQ(menus.Count(), 1u);
//   EXPECT_EQ(menus[0].items, (std::vector<std::string>{"&Pause", "S&top"}));
//
// A menu without items has no window under Wine (TrackPopupMenu returns at once): it is
// recorded all the same, with shown false. Menu loops of other kinds (the window menu, which
// Wine's F10 key enters, even with Shift) are not recorded but closed with Escape and counted.
#ifndef QUILLMOOR_TESTS_SUPPORT_MENUCATCHER_H
#define QUILLMOOR_TESTS_SUPPORT_MENUCATCHER_H

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

struct CaughtMenu {
    HWND owner = NULL;               // the window the menu reports to
    HMENU menu = NULL;               // valid only while it is tracked
    std::vector<std::string> items;  // the ANSI texts, in order
    std::vector<UINT> ids;           // the command ids, in the same order
    std::vector<bool> grayed;        // the item is greyed: it cannot be chosen
    bool shown = false;              // its window came up (and rect is set)
    RECT rect = {};                  // the popup window's rectangle, screen coordinates
    UINT chosen = 0;                 // the id the catcher chose; 0: closed without a choice
    bool closed = false;             // the menu's loop has ended
};

class MenuCatcher {
public:
    MenuCatcher();
    ~MenuCatcher();
    MenuCatcher(const MenuCatcher&) = delete;
    MenuCatcher& operator=(const MenuCatcher&) = delete;

    // Ids to choose in the next menus, in order; 0 closes that one without a choice, and
    // kLeaveOpen leaves it to real input (the mouse and keys through the system's queue). When
    // none is left, or the id is not in the menu, the menu is closed without a choice.
    static const UINT kLeaveOpen = 0xFFFFFFFFu;
    void Choose(std::initializer_list<UINT> ids) { m_choices.insert(m_choices.end(), ids); }
    // Runs while a menu is up (inside its loop), before it is answered.
    void WhileShown(std::function<void(const CaughtMenu&)> fn) { m_whileShown = std::move(fn); }
    // From inside WhileShown: the answer of the menu being shown, in place of the one queued
    // for it (0 closes it without a choice), so that a test can choose from what it sees.
    void ChooseNow(UINT id) { m_wanted = id; }

    size_t Count() const { return m_menus.size(); }
    const CaughtMenu& operator[](size_t i) const { return m_menus[i]; }
    const std::vector<CaughtMenu>& Menus() const { return m_menus; }
    void Clear() { m_menus.clear(); }

    // Menus being tracked right now.
    int OpenNow() const { return m_open; }
    // Idle moments of menu loops that were not popups (window menus) closed so far.
    int OtherLoops() const { return m_otherLoops; }

private:
    static LRESULT CALLBACK CallWndProc(int code, WPARAM wParam, LPARAM lParam);
    void OnInitMenuPopup(HWND owner, HMENU menu);
    void OnMenuIdle(HWND owner, HWND popup);
    void OnMenuEnd();

    HHOOK m_hook;
    std::deque<UINT> m_choices;
    UINT m_wanted;   // the answer of the menu being tracked
    std::vector<CaughtMenu> m_menus;
    std::function<void(const CaughtMenu&)> m_whileShown;
    int m_current;   // index of the menu being tracked, -1 when none
    int m_open;
    int m_otherLoops = 0;
    static MenuCatcher* s_current;
};

#endif
