// "Delete this service": asks, deletes, then reconnects to the same machine so that the list
// and the details start afresh from a new enumeration instead of being patched by hand.
#include "mainwnd/ServiceManagerDlg.h"
#include "mainwnd/PromptText.h"
#include "platform/ServiceHandle.h"

#include <string>
#include <vector>

namespace {

// The prompt's first word, kept as the Windows-1251 bytes it was written in ("Удалить ").
// It is converted from that code page, not from the machine's, so that it reads right on
// every machine.
const char kDeletePrompt1251[] = "\xD3\xE4\xE0\xEB\xE8\xF2\xFC ";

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
    // that would act on the prompt or hide in it (a right-to-left override, a line break,
    // blanks) shown as escapes, broken into lines the box keeps and that fit the screen.
    const std::wstring prompt =
        PromptText(*this, WideFromAnsi(kDeletePrompt1251, 1251), strName.c_str(), L"?") + L"\n";
    int nAnswer;
    {
        ModalLoop loop(*this);
        nAnswer = MessageBox(prompt.c_str(), static_cast<LPCWSTR>(nullptr),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    }
    // Yes deletes the service the prompt named, and only while the window still shows it.
    if (nAnswer != IDYES || !SelectionIs(strName))
        return;

    // Where the user goes on once the records have been read again: the first of the rows
    // that followed this one that is still listed. Taken by name, as the rows will be others.
    std::vector<std::wstring> followers;
    for (size_t i = (size_t)m_listServices.GetCurSel() + 1; i < m_services.Count(); ++i)
        followers.emplace_back(m_services.KeyName(i));

    {
        platform::ServiceHandle service(
            platform::Api().OpenServiceW(m_hSCManager, strName.c_str(), DELETE));
        if (!service.IsValid()) {
            ReportServiceError(strName, GetLastError());
            return;
        }
        if (!platform::Api().DeleteService(service)) {
            ReportFailedCall(service);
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
    if (!m_bConnected || m_services.IsEmpty())
        return;

    // A service that runs, or that another program holds open, is only marked: it stays
    // listed until it has stopped and its last handle is closed, and Windows lists it a moment
    // longer even then. The user is told so once, on its own row, and the refresh shows it
    // going.
    const int nOwnRow = FirstListedRow({ strName });
    if (nOwnRow >= 0) {
        ShowDeletedButListed(nOwnRow, strName);
        return;
    }
    const int nNext = FirstListedRow(followers);
    SelectRow(nNext >= 0 ? nNext : (int)m_services.Count() - 1);
}

// The deletion went through, so this is no error box: the window's own caption.
void CServiceManagerDlg::ShowDeletedButListed(int nRow, const std::wstring& strKeyName)
{
    // Set before the row is shown: the manager may refuse to open it already.
    m_strDeletedService = strKeyName;
    SelectRow(nRow);

    std::wstring caption;
    GetWindowText(caption);
    InformationBox(LoadResourceStringW(CWinApp::GetResourceHandle(), IDS_DELETED_STILL_LISTED),
                   caption);
}
