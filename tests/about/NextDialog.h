// NextDialog: meets the next dialog that the code under test opens on this thread, from inside
// that dialog's own modal loop, the way a user would meet it:
//
//   NextDialog next([&](HWND hAbout) { ...look...; Click(hAbout, IDOK); });
//   Click(hMain, IDC_ABOUT);          // returns once the about box has ended
//   ASSERT_TRUE(next.Seen());
//   EXPECT_EQ(next.Owner(), hMain);
//
// A dialog that the script leaves running is ended with IDCANCEL; one it ended (EndDialog
// hides it) is left alone, so the dialog's own result stands.
#ifndef QUILLMOOR_TESTS_ABOUT_NEXTDIALOG_H
#define QUILLMOOR_TESTS_ABOUT_NEXTDIALOG_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class NextDialog {
public:
    explicit NextDialog(std::function<void(HWND)> script);
    ~NextDialog();
    NextDialog(const NextDialog&) = delete;
    NextDialog& operator=(const NextDialog&) = delete;

    bool Seen() const { return m_hDlg != NULL; }
    HWND Owner() const { return m_owner; }
    bool OwnerDisabled() const { return m_ownerDisabled; }
    const std::wstring& Caption() const { return m_caption; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    void Look();

    std::function<void(HWND)> m_script;
    std::vector<HWND> m_before;
    UINT_PTR m_timer;
    HWND m_hDlg;
    HWND m_owner;
    bool m_ownerDisabled;
    std::wstring m_caption;
    static NextDialog* s_current;
};

// Sends a key press to the dialog as its modal loop would (IsDialogMessage), e.g. VK_ESCAPE.
void PressDialogKey(HWND hDlg, UINT vk);

#endif
