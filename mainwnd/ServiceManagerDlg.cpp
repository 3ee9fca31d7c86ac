#include "mainwnd/ServiceManagerDlg.h"

BEGIN_MESSAGE_MAP(CServiceManagerDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CServiceManagerDlg::CServiceManagerDlg(CWnd* pParent)
    : CDialog(IDD_SERVICE_MANAGER, pParent)
{
    m_strConnectTo = "";
    m_strDisplayName = "";
    m_strServiceName = "";
    m_strFileName = "";
    m_strCurrentState = "";
    m_strRun = "";
    m_hAppIcon = LoadIconA(CWinApp::GetResourceHandle(), MAKEINTRESOURCEA(IDI_APP));
    m_hSCManager = NULL;
    m_bConnected = FALSE;
    m_bCanPause = FALSE;
    m_pServices = nullptr;
}

CServiceManagerDlg::~CServiceManagerDlg()
{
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

void CServiceManagerDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    CDialog::OnSysCommand(nID, lParam);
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
        int x = (rect.Width() - cxIcon + 1) / 2;
        int y = (rect.Height() - cyIcon + 1) / 2;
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
    LPSTR lpMsgBuf = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                       FORMAT_MESSAGE_FROM_SYSTEM,
                   nullptr, dwError, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<LPSTR>(&lpMsgBuf), 0, nullptr);
    // A code the system has no text for still gets its box, naming the code.
    char fallback[64];
    if (lpMsgBuf == nullptr)
        wsprintfA(fallback, "Error %lu.", (unsigned long)dwError);
    MessageBox(lpMsgBuf != nullptr ? lpMsgBuf : fallback, "Error", MB_ICONINFORMATION | MB_OK);
    if (lpMsgBuf != nullptr)
        LocalFree(lpMsgBuf);
}
