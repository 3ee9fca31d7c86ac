// WithMainWindow: runs the main window as the program does (it is the application's main
// window while it runs) and body(main, hMain) inside its modal loop.
#ifndef QUILLMOOR_TESTS_ABOUT_MAINWINDOW_H
#define QUILLMOOR_TESTS_ABOUT_MAINWINDOW_H

#include "mainwnd/ServiceManagerDlg.h"
#include "tests/support/WindowHelpers.h"

#include <gtest/gtest.h>

#include <functional>

inline void WithMainWindow(const std::function<void(CServiceManagerDlg&, HWND)>& body)
{
    CWinApp* app = CWinApp::GetApp();
    ASSERT_NE(app, nullptr);
    CServiceManagerDlg main;
    app->m_pMainWnd = &main;
    bool ran = false;
    testing_support::RunModal(main, [&](HWND h) {
        ran = true;
        body(main, h);
    });
    app->m_pMainWnd = nullptr;
    EXPECT_TRUE(ran);
}

#endif
