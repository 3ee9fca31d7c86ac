#include "dialogs/AboutBoxDlg.h"
#include "res/resource.h"

#include "BuildSettings.h"

// OK, Esc and the close box are the framework's.
BEGIN_MESSAGE_MAP(CAboutBoxDlg, CDialog)
END_MESSAGE_MAP()

CAboutBoxDlg::CAboutBoxDlg()
    : CDialog(IDD_ABOUT, nullptr), m_mailLink(nullptr, FALSE)
{
}

CAboutBoxDlg::~CAboutBoxDlg()
{
}

BOOL CAboutBoxDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // The compiler's own date text ("Mmm dd yyyy", a space before a one-digit day), fixed when
    // this file is compiled.
    SetDlgItemText(IDC_BUILD_DATE, "Compiled on " __DATE__);

    // Without the string the version is empty, in both places alike.
    CString strVersion;
    strVersion.LoadString(IDS_VERSION);
    SetDlgItemText(IDC_VERSION, "Quillmoor Version " + strVersion);

    // Only the build-time address and our own version string reach the shell; the subject
    // stays as written (mail programs take the plain space).
    m_mailLink.m_target = "mailto:" QUILLMOOR_MAIL "?subject=Quillmoor " + strVersion;
    m_mailLink.SubclassDlgItem(IDC_MAIL_LINK, this);

    return TRUE;
}
