// Resource ids of the framework test's own templates and strings. They stay clear of
// res/resource.h (the test program links the product's resources too), and the strings sit in
// string-table blocks of their own.
#ifndef QUILLMOOR_TESTS_FRAMEWORK_IDS_H
#define QUILLMOOR_TESTS_FRAMEWORK_IDS_H

// A form with DS_SETFONT (the dialog manager's first message is WM_SETFONT) and the same form
// without a font (its first message is WM_INITDIALOG).
#define IDD_FW_FORM        7001
#define IDD_FW_FORM_NOFONT 7002
#define IDD_FW_MISSING     7099   // no such template
// Templates that place themselves: at a position of their own, and with DS_CENTER.
#define IDD_FW_AT_POSITION 7003
#define IDD_FW_DS_CENTER   7004

#define IDC_FW_EDIT        7101
#define IDC_FW_EDIT2       7102
#define IDC_FW_BUTTON      7103
#define IDC_FW_STATIC      7104
#define IDC_FW_LIST        7105
#define IDC_FW_PLAIN       7106   // a static that no object is bound to

#define IDS_FW_NON_ASCII   7200   // UTF-16 text outside ASCII
#define IDS_FW_EMPTY       7201   // present but empty
#define IDS_FW_ABSENT      7202   // in the same block, never defined
#define IDS_FW_NO_BLOCK    7300   // no block at all

#endif
