#include "mainwnd/ServiceManagerDlg.h"
#include "mainwnd/SystemText.h"
#include "platform/ServiceApi.h"
#include "platform/ServiceHandle.h"

BEGIN_MESSAGE_MAP(CServiceManagerDlg, CDialog)
    ON_COMMAND_RANGE(ID_SERVICE_START, ID_SERVICE_CONTINUE, OnServiceCommand)
    ON_COMMAND_RANGE(ID_START_AUTO, ID_START_DISABLED, OnServiceCommand)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_GO, OnGo)
    ON_BN_CLICKED(IDC_CLOSE_CONNECTION, OnCloseConnection)
    ON_BN_CLICKED(IDC_EXIT, OnExit)
    ON_LBN_SELCHANGE(IDC_SERVICE_LIST, ShowSelectedService)
    ON_BN_CLICKED(IDC_RUN_MENU, OnRunMenu)
    ON_BN_CLICKED(IDC_STATE_MENU, OnStateMenu)
    ON_WM_CONTEXTMENU()
    ON_BN_CLICKED(IDC_DELETE_SERVICE, OnDeleteService)
    ON_WM_TIMER()
    ON_BN_CLICKED(IDC_ACCOUNT, OnAccount)
    ON_WM_SYSCOMMAND()
    ON_BN_CLICKED(IDC_ABOUT, OnAbout)
END_MESSAGE_MAP()

CServiceManagerDlg::CServiceManagerDlg(CWnd* pParent)
    : CDialog(IDD_SERVICE_MANAGER, pParent)
{
    EmptyTextFields();
    m_hAppIcon = LoadIconA(CWinApp::GetResourceHandle(), MAKEINTRESOURCEA(IDI_APP));
    m_hSCManager = NULL;
    m_bConnected = FALSE;
    m_bCanPause = FALSE;
    m_pServices = nullptr;
}

void CServiceManagerDlg::EmptyTextFields()
{
    m_strConnectTo = "";
    m_strDisplayName = "";
    m_strServiceName = "";
    m_strFileName = "";
    m_strCurrentState = "";
    m_strRun = "";
}

// Escape, the close box and IDOK end the dialog without "Exit", and "Exit" leaves the block;
// whatever is still held goes here.
CServiceManagerDlg::~CServiceManagerDlg()
{
    if (m_hSCManager != NULL)
        platform::Api().CloseServiceHandle(m_hSCManager);
    FreeServices();
}

void CServiceManagerDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DEPENDS_LIST, m_listDepends);
    DDX_Control(pDX, IDC_DELETE_SERVICE, m_btnDelete);
    DDX_Control(pDX, IDC_ACCOUNT, m_btnAccount);
    DDX_Control(pDX, IDC_STATE_MENU, m_btnStateMenu);
    DDX_Control(pDX, IDC_RUN_MENU, m_btnRunMenu);
    DDX_Control(pDX, IDC_SERVICE_LIST, m_listServices);
    DDX_Control(pDX, IDC_CLOSE_CONNECTION, m_btnClose);
    DDX_Control(pDX, IDC_GO, m_btnGo);
    DDX_Text(pDX, IDC_CONNECT_TO, m_strConnectTo);
    DDX_Text(pDX, IDC_DISPLAY_NAME, m_strDisplayName);
    DDX_Text(pDX, IDC_SERVICE_NAME, m_strServiceName);
    DDX_Text(pDX, IDC_FILE_NAME, m_strFileName);
    DDX_Text(pDX, IDC_CURRENT_STATE, m_strCurrentState);
    DDX_Text(pDX, IDC_RUN, m_strRun);
}

BOOL CServiceManagerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    NameControlsForReaders();

    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUT_MENU);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUT, strAboutMenu);
        }
    }

    SetIcon(m_hAppIcon, TRUE);
    SetIcon(m_hAppIcon, FALSE);

    // When the name cannot be read the field stays empty, and "Go!!!" then asks again.
    char name[256] = {};
    DWORD size = sizeof(name);
    if (GetComputerNameA(name, &size))
        m_strConnectTo = name;
    UpdateData(FALSE);

    return TRUE;
}

// Template 102 lists four labels first and their fields after them, so the system would read
// every field by "Current state" or "Run"; the lists come after every label and the two "..."
// buttons would read as "...". Those two also say that they open a popup, and pressing them
// from a reader opens it as a click does (OnStateMenu, OnRunMenu).
void CServiceManagerDlg::NameControlsForReaders()
{
    static const struct {
        UINT nID;
        UINT nIDS;
    } kNames[] = {
        { IDC_SERVICE_NAME, IDS_ACC_SERVICE_NAME },
        { IDC_DISPLAY_NAME, IDS_ACC_DISPLAY_NAME },
        { IDC_FILE_NAME, IDS_ACC_FILE_NAME },
        { IDC_CURRENT_STATE, IDS_ACC_CURRENT_STATE },
        { IDC_RUN, IDS_ACC_RUN },
        { IDC_SERVICE_LIST, IDS_ACC_SERVICE_LIST },
        { IDC_DEPENDS_LIST, IDS_ACC_DEPENDS_LIST },
    };
    for (const auto& name : kNames)
        m_accNames.Add(this, name.nID, name.nIDS);
    m_accNames.AddPopupButton(this, IDC_STATE_MENU, IDS_ACC_STATE_MENU, IDS_ACC_PRESS);
    m_accNames.AddPopupButton(this, IDC_RUN_MENU, IDS_ACC_RUN_MENU, IDS_ACC_PRESS);
}

// A command that arrives while a nested loop of ours is open comes from a click Windows would
// not have let through (the dialog is disabled then); it would run a handler in the middle of
// another one. Escape and the close box arrive as IDCANCEL and wait too, and so does a
// shortcut-menu request, which opens a popup from a "..." button.
LRESULT CServiceManagerDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const bool bCommand = message == WM_COMMAND || message == WM_CONTEXTMENU ||
                          (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == IDM_ABOUT);
    if (m_nModalLoops > 0 && bCommand)
        return 0;
    return CDialog::WindowProc(message, wParam, lParam);
}

// F5 reaches the control that has the focus, which knows nothing of it; it is taken here
// first. Held down, it lists once.
BOOL CServiceManagerDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message != WM_KEYDOWN)
        return CDialog::PreTranslateMessage(pMsg);
    const bool bRepeat = (pMsg->lParam & (1 << 30)) != 0;
    if (pMsg->wParam == VK_F5) {
        if (!bRepeat)
            OnRefreshList();
        return TRUE;
    }
    if (pMsg->hwnd == m_listServices.GetSafeHwnd())
        PrepareListKey((UINT)pMsg->wParam);
    return CDialog::PreTranslateMessage(pMsg);
}

// A list with no selection takes the first key that moves as a choice of the row with the
// caret (the first row after connecting), whichever key it was: End and Page Down would
// select the first row. Nothing selects nothing with the caret elsewhere (LB_SETCARETINDEX
// moves the row the key selects, not where it moves from), so the caret's row is selected,
// unseen and unannounced, just before the key: the key then moves from there as on any list,
// and the list announces where it went.
void CServiceManagerDlg::PrepareListKey(UINT nKey)
{
    if ((nKey != VK_END && nKey != VK_NEXT) || m_listServices.GetCurSel() >= 0)
        return;
    const int nCaret = (int)m_listServices.SendMessage(LB_GETCARETINDEX);
    if (nCaret >= 0 && nCaret < m_listServices.GetCount())
        m_listServices.SetCurSel(nCaret);
}

// The system menu's "&About..." opens the same box as the button; the low four bits of a
// system command are the system's own.
void CServiceManagerDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUT)
        OnAbout();
    else
        CDialog::OnSysCommand(nID, lParam);
}

// The odd pixel goes to the far side; the division truncates toward zero, so a client area
// narrower than the icon puts it half the difference to the left, not one pixel further.
int CenteredIconOrigin(int clientSize, int iconSize)
{
    return (clientSize - iconSize + 1) / 2;
}

void CServiceManagerDlg::OnPaint()
{
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, (WPARAM)dc.GetSafeHdc(), 0);

        int cxIcon = GetSystemMetrics(SM_CXICON);
        int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        int x = CenteredIconOrigin(rect.Width(), cxIcon);
        int y = CenteredIconOrigin(rect.Height(), cyIcon);
        dc.DrawIcon(x, y, m_hAppIcon);
    } else {
        CDialog::OnPaint();
    }
}

HCURSOR CServiceManagerDlg::OnQueryDragIcon()
{
    return (HCURSOR)m_hAppIcon;
}

void CServiceManagerDlg::ReportError(DWORD dwError)
{
    // A code the system has no text for still gets its box, naming the code.
    ReportText(ErrorMessage(dwError));
}

void CServiceManagerDlg::ReportText(const std::wstring& text)
{
    InformationBox(text, L"Error");
}

void CServiceManagerDlg::InformationBox(const std::wstring& text, const std::wstring& caption)
{
    ModalLoop loop(*this);
    MessageBox(text.c_str(), caption.c_str(), MB_ICONINFORMATION | MB_OK);
}

void CServiceManagerDlg::ReportServiceError(const std::wstring& strKeyName, DWORD dwError)
{
    m_strReportedService = strKeyName;
    m_dwReportedError = dwError;
    ReportError(dwError);
}

void CServiceManagerDlg::ReportFailedCall(platform::ServiceHandle& service,
                                          const std::wstring* pKeyName)
{
    // Taken first: the box's loop runs other calls, and so does the close.
    const DWORD dwError = GetLastError();
    if (pKeyName != nullptr)
        ReportServiceError(*pKeyName, dwError);
    else
        ReportError(dwError);
    service.Close();
}
