#include "framework/Wnd.h"
#include "framework/Accessible.h"
#include "framework/Dialog.h"
#include "framework/Gdi.h"
#include "framework/Menu.h"
#include "framework/Static.h"
#include "framework/WinApp.h"

#include "framework/TempMap.h"

#include <map>

namespace {

// One UI thread: plain statics are enough.
std::map<HWND, CWnd*>& PermanentMap()
{
    static std::map<HWND, CWnd*> s_map;
    return s_map;
}

CTempMap<CWnd, HWND, &CWnd::m_hWnd>& TempWndMap()
{
    static CTempMap<CWnd, HWND, &CWnd::m_hWnd> s_map;
    return s_map;
}

int s_nDispatchDepth = 0;
MSG s_curMsg = {};

} // namespace

void DeleteTempObjects()
{
    TempWndMap().DeleteAll();
    CMenu::DeleteTempMap();
    CFont::DeleteTempMap();
}

// ---------------------------------------------------------------------------------------------
// CWnd

IMPLEMENT_DYNAMIC(CWnd, CObject)
IMPLEMENT_DYNAMIC(CStatic, CWnd)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() : m_hWnd(NULL), m_pfnSuper(nullptr), m_bUnicodeProc(false)
{
}

CWnd::~CWnd()
{
    if (m_hWnd != NULL && FromHandlePermanent(m_hWnd) == this) {
        if (m_pfnSuper != nullptr && IsWindow(m_hWnd))
            UnsubclassWindow();
        else
            Detach();
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    auto it = PermanentMap().find(hWnd);
    return it != PermanentMap().end() ? it->second : nullptr;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (hWnd == NULL)
        return nullptr;
    if (CWnd* p = FromHandlePermanent(hWnd))
        return p;
    return TempWndMap().FromHandle(hWnd);
}

BOOL CWnd::Attach(HWND hWnd)
{
    if (hWnd == NULL || m_hWnd != NULL || FromHandlePermanent(hWnd) != nullptr)
        return FALSE;
    m_hWnd = hWnd;
    PermanentMap()[hWnd] = this;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (h != NULL) {
        auto it = PermanentMap().find(h);
        if (it != PermanentMap().end() && it->second == this)
            PermanentMap().erase(it);
    }
    m_hWnd = NULL;
    return h;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!IsWindow(hWnd) || !Attach(hWnd))
        return FALSE;
    // Keep the character set the window already has, so that Default hands messages on
    // unchanged.
    m_bUnicodeProc = IsWindowUnicode(hWnd) != FALSE;
    LONG_PTR proc = reinterpret_cast<LONG_PTR>(&CWnd::StdWndProc);
    LONG_PTR old = m_bUnicodeProc ? SetWindowLongPtrW(hWnd, GWLP_WNDPROC, proc)
                                  : SetWindowLongPtrA(hWnd, GWLP_WNDPROC, proc);
    m_pfnSuper = reinterpret_cast<WNDPROC>(old);
    if (m_pfnSuper == nullptr) {
        Detach();
        return FALSE;
    }
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (pParent == nullptr || pParent->m_hWnd == NULL)
        return FALSE;
    HWND hCtl = pParent->GetDlgItemHandle((int)nID);
    return hCtl != NULL && SubclassWindow(hCtl);
}

HWND CWnd::UnsubclassWindow()
{
    if (m_hWnd != NULL && m_pfnSuper != nullptr) {
        LONG_PTR old = reinterpret_cast<LONG_PTR>(m_pfnSuper);
        if (m_bUnicodeProc)
            SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, old);
        else
            SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, old);
    }
    m_pfnSuper = nullptr;
    return Detach();
}

LRESULT CALLBACK CWnd::StdWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = FromHandlePermanent(hWnd);
    if (pWnd == nullptr)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    return Dispatch(pWnd, message, wParam, lParam);
}

LRESULT CWnd::Dispatch(CWnd* pWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND hWnd = pWnd->m_hWnd;
    const MSG saved = s_curMsg;
    s_curMsg.hwnd = hWnd;
    s_curMsg.message = message;
    s_curMsg.wParam = wParam;
    s_curMsg.lParam = lParam;
    ++s_nDispatchDepth;

    LRESULT result = 0;
#if __cpp_exceptions
    try {
        result = pWnd->WindowProc(message, wParam, lParam);
    } catch (...) {
        // Nothing may unwind into the system's code; the message is left unhandled.
        result = 0;
    }
#else
    // The product is built without exceptions: nothing can unwind to here.
    result = pWnd->WindowProc(message, wParam, lParam);
#endif

    if (message == WM_NCDESTROY && FromHandlePermanent(hWnd) == pWnd) {
        pWnd->UnsubclassWindow();
        pWnd->PostNcDestroy();  // may delete the object
    }

    --s_nDispatchDepth;
    s_curMsg = saved;
    if (s_nDispatchDepth == 0)
        DeleteTempObjects();
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (m_pAccessibleName != nullptr) {
        if (message == WM_GETOBJECT &&
            (result = m_pAccessibleName->OnGetObject(m_hWnd, wParam, lParam)) != 0)
            return result;
        if (message == WM_NCDESTROY)
            m_pAccessibleName->Disconnect();
    }
    if (OnWndMsg(message, wParam, lParam, &result))
        return result;
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper != nullptr) {
        return m_bUnicodeProc ? CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam)
                              : CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    }
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendToOwnProcW(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper != nullptr && m_bUnicodeProc)
        return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    return DefWindowProc(s_curMsg.message, s_curMsg.wParam, s_curMsg.lParam);
}

void CWnd::SendCurrentMessageToChildren()
{
    // In the form it came in: the system converts what a child of the other form needs.
    const MSG msg = s_curMsg;
    for (HWND hChild = ::GetWindow(m_hWnd, GW_CHILD); hChild != NULL;
         hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        if (m_bUnicodeProc)
            ::SendMessageW(hChild, msg.message, msg.wParam, msg.lParam);
        else
            ::SendMessageA(hChild, msg.message, msg.wParam, msg.lParam);
    }
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        CWnd* pChild = FromHandlePermanent(reinterpret_cast<HWND>(lParam));
        if (pChild != nullptr && pChild != this &&
            pChild->CCmdTarget::OnWndMsg(WM_REFLECT_CTLCOLOR, wParam,
                                         (LPARAM)(message - WM_CTLCOLORMSGBOX), pResult))
            return TRUE;
    }
    if (CCmdTarget::OnWndMsg(message, wParam, lParam, pResult))
        return TRUE;
    if (message == WM_COMMAND) {
        CWinApp* app = CWinApp::GetApp();
        if (app != nullptr && app->OnWndMsg(message, wParam, lParam, pResult))
            return TRUE;
    }
    return FALSE;
}

void CWnd::PostNcDestroy()
{
}

void CWnd::PreSubclassWindow()
{
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

void CWnd::DoDataExchange(CDataExchange*)
{
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CWnd::OnTimer(UINT)
{
    Default();
}

void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}

void CWnd::OnPaint()
{
    Default();
}

// The work area of the monitor that holds most of hWnd; Windows 2000's user32 has the monitor
// functions, and the primary work area stands in should they fail.
RECT WorkAreaOf(HWND hWnd)
{
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    HMONITOR monitor = MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST);
    if (monitor != NULL && GetMonitorInfoW(monitor, &info))
        return info.rcWork;
    RECT work = {};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        SetRect(&work, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return work;
}
