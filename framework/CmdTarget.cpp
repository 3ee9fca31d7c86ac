#include "framework/CmdTarget.h"

const MESSAGEMAP* CCmdTarget::GetThisMessageMap()
{
    static const MSGMAP_ENTRY entries[] = { { 0, 0, 0, 0, nullptr } };
    static const MESSAGEMAP map = { nullptr, entries };
    return &map;
}

const MESSAGEMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const UINT nCode = HIWORD(wParam);
    const UINT nID = LOWORD(wParam);
    for (const MESSAGEMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const MSGMAP_ENTRY* e = map->lpEntries; e->pfnThunk != nullptr; ++e) {
            if (e->nMessage != message)
                continue;
            if (message == WM_COMMAND && (e->nCode != nCode || nID < e->nID || nID > e->nLastID))
                continue;
            LRESULT result = 0;
            if (e->pfnThunk(this, wParam, lParam, &result)) {
                *pResult = result;
                return TRUE;
            }
        }
    }
    return FALSE;
}
