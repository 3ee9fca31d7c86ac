#include "tests/support/BoxCatcher.h"
#include "framework/Dialog.h"

#include <algorithm>

BoxCatcher* BoxCatcher::s_current = nullptr;

namespace {

std::wstring WindowTextW(HWND h)
{
    int n = GetWindowTextLengthW(h);
    std::wstring s((size_t)n + 1, L'\0');
    n = GetWindowTextW(h, &s[0], n + 1);
    s.resize(n > 0 ? (size_t)n : 0);
    return s;
}

std::string WindowTextA(HWND h)
{
    int n = GetWindowTextLengthA(h);
    std::string s((size_t)n + 1, '\0');
    n = GetWindowTextA(h, &s[0], n + 1);
    s.resize(n > 0 ? (size_t)n : 0);
    return s;
}

bool IsDialogClass(HWND h)
{
    char cls[16] = {};
    GetClassNameA(h, cls, sizeof(cls));
    return lstrcmpA(cls, "#32770") == 0;
}

BoxIcon IconOf(HICON h)
{
    if (h == NULL)
        return BoxIcon::None;
    struct { LPCWSTR id; BoxIcon icon; } known[] = {
        { (LPCWSTR)IDI_ASTERISK, BoxIcon::Information }, { (LPCWSTR)IDI_HAND, BoxIcon::Error },
        { (LPCWSTR)IDI_QUESTION, BoxIcon::Question }, { (LPCWSTR)IDI_EXCLAMATION, BoxIcon::Warning },
    };
    for (auto& k : known)
        if (LoadIconW(NULL, k.id) == h)
            return k.icon;
    return BoxIcon::None;
}

struct ChildScan {
    std::vector<HWND> statics;
    std::vector<HWND> buttons;
};

BOOL CALLBACK CollectChild(HWND h, LPARAM lp)
{
    auto* scan = reinterpret_cast<ChildScan*>(lp);
    char cls[16] = {};
    GetClassNameA(h, cls, sizeof(cls));
    if (lstrcmpiA(cls, "Static") == 0)
        scan->statics.push_back(h);
    else if (lstrcmpiA(cls, "Button") == 0)
        scan->buttons.push_back(h);
    return TRUE;
}

} // namespace

const UINT kAnswerPending = WM_APP + 1;
const wchar_t kWindowClass[] = L"QuillmoorTestBoxCatcher";

BoxCatcher::BoxCatcher() : m_hook(NULL), m_window(NULL), m_posted(false), m_open(0)
{
    s_current = this;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &BoxCatcher::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc);   // fails harmlessly once it is registered
    m_window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                               wc.hInstance, nullptr);
    m_hook = SetWindowsHookExW(WH_CBT, &BoxCatcher::CbtProc, NULL, GetCurrentThreadId());
}

BoxCatcher::~BoxCatcher()
{
    if (m_hook != NULL)
        UnhookWindowsHookEx(m_hook);
    if (m_window != NULL)
        DestroyWindow(m_window);
    if (s_current == this)
        s_current = nullptr;
}

LRESULT CALLBACK BoxCatcher::CbtProc(int code, WPARAM wParam, LPARAM lParam)
{
    BoxCatcher* self = s_current;
    if (self != nullptr && code == HCBT_ACTIVATE)
        self->OnActivate(reinterpret_cast<HWND>(wParam));
    return CallNextHookEx(self ? self->m_hook : NULL, code, wParam, lParam);
}

void BoxCatcher::OnActivate(HWND hBox)
{
    // Dialogs made by CDialog have our dialog procedure; a system message box has its own.
    if (!IsDialogClass(hBox) || CDialog::IsFrameworkDialog(hBox))
        return;
    if (std::find(m_seen.begin(), m_seen.end(), hBox) != m_seen.end())
        return;
    m_seen.push_back(hBox);

    CaughtBox box;
    box.owner = GetWindow(hBox, GW_OWNER);
    box.ownerDisabled = box.owner != NULL && !IsWindowEnabled(box.owner);
    m_boxes.push_back(box);
    m_pending.emplace_back(hBox, m_boxes.size() - 1);
    ++m_open;
    // The rest is read, and the box answered, from the box's own message loop once it is
    // fully set up, not from inside the hook: the loop's first message is this note (a posted
    // message, where a timer would keep every box up for the timer's resolution).
    if (!m_posted)
        m_posted = PostMessageW(m_window, kAnswerPending, 0, 0) != FALSE;
}

// Lays the text of field out as a static control does (DrawText in its font at its width).
void BoxCatcher::MeasureText(HWND field, CaughtBox& box)
{
    GetWindowRect(field, &box.textRect);
    HFONT font = (HFONT)SendMessageW(field, WM_GETFONT, 0, 0);
    if (font != NULL)
        GetObjectW(font, sizeof(box.textFont), &box.textFont);
    RECT client = {};
    GetClientRect(field, &client);
    HDC dc = GetDC(field);
    HGDIOBJ old = font != NULL ? SelectObject(dc, font) : NULL;
    const UINT format = DT_LEFT | DT_EXPANDTABS | DT_NOPREFIX | DT_CALCRECT;
    RECT wrapped = { 0, 0, client.right, 0 };
    DrawTextW(dc, box.text.c_str(), -1, &wrapped, format | DT_WORDBREAK);
    RECT given = { 0, 0, client.right, 0 };
    DrawTextW(dc, box.text.c_str(), -1, &given, format);
    box.textHeightLaidOut = wrapped.bottom - wrapped.top;
    box.textHeightGiven = given.bottom - given.top;
    if (old != NULL)
        SelectObject(dc, old);
    ReleaseDC(field, dc);
}

void BoxCatcher::Describe(HWND hBox, CaughtBox& box)
{
    box.caption = WindowTextW(hBox);
    box.captionA = WindowTextA(hBox);
    GetWindowRect(hBox, &box.rect);

    ChildScan scan;
    EnumChildWindows(hBox, &CollectChild, reinterpret_cast<LPARAM>(&scan));
    for (HWND s : scan.statics) {
        if ((GetWindowLongW(s, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            box.icon = IconOf(reinterpret_cast<HICON>(SendMessageW(s, STM_GETICON, 0, 0)));
        } else if (box.text.empty()) {
            box.text = WindowTextW(s);
            box.textA = WindowTextA(s);
            MeasureText(s, box);
        }
    }
    // A box has buttons for every answer and hides the ones it does not offer; the default one
    // wears the default-button style.
    box.buttons.clear();
    box.defaultButton = 0;
    for (HWND b : scan.buttons) {
        LONG style = GetWindowLongW(b, GWL_STYLE);
        if (!(style & WS_VISIBLE))
            continue;
        box.buttons.push_back(GetDlgCtrlID(b));
        RECT rc = {};
        GetWindowRect(b, &rc);
        box.buttonRects.push_back(rc);
        if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            box.defaultButton = GetDlgCtrlID(b);
    }
    if (box.defaultButton == 0) {
        LRESULT def = SendMessageW(hBox, DM_GETDEFID, 0, 0);
        if (HIWORD(def) == DC_HASDEFID)
            box.defaultButton = LOWORD(def);
    }
}

LRESULT CALLBACK BoxCatcher::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kAnswerPending) {
        if (s_current != nullptr && s_current->m_window == hWnd)
            s_current->AnswerPending();
        return 0;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

void BoxCatcher::AnswerPending()
{
    m_posted = false;
    std::vector<std::pair<HWND, size_t>> pending;
    pending.swap(m_pending);
    for (auto& p : pending) {
        Describe(p.first, m_boxes[p.second]);
        if (m_whileShown)
            m_whileShown(m_boxes[p.second]);
        int id = m_boxes[p.second].defaultButton;
        if (!m_answers.empty()) {
            id = m_answers.front();
            m_answers.pop_front();
        }
        if (id == 0)
            id = IDOK;
        m_boxes[p.second].answer = id;
        --m_open;
        PostMessageW(p.first, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     (LPARAM)GetDlgItem(p.first, id));
    }
}
