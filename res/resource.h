// Resource identifiers of Quillmoor. Included by the resource script and by the code.
#ifndef QUILLMOOR_RESOURCE_H
#define QUILLMOOR_RESOURCE_H

// Dialog templates
#define IDD_SERVICE_MANAGER         102
#define IDD_ACCOUNT                 131
#define IDD_ABOUT                   136

// Strings: state sentences, version, system-menu text, the empty popups' one item
#define IDS_STATE_STOPPED           103
#define IDS_STATE_PAUSED            104
#define IDS_STATE_RUNNING           105
#define IDS_STATE_STARTING          106
#define IDS_STATE_PAUSING           107
#define IDS_STATE_STOPPING          108
#define IDS_VERSION                 109
#define IDS_ABOUT_MENU              110
#define IDS_NOTHING_NOW             111

// Strings: what screen readers read for controls whose label is not the static before them
// (main dialog), and the default actions of the link and of the two "..." buttons
#define IDS_ACC_SERVICE_LIST        112
#define IDS_ACC_DEPENDS_LIST        113
#define IDS_ACC_SERVICE_NAME        114
#define IDS_ACC_DISPLAY_NAME        115
#define IDS_ACC_FILE_NAME           116
#define IDS_ACC_CURRENT_STATE       117
#define IDS_ACC_RUN                 118
#define IDS_ACC_STATE_MENU          119
#define IDS_ACC_RUN_MENU            120
#define IDS_ACC_JUMP                121
#define IDS_ACC_PRESS               122

// Strings: the main dialog's boxes in the program's own words
#define IDS_DELETED_STILL_LISTED    123
#define IDS_UNREACHABLE_MACHINE     124

// Icons
#define IDI_APP                     128

// System-menu command
#define IDM_ABOUT                   0x0010

// Main dialog (IDD_SERVICE_MANAGER)
#define IDC_CONNECT_TO              1001
#define IDC_GO                      1002
#define IDC_EXIT                    1003
#define IDC_CLOSE_CONNECTION        1004
#define IDC_SERVICE_NAME            1010
#define IDC_DISPLAY_NAME            1011
#define IDC_FILE_NAME               1012
#define IDC_DELETE_SERVICE          1018
#define IDC_ACCOUNT                 1019
#define IDC_SERVICE_LIST            1020
#define IDC_DEPENDS_LIST            1021
#define IDC_ABOUT                   1027
#define IDC_RUN                     5406
#define IDC_RUN_MENU                5407
#define IDC_CURRENT_STATE           5408
#define IDC_STATE_MENU              5409

// About box (IDD_ABOUT)
#define IDC_MAIL_LINK               1012
#define IDC_BUILD_DATE              1013
#define IDC_VERSION                 1022

// Service account dialog (IDD_ACCOUNT); these numbers are local to that dialog
#define IDC_SYSTEM_ACCOUNT          5404
#define IDC_THIS_ACCOUNT            5405
#define IDC_ACCOUNT_NAME            5406
#define IDC_BROWSE_ACCOUNT          5407
#define IDC_PASSWORD                5408
#define IDC_CONFIRM_PASSWORD        5409
#define IDC_PASSWORD_LABEL          5410
#define IDC_CONFIRM_LABEL           5411

// Popup-menu commands
#define ID_SERVICE_START            9312
#define ID_SERVICE_STOP             9313
#define ID_SERVICE_PAUSE            9314
#define ID_SERVICE_CONTINUE         9315
#define ID_START_AUTO               22816
#define ID_START_DEMAND             22817
#define ID_START_DISABLED           22818

#endif
