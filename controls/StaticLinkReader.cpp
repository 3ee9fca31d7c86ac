// What a screen reader reads of the link (CAccessibleSource): a link named by its text, whose
// value is what it opens, and whose default action opens it.
#include "controls/StaticLink.h"
#include "res/resource.h"

#include <oleacc.h>

LRESULT CStaticLink::OnGetObject(WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = m_accessible.OnGetObject(m_hWnd, wParam, lParam);
    return result != 0 ? result : Default();
}

bool CStaticLink::GetAccessibleName(std::wstring& name)
{
    name = WindowTextW(m_hWnd);
    return !name.empty();
}

bool CStaticLink::GetAccessibleRole(LONG& role)
{
    role = ROLE_SYSTEM_LINK;
    return true;
}

// The mailto: text a reader may read out or copy, which the window's text (the address) is
// not.
bool CStaticLink::GetAccessibleValue(std::wstring& value)
{
    value = WideFromAnsi(TargetText());
    return !value.empty();
}

LONG CStaticLink::GetAccessibleExtraState()
{
    return STATE_SYSTEM_LINKED | (m_bVisited ? STATE_SYSTEM_TRAVERSED : 0);
}

bool CStaticLink::GetAccessibleDefaultAction(std::wstring& action)
{
    return LoadAccessibleText(IDS_ACC_JUMP, action);
}

// Posted: the shell may show a box of its own (no mail program, a choice of programs) before
// it returns, and the reader waits for this call.
bool CStaticLink::DoAccessibleDefaultAction(HRESULT& result)
{
    result = ::PostMessageW(m_hWnd, WM_OPEN_FOR_READER, 0, 0) ? S_OK
                                                            : HRESULT_FROM_WIN32(::GetLastError());
    return true;
}

LRESULT CStaticLink::OnOpenForReader(WPARAM, LPARAM)
{
    OpenLink();
    return 0;
}
