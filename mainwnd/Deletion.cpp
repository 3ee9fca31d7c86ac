// "Delete this service": asks, deletes, then reconnects to the same machine so that the list
// and the details start afresh from a new enumeration instead of being patched by hand.
#include "mainwnd/ServiceManagerDlg.h"
#include "mainwnd/ShownText.h"
#include "platform/ServiceHandle.h"

#include <string>

namespace {

// The prompt's first word, kept as the Windows-1251 bytes it was written in ("Удалить ").
// It is converted from that code page, not from the machine's, so that it reads right on
// every machine.
const char kDeletePrompt1251[] = "\xD3\xE4\xE0\xEB\xE8\xF2\xFC ";

std::wstring Widen(UINT nCodePage, LPCSTR psz)
{
    int n = MultiByteToWideChar(nCodePage, 0, psz, -1, nullptr, 0);
    if (n <= 1)
        return std::wstring();
    std::wstring text((size_t)n, L'\0');
    MultiByteToWideChar(nCodePage, 0, psz, -1, &text[0], n);
    text.resize((size_t)n - 1);
    return text;
}

} // namespace

void CServiceManagerDlg::OnDeleteService()
{
    // The key name, not the display name: it is what the service control manager deletes.
    // A copy: the prompt's loop lets ticks and (under Wine) clicks through, and the records
    // may be gone or others by the time the user answers.
    const std::wstring strName = SelectedKeyName();
    if (strName.empty())
        return;

    // The true name, whatever the code page (the box is a Unicode one), with what it holds
    // that would act on the prompt (a right-to-left override, a line break) shown as escapes,
    // and broken into lines that fit the screen.
    std::wstring prompt =
        Widen(1251, kDeletePrompt1251) + VisibleInBox(*this, strName.c_str()) + L"?\n";
    int nAnswer;
    {
        ModalLoop loop(*this);
        nAnswer = MessageBox(prompt.c_str(), static_cast<LPCWSTR>(nullptr),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    }
    // Yes deletes the service the prompt named, and only while the window still shows it.
    if (nAnswer != IDYES || !SelectionIs(strName))
        return;

    {
        platform::ServiceHandle service(
            platform::Api().OpenServiceW(m_hSCManager, strName.c_str(), DELETE));
        if (!service.IsValid()) {
            ReportError(GetLastError());
            return;
        }
        if (!platform::Api().DeleteService(service)) {
            DWORD dwError = GetLastError();
            service.Close();
            ReportError(dwError);
            return;
        }
    }

    CString strConnectTo = m_strConnectTo;
    OnCloseConnection();
    // A close that failed has said so and left the old rows in place; filling the list again
    // on top of them would show more rows than there are records.
    if (m_bConnected)
        return;
    m_strConnectTo = strConnectTo;
    UpdateData(FALSE);
    OnGo();
}
