#include "framework/AccessibleNames.h"
#include "framework/Wnd.h"

namespace {

// The entry of a named control, and the procedure behind ours. The second outlives the entry
// when a procedure put in front of ours later keeps ours in the chain: ours then only passes
// messages on, until the window goes.
const wchar_t kEntryProp[] = L"Quillmoor.AccessibleName";
const wchar_t kPreviousProp[] = L"Quillmoor.AccessibleName.Previous";
// Set when our procedure was put in as an ANSI one (the window's own was).
const wchar_t kAnsiProp[] = L"Quillmoor.AccessibleName.Ansi";

bool IsOursUnicode(HWND hWnd)
{
    return ::GetPropW(hWnd, kAnsiProp) == NULL;
}

} // namespace

// One named control: its previous window procedure, its name and its accessible object.
class CAccessibleNames::Entry : private CAccessibleSource {
public:
    Entry(HWND hWnd, UINT nIDS) : m_hWnd(hWnd), m_nIDS(nIDS), m_accessible(*this) {}
    ~Entry() { Detach(); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    bool Attach()
    {
        // The character set of the procedure in front stays the window's, so that messages
        // reach the one behind it unchanged.
        const bool bUnicode = ::IsWindowUnicode(m_hWnd) != FALSE;
        const LONG_PTR proc = reinterpret_cast<LONG_PTR>(&Entry::WndProc);
        if (!::SetPropW(m_hWnd, kEntryProp, this))
            return false;
        const LONG_PTR previous = bUnicode ? ::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC)
                                           : ::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC);
        if (previous == 0 || !::SetPropW(m_hWnd, kPreviousProp, reinterpret_cast<HANDLE>(previous))) {
            ::RemovePropW(m_hWnd, kEntryProp);
            return false;
        }
        if (bUnicode) {
            ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, proc);
        } else {
            ::SetPropW(m_hWnd, kAnsiProp, reinterpret_cast<HANDLE>(1));
            ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, proc);
        }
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
        if (!::IsWindow(m_hWnd))
            return;
        ::RemovePropW(m_hWnd, kEntryProp);
        const bool bUnicode = IsOursUnicode(m_hWnd);
        const LONG_PTR current = bUnicode ? ::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC)
                                          : ::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC);
        if (current != reinterpret_cast<LONG_PTR>(&Entry::WndProc))
            return;
        const LONG_PTR previous = reinterpret_cast<LONG_PTR>(::RemovePropW(m_hWnd, kPreviousProp));
        ::RemovePropW(m_hWnd, kAnsiProp);
        if (bUnicode)
            ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, previous);
        else
            ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, previous);
    }

private:
    static LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        const WNDPROC pfnPrevious = reinterpret_cast<WNDPROC>(::GetPropW(hWnd, kPreviousProp));
        if (pfnPrevious == nullptr)
            return ::DefWindowProcW(hWnd, message, wParam, lParam);
        Entry* pEntry = static_cast<Entry*>(::GetPropW(hWnd, kEntryProp));
        if (message == WM_GETOBJECT && pEntry != nullptr) {
            if (LRESULT result = pEntry->m_accessible.OnGetObject(hWnd, wParam, lParam))
                return result;
        }
        const bool bUnicode = IsOursUnicode(hWnd);
        if (message == WM_NCDESTROY) {
            // The window is going: ours leaves first, the procedure behind it sees the message.
            if (pEntry != nullptr)
                pEntry->Detach();
            ::RemovePropW(hWnd, kEntryProp);
            ::RemovePropW(hWnd, kPreviousProp);
            ::RemovePropW(hWnd, kAnsiProp);
        }
        return bUnicode ? ::CallWindowProcW(pfnPrevious, hWnd, message, wParam, lParam)
                        : ::CallWindowProcA(pfnPrevious, hWnd, message, wParam, lParam);
    }

    bool GetAccessibleName(std::wstring& name) override
    {
        return LoadAccessibleText(m_nIDS, name);
    }

    HWND m_hWnd;
    UINT m_nIDS;
    CAccessible m_accessible;
    bool m_bAttached = false;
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
    HWND hCtl = pDlg != nullptr ? pDlg->GetDlgItemHandle((int)nID) : NULL;
    if (hCtl == NULL || ::GetPropW(hCtl, kEntryProp) != nullptr)
        return FALSE;
    std::unique_ptr<Entry> entry(new Entry(hCtl, nIDS));
    if (!entry->Attach())
        return FALSE;
    m_entries.push_back(std::move(entry));
    return TRUE;
}
