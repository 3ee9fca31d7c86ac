// CAccessibleNames: names from the string table for controls of a dialog, read by screen readers
// in place of the names the system gives them. An unnamed control takes the text of the static
// just before it in the z-order, which is the tab order too; where the template's order is not
// the order of its labels, the dialog names its controls here and the tab order stays.
//
//   CAccessibleNames m_accNames;                   // member of the dialog, after the controls
//   m_accNames.Add(this, IDC_SERVICE_LIST, IDS_ACC_SERVICE_LIST);  // in OnInitDialog
//   m_accNames.AddPopupButton(this, IDC_MORE, IDS_ACC_MORE, IDS_ACC_PRESS);
//
// A push button that opens a popup menu says so (STATE_SYSTEM_HASPOPUP), and its default
// action is a click as Enter and Space give it: the dialog gets BN_CLICKED, posted, so the
// reader that asked hears back before the popup's loop runs.
//
// A control that is a window of ours (a CWnd subclassing it) has its CWnd answer WM_GETOBJECT
// for OBJID_CLIENT with a CAccessible before its message map; any other gets a small window
// procedure in front of its own that does the same. Nothing else changes, and the accessible
// objects are made only when the system asks for one. The procedure leaves when
// the control is destroyed, or with this object while the control is still ours.
#ifndef QUILLMOOR_FRAMEWORK_ACCESSIBLENAMES_H
#define QUILLMOOR_FRAMEWORK_ACCESSIBLENAMES_H

#include "framework/Accessible.h"

#include <memory>
#include <vector>

class CWnd;

class CAccessibleNames {
public:
    CAccessibleNames();
    ~CAccessibleNames();
    CAccessibleNames(const CAccessibleNames&) = delete;
    CAccessibleNames& operator=(const CAccessibleNames&) = delete;

    // Control nID of pDlg is read by string nIDS of the executable's string table (a missing
    // string leaves the system's name). FALSE when there is no such control or it has a name
    // from here already.
    BOOL Add(CWnd* pDlg, UINT nID, UINT nIDS);
    // The same for push button nID of pDlg, which opens a popup when clicked; its default
    // action is named by string nIDSAction.
    BOOL AddPopupButton(CWnd* pDlg, UINT nID, UINT nIDS, UINT nIDSAction);

private:
    BOOL AddEntry(CWnd* pDlg, UINT nID, UINT nIDS, UINT nIDSPopupAction);

    class Entry;
    std::vector<std::unique_ptr<Entry>> m_entries;
};

#endif
