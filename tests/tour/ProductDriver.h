// ProductDriver: the real Quillmoor.exe, started with CreateProcess and used from the test's
// own process the way a user uses it. Its windows are found by caption, class and process;
// buttons are clicked (BM_CLICK), rows selected, keys typed and texts read with window
// messages; popup menus, message boxes and the about box are met as top-level windows of the
// product's thread. Nothing here knows the product's code, only its resource identifiers.
// Two watching hooks run in the product's thread (TourHook.h): one reads the popup menus,
// the other tells when the thread is back in a message loop.
//
// Every wait polls until what it waits for is there or a generous timeout has passed, and
// says which; nothing measures how long anything took.
//
//   tour::Product product;
//   ASSERT_EQ(product.Start(tour::ToWindowsPath(exe)), (DWORD)ERROR_SUCCESS);
//   HWND main = product.WaitForMainWindow();
//   product.Click(GetDlgItem(main, IDC_GO));       // returns once the click is dealt with
//   auto rows = tour::ListRows(GetDlgItem(main, IDC_SERVICE_LIST));
#ifndef QUILLMOOR_TESTS_TOUR_PRODUCTDRIVER_H
#define QUILLMOOR_TESTS_TOUR_PRODUCTDRIVER_H

#include "tests/tour/TourHook.h"

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace tour {

// Long enough for a loaded machine; only something that never happens waits this long.
const DWORD kWaitMs = 30000;

// A Unix path (as CMake hands it over) as Wine names it; Windows paths pass unchanged.
std::wstring ToWindowsPath(const std::string& path);
// The file name without folder and extension ("Quillmoor" for ".../Quillmoor.exe").
std::string BaseName(const std::string& path);

// Polls done() until it is true or timeoutMs have passed; false then.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = kWaitMs);

// Texts through WM_GETTEXT (another process's control keeps its text to itself), as ANSI text
// of this system's code page, or as they are.
std::string Text(HWND h);
std::wstring TextW(HWND h);
// Polls until the window shows text; false when it never did.
bool WaitForText(HWND h, const std::string& text, DWORD timeoutMs = kWaitMs);

// A list box's rows top to bottom, and its selection (-1: none).
std::vector<std::string> ListRows(HWND list);
int ListSelection(HWND list);

// The id of the button Enter presses in dialog (DM_GETDEFID), or 0.
int DefaultButton(HWND dialog);

// What a dialog (a message box, the about box) shows.
struct DialogView {
    std::wstring caption;
    std::wstring text;           // of the static 0xFFFF, the text of a message box
    std::vector<int> buttons;    // ids of its buttons, in child order
    int defaultId = 0;           // the button that looks the default one
    HWND owner = NULL;
};
DialogView Describe(HWND dialog);

// The product process. The destructor ends it if it is still running.
class Product {
public:
    Product() = default;
    ~Product();
    Product(const Product&) = delete;
    Product& operator=(const Product&) = delete;

    // Starts exe with its hooks set; ERROR_SUCCESS or why that failed. Should the test
    // process end first, the product ends with it.
    DWORD Start(const std::wstring& exe);
    DWORD Pid() const { return m_pi.dwProcessId; }
    DWORD ThreadId() const { return m_pi.dwThreadId; }

    // The shown "Service Manager" window of the process, waited for; NULL if it never came or
    // the process ended first.
    HWND WaitForMainWindow(DWORD timeoutMs = kWaitMs) const;
    // Shown dialogs of the process other than main (boxes, the about box), topmost first.
    std::vector<HWND> OtherDialogs(HWND main) const;
    // Another dialog, waited for; NULL if none came.
    HWND WaitForOtherDialog(HWND main, DWORD timeoutMs = kWaitMs) const;
    // The shown popup menu window of the product's thread, or NULL.
    HWND PopupMenu() const;
    HWND WaitForPopupMenu(DWORD timeoutMs = kWaitMs) const;
    // The window with the keyboard focus in the product's thread, or NULL.
    HWND Focus() const;

    // Returns once the product's thread is back in a message loop (its dialog's, or a menu's
    // or a box's) with everything sent and posted to it so far dealt with. False if it never
    // got there.
    bool Settle() const;
    // A user's click on a push button, then Settle. False, and nothing happens, when the
    // button is disabled or hidden: nobody can click it then.
    bool Click(HWND button) const;
    // A user typing into an edit: selects all of it, Backspace, then the characters; Settle.
    void Type(HWND edit, const std::string& text) const;
    // A user clicking row of a list: it selects the row and notifies its parent; Settle.
    void SelectRow(HWND list, int row) const;
    // A key pressed in a window (a popup menu), then Settle.
    void PressKey(HWND window, UINT vk) const;

    // Popup menus seen so far, and the items of the next one after `seen`; false if none came.
    LONG PopupsSeen() const;
    bool PopupItemsAfter(LONG seen, std::vector<std::string>* items,
                         DWORD timeoutMs = kWaitMs) const;

    // Waits for the process to end; false when it is still running after timeoutMs.
    bool WaitForExit(DWORD* exitCode, DWORD timeoutMs = kWaitMs) const;
    bool Running() const;
    // Ends the process if it still runs and waits until it is gone.
    void Kill();

private:
    DWORD SetHooks();

    PROCESS_INFORMATION m_pi = {};
    HANDLE m_job = NULL;
    HANDLE m_mapping = NULL;
    HookBlock* m_block = nullptr;
    HMODULE m_hookModule = NULL;
    HHOOK m_menuHook = NULL;
    HHOOK m_settleHook = NULL;
    UINT m_settleMessage = 0;
    mutable LONG m_settles = 0;
};

// Pictures: with QUILLMOOR_TOUR_SHOTS naming a folder, Take waits until the windows are drawn,
// leaves <name>.rect there (their screen rectangles, one "left top right bottom" line each)
// and waits for scripts/screenshots.sh to save them as <name>.png. Without it, Take does
// nothing and succeeds.
class Shots {
public:
    Shots();
    bool Enabled() const { return !m_dir.empty(); }
    // False when the windows were never drawn or the picture never came.
    bool Take(const Product& product, const char* name, std::initializer_list<HWND> windows) const;

private:
    std::wstring m_dir;   // with a trailing backslash
};

} // namespace tour

#endif
