// "Delete this service": asks, deletes, then reconnects to the same machine so that the list
// and the details start afresh from a new enumeration instead of being patched by hand.
#include "mainwnd/ServiceManagerDlg.h"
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

    // The true name, whatever the code page: the box is a Unicode one.
    std::wstring prompt = Widen(1251, kDeletePrompt1251) + strName + L"?\n";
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
            ReportUnopened(strName, GetLastError());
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
    const DWORD dwError = CloseConnection();
    m_strConnectTo = strConnectTo;
    UpdateData(FALSE);
    // A close that failed has ended the connection all the same. The manager may well be gone
    // (its process ended, its machine rebooting): one box says why, and "Go!!!" is left to the
    // user, with the machine's name in place, instead of a second box from a reconnect.
    if (dwError != ERROR_SUCCESS) {
        ReportFailedClose(dwError);
        return;
    }
    OnGo();
}
