// CAboutBoxDlg: the about box. Shows the version (string IDS_VERSION), the date the program
// was built and a mail link to the maintainer whose subject names the version. Run it as a
// local object with DoModal; it changes nothing and returns nothing of interest.
#ifndef QUILLMOOR_DIALOGS_ABOUTBOXDLG_H
#define QUILLMOOR_DIALOGS_ABOUTBOXDLG_H

#include "controls/StaticLink.h"
#include "framework/Framework.h"

class CAboutBoxDlg : public CDialog {
public:
    CAboutBoxDlg();
    ~CAboutBoxDlg() override;

protected:
    BOOL OnInitDialog() override;

    // Lives and dies with the dialog object, so each opening starts with an unvisited link.
    CStaticLink m_mailLink;

    DECLARE_MESSAGE_MAP()
};

#endif
