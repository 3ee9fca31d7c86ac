#include "framework/AccessibleNames.h"
#include "framework/Wnd.h"

#include <oleacc.h>

#include <map>

namespace {

// What our procedure in front of a named control needs: the procedure behind it, and the entry
// that names the control. The link outlives the entry when a procedure put in front of ours
// later keeps ours in the chain: ours then only passes messages on, until the window goes.
// Kept in the process, not in window properties: under Wine each property call is a trip to
// the server, and the dialog names nine controls as it starts.
struct Link {
    WNDPROC pfnPrevious;
    bool bUnicode;
    CAccessibleSource* pEntry;  // null once the entry is gone
    CAccessible* pAccessible;
};

// One UI thread: a plain static is enough.
std::map<HWND, Link>& Links()
{
    static std::map<HWND, Link> s_links;
    return s_links;
}

} // namespace

// One named control: its name and its accessible object.
class CAccessibleNames::Entry : private CAccessibleSource {
public:
    // nIDSPopupAction: the control is a button that opens a popup, its default action named
    // by that string; 0 for any other control.
    Entry(HWND hWnd, UINT nIDS, UINT nIDSPopupAction)
        : m_hWnd(hWnd), m_nIDS(nIDS), m_nIDSPopupAction(nIDSPopupAction), m_accessible(*this)
    {
    }
    ~Entry() { Detach(); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    bool Attach()
    {
        // A window of ours already: its own procedure asks the object first, and no procedure
        // of ours has to stand in front of each of the thousands of messages a list gets.
        if (CWnd* pWnd = CWnd::FromHandlePermanent(m_hWnd)) {
            if (pWnd->GetAccessibleName() != nullptr)
                return false;
            pWnd->SetAccessibleName(&m_accessible);
            m_pWnd = pWnd;
            m_bAttached = true;
            return true;
        }
        // Our procedure takes the character set of the window's own, so that messages reach
        // the one behind it unchanged.
        const bool bUnicode = ::IsWindowUnicode(m_hWnd) != FALSE;
        const LONG_PTR proc = reinterpret_cast<LONG_PTR>(&Entry::WndProc);
        // In the map before the procedure is in place: a message may come at once.
        Link& link = Links()[m_hWnd];
        link = Link{ nullptr, bUnicode, this, &m_accessible };
        const LONG_PTR previous = bUnicode ? ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, proc)
                                           : ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, proc);
        if (previous == 0) {
            Links().erase(m_hWnd);
            return false;
        }
        link.pfnPrevious = reinterpret_cast<WNDPROC>(previous);
        m_bAttached = true;
        return true;
    }

    // Our procedure leaves the window if it is still the one in front; else it stays there
    // and only passes messages on.
    void Detach()
    {
        m_accessible.Disconnect();
        if (!m_bAttached)
            return;
        m_bAttached = false;
        if (m_pWnd != nullptr) {
            if (m_pWnd->GetAccessibleName() == &m_accessible)
                m_pWnd->SetAccessibleName(nullptr);
            m_pWnd = nullptr;
            return;
        }
        auto it = Links().find(m_hWnd);
        if (it == Links().end())
            return;
        it->second.pEntry = nullptr;
        it->second.pAccessible = nullptr;
        if (!::IsWindow(m_hWnd))
            return;
        const bool bUnicode = it->second.bUnicode;
        const LONG_PTR current = bUnicode ? ::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC)
                                          : ::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC);
        if (current != reinterpret_cast<LONG_PTR>(&Entry::WndProc))
            return;
        const LONG_PTR previous = reinterpret_cast<LONG_PTR>(it->second.pfnPrevious);
        if (bUnicode)
            ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, previous);
        else
            ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, previous);
        Links().erase(it);
    }

private:
    static LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto it = Links().find(hWnd);
        if (it == Links().end() || it->second.pfnPrevious == nullptr)
            return ::DefWindowProcW(hWnd, message, wParam, lParam);
        if (message == WM_GETOBJECT && it->second.pAccessible != nullptr) {
            if (LRESULT result = it->second.pAccessible->OnGetObject(hWnd, wParam, lParam))
                return result;
        }
        const Link link = it->second;
        if (message == WM_NCDESTROY) {
            // The window is going: ours leaves first, the procedure behind it sees the message.
            if (link.pEntry != nullptr)
                static_cast<Entry*>(link.pEntry)->Detach();
            Links().erase(hWnd);
        }
        return link.bUnicode ? ::CallWindowProcW(link.pfnPrevious, hWnd, message, wParam, lParam)
                             : ::CallWindowProcA(link.pfnPrevious, hWnd, message, wParam, lParam);
    }

    bool GetAccessibleName(std::wstring& name) override
    {
        return LoadAccessibleText(m_nIDS, name);
    }

    LONG GetAccessibleExtraState() override
    {
        return m_nIDSPopupAction != 0 ? STATE_SYSTEM_HASPOPUP : 0;
    }

    // The standard object names no action here (Wine's) or "Press" (Windows').
    bool GetAccessibleDefaultAction(std::wstring& action) override
    {
        return m_nIDSPopupAction != 0 && LoadAccessibleText(m_nIDSPopupAction, action);
    }

    // The standard object's action is not carried out everywhere (Wine's does nothing), and a
    // click made from inside the reader's call would hold the reader in the popup's loop until
    // the menu closed. The click is the keyboard's instead (Enter on a button sends its parent
    // this command), posted.
    bool DoAccessibleDefaultAction(HRESULT& result) override
    {
        if (m_nIDSPopupAction == 0)
            return false;
        // Nobody can press a disabled button, nor get to it with the keyboard.
        if (!::IsWindowEnabled(m_hWnd)) {
            result = DISP_E_MEMBERNOTFOUND;
            return true;
        }
        const WPARAM wParam = MAKEWPARAM((WORD)::GetDlgCtrlID(m_hWnd), BN_CLICKED);
        result = ::PostMessageW(::GetParent(m_hWnd), WM_COMMAND, wParam, (LPARAM)m_hWnd)
                     ? S_OK
                     : HRESULT_FROM_WIN32(::GetLastError());
        return true;
    }

    HWND m_hWnd;
    UINT m_nIDS;
    UINT m_nIDSPopupAction;
    CAccessible m_accessible;
    bool m_bAttached = false;
    // The window's own object, when the control is one of ours (no procedure in front then).
    CWnd* m_pWnd = nullptr;
};

CAccessibleNames::CAccessibleNames()
{
}

CAccessibleNames::~CAccessibleNames()
{
    // Last in, first out: each procedure leaves while it is the one in front.
    while (!m_entries.empty())
        m_entries.pop_back();
}

BOOL CAccessibleNames::Add(CWnd* pDlg, UINT nID, UINT nIDS)
{
    return AddEntry(pDlg, nID, nIDS, 0);
}

BOOL CAccessibleNames::AddPopupButton(CWnd* pDlg, UINT nID, UINT nIDS, UINT nIDSAction)
{
    return nIDSAction != 0 && AddEntry(pDlg, nID, nIDS, nIDSAction);
}

BOOL CAccessibleNames::AddEntry(CWnd* pDlg, UINT nID, UINT nIDS, UINT nIDSPopupAction)
{
    HWND hCtl = pDlg != nullptr ? pDlg->GetDlgItemHandle((int)nID) : NULL;
    if (hCtl == NULL || Links().count(hCtl) != 0)
        return FALSE;
    std::unique_ptr<Entry> entry(new Entry(hCtl, nIDS, nIDSPopupAction));
    if (!entry->Attach())
        return FALSE;
    m_entries.push_back(std::move(entry));
    return TRUE;
}
