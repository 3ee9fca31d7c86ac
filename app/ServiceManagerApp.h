// The application object: applies the administrator gate and runs the main dialog.
#ifndef QUILLMOOR_APP_SERVICEMANAGERAPP_H
#define QUILLMOOR_APP_SERVICEMANAGERAPP_H

#include "framework/WinApp.h"

class CServiceManagerApp : public CWinApp {
public:
    CServiceManagerApp();
    ~CServiceManagerApp() override;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

#endif
