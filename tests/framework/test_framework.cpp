// The dialog framework driven through real windows under the system's own window manager:
// message maps and routing, subclassing, dialogs and data exchange, message boxes, strings,
// run-time classes, menus and fonts.
#include "framework/Framework.h"
#include "tests/framework/test_framework_ids.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/WindowHelpers.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using testing_support::Click;
using testing_support::ItemText;
using testing_support::RunModal;

namespace {

// ---------------------------------------------------------------------------------------------
// Fixtures

// What reached a test window's own procedure, i.e. what the framework handed on.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// One log for the ANSI and the Unicode procedure and for every open TestWindow. Entries carry no
// window handle, so a test with several windows tells them apart by message and wParam. SetUp
// empties it before each test.
std::vector<Seen> g_original;
// DefWindowProc answers 0 to messages from WM_APP up, so a test that gets this value back knows
// the result came from the window's original procedure and passed through the framework unchanged.
const LRESULT kOriginalResult = 0x0BAD;

// Recorded messages stop at the test procedure and get no default processing. A WM_SYSCOMMAND
// therefore moves, closes or minimises nothing, and a test can send one without side effects.
bool Recorded(UINT message)
{
    return message == WM_COMMAND || message == WM_SYSCOMMAND || message >= WM_APP;
}

LRESULT CALLBACK OriginalProcA(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message is logged before the answer, so the order of g_original is the order of arrival.
    // Commands answer 0, messages from WM_APP up answer kOriginalResult.
    if (Recorded(message)) {
        g_original.push_back({message, wParam, lParam});
        return message >= WM_APP ? kOriginalResult : 0;
    }
    return DefWindowProcA(h, message, wParam, lParam);
}

// The Unicode twin of OriginalProcA. The default procedure must match the class's character set:
// DefWindowProcA would read the text of a WM_SETTEXT to a Unicode window as ANSI bytes.
LRESULT CALLBACK OriginalProcW(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (Recorded(message)) {
        g_original.push_back({message, wParam, lParam});
        return message >= WM_APP ? kOriginalResult : 0;
    }
    return DefWindowProcW(h, message, wParam, lParam);
}

// Counts entries where message and wParam both match; lParam and the receiving window do not
// matter. Tests compare with exactly 0 or 1, which also catches a message that was handed on
// twice.
size_t OriginalSaw(UINT message, WPARAM wParam)
{
    size_t n = 0;
    for (const Seen& s : g_original)
        if (s.message == message && s.wParam == wParam)
            ++n;
    return n;
}

// A real, visible top-level window with its own procedure (ANSI or Unicode class); destroyed
// with the object.
class TestWindow {
public:
    // The class is registered again for each object. From the second one on RegisterClass fails
    // because the class exists, and window creation simply uses the class from the first call, so
    // that result is not looked at.
    explicit TestWindow(bool unicode = false)
    {
        HINSTANCE hInst = GetModuleHandleW(nullptr);
        if (unicode) {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = &OriginalProcW;
            wc.hInstance = hInst;
            wc.lpszClassName = L"QmFrameworkTestW";
            RegisterClassW(&wc);
            m_h = CreateWindowExW(0, wc.lpszClassName, L"test", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  10, 10, 200, 150, NULL, NULL, hInst, nullptr);
        } else {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = &OriginalProcA;
            wc.hInstance = hInst;
            wc.lpszClassName = "QmFrameworkTestA";
            RegisterClassA(&wc);
            m_h = CreateWindowExA(0, wc.lpszClassName, "test", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  10, 10, 200, 150, NULL, NULL, hInst, nullptr);
        }
    }
    // A test may destroy the window itself, as PostNcDestroyMayDeleteTheObject does, hence the
    // IsWindow check. Tests usually declare the TestWindow before the CWnd bound to it: locals die
    // in reverse order, so the CWnd gives the procedure back while the window still exists.
    ~TestWindow()
    {
        if (IsWindow(m_h))
            DestroyWindow(m_h);
    }
    // A copy would be a second owner of the same handle, and both destructors would try to destroy
    // it.
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND get() const { return m_h; }

private:
    HWND m_h = NULL;
};

// Asked with the call of the other character set, the system may return a special handle in place
// of the procedure's address. Choosing the call by the window's own set makes values read before
// and after subclassing comparable.
LONG_PTR ProcOf(HWND h)
{
    return IsWindowUnicode(h) ? GetWindowLongPtrW(h, GWLP_WNDPROC)
                              : GetWindowLongPtrA(h, GWLP_WNDPROC);
}

// The application object of these tests: started as the program would be, with a help
// handler that counts.
class CTestApp : public CWinApp {
public:
    int m_nHelp = 0;
    // FALSE brings Start back to its caller instead of keeping it in a running program, so SetUp
    // can call it and go on to the test body.
    BOOL InitInstance() override { return FALSE; }

protected:
    // Not virtual: it is reached through the message map entry alone. The count shows whether a
    // command that a window left unhandled was passed to the application.
    void OnHelp() { ++m_nHelp; }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

class Framework : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each has its own application object with a help
    // count of 0. It is started before the test body makes windows or asks for the application.
    void SetUp() override
    {
        g_original.clear();
        app.Start(GetModuleHandleW(nullptr));
    }
    // Wrappers that a test body gets from FromHandle belong to no running message, so no message
    // end releases them. They are released here, while the application object still exists.
    void TearDown() override { DeleteTempObjects(); }

    CTestApp app;
};

// ---------------------------------------------------------------------------------------------
// Message maps

class CBaseTarget : public CWnd {
public:
    // Handlers add their texts in the order they run. The text names the class or kind of entry
    // that answered, so one comparison shows who handled a command and how often.
    std::vector<std::string> m_calls;

protected:
    void OnShared() { m_calls.push_back("base 100"); }
    void OnBaseOnly() { m_calls.push_back("base 101"); }

    DECLARE_MESSAGE_MAP()
};

// Id 100 has an entry here and in CDerivedTarget, id 101 only here. That pair lets a test tell
// overriding an entry from inheriting one.
BEGIN_MESSAGE_MAP(CBaseTarget, CWnd)
    ON_COMMAND(100, OnShared)
    ON_COMMAND(101, OnBaseOnly)
END_MESSAGE_MAP()

class CDerivedTarget : public CBaseTarget {
public:
    HWND m_hNested = NULL;  // OnSysCommand sends a message there before it calls Default
    // Points to a temporary wrapper that may be gone once the command is done. After SendMessage
    // returns, a test may compare it with null but must not read through it.
    CWnd* m_pTempSeen = nullptr;
    // Copied out of the wrapper while the handler still runs, so the test can check the handle
    // without touching the wrapper later.
    HWND m_hTempAfterNested = NULL;
    bool m_bPostNcDestroy = false;

    void PostNcDestroy() override { m_bPostNcDestroy = true; }

protected:
    void OnDerivedShared() { m_calls.push_back("derived 100"); }
    void OnRange(UINT nID) { m_calls.push_back("range " + std::to_string(nID)); }
    void OnThrow() { throw std::runtime_error("handler failed"); }
    void OnTempAcrossNested()
    {
        // A temporary wrapper must outlive the nested messages of the handler that made it.
        m_pTempSeen = CWnd::FromHandle(m_hNested);
        ::SendMessageA(m_hNested, WM_APP + 7, 0, 0);
        // Reads through the pointer after the nested send. The wrapper has to exist still at this
        // point, or this line reads a deleted object.
        m_hTempAfterNested = m_pTempSeen->m_hWnd;
    }
    // The nested send comes before Default on purpose. Default takes no arguments, so the
    // framework must remember which message is being handled; had the nested message replaced that
    // memory, the wrong message would go on to the previous procedure.
    void OnSysCommand(UINT nID, LPARAM lParam)
    {
        m_calls.push_back("syscommand " + std::to_string(nID));
        if (m_hNested != NULL)
            ::SendMessageA(m_hNested, WM_APP + 3, 0, 0);
        (void)lParam;
        Default();
    }

    DECLARE_MESSAGE_MAP()
};

// Both ends of the range belong to it: 200 and 203 reach OnRange, 199 and 204 do not. Ids without
// an entry here are looked up in CBaseTarget's map next.
BEGIN_MESSAGE_MAP(CDerivedTarget, CBaseTarget)
    ON_COMMAND(100, OnDerivedShared)
    ON_COMMAND_RANGE(200, 203, OnRange)
    ON_COMMAND(300, OnThrow)
    ON_COMMAND(400, OnTempAcrossNested)
    ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

struct CommandCase {
    const char* what;
    WPARAM wParam;
    std::vector<std::string> handled;  // what the window's own map did
    bool reachesOriginal;              // handed on to the window's previous procedure
    int help;                          // the application's OnHelp calls
};

// Each case sends one WM_COMMAND and checks the three places it can end: the window's maps, the
// application, the previous procedure. MAKEWPARAM(101, EN_CHANGE) is 0x03000065: the low word is
// id 101, but the high word holds a notification code, so the plain command entry for 101 must not
// match.
TEST_F(Framework, CommandsFindTheMostDerivedEntryThenTheBaseThenTheApplication)
{
    const CommandCase cases[] = {
        {"derived entry wins over the base's", 100, {"derived 100"}, false, 0},
        {"base reached when derived has none", 101, {"base 101"}, false, 0},
        {"first id of a range", 200, {"range 200"}, false, 0},
        {"inside a range", 202, {"range 202"}, false, 0},
        {"last id of a range", 203, {"range 203"}, false, 0},
        {"below a range", 199, {}, true, 0},
        {"above a range", 204, {}, true, 0},
        {"a notification is no command", MAKEWPARAM(101, EN_CHANGE), {}, true, 0},
        {"unhandled ID_HELP goes to the application", ID_HELP, {}, false, 1},
    };
    // One window and one target serve all cases, so the three records are reset before each send.
    // Otherwise the calls of an earlier case would count for the next.
    TestWindow window;
    CDerivedTarget target;
    ASSERT_TRUE(target.SubclassWindow(window.get()));
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        target.m_calls.clear();
        g_original.clear();
        app.m_nHelp = 0;
        ::SendMessageA(window.get(), WM_COMMAND, c.wParam, 0);
        EXPECT_EQ(target.m_calls, c.handled);
        // A handled command must not be seen by the previous procedure at all, and an unhandled
        // one must arrive exactly once. ID_HELP counts as handled although the window has no entry
        // for it, because the application took it.
        EXPECT_EQ(OriginalSaw(WM_COMMAND, c.wParam), c.reachesOriginal ? 1u : 0u);
        EXPECT_EQ(app.m_nHelp, c.help);
    }
}

// Has an entry for the same id as CTestApp. The test below needs both to exist, to show that the
// window's entry ends the search and the application's count stays 0.
class COwnHelpTarget : public CWnd {
public:
    int m_nHelp = 0;

protected:
    void OnOwnHelp() { ++m_nHelp; }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COwnHelpTarget, CWnd)
    ON_COMMAND(ID_HELP, OnOwnHelp)
END_MESSAGE_MAP()

TEST_F(Framework, AWindowsOwnCommandHandlerComesBeforeTheApplication)
{
    TestWindow window;
    COwnHelpTarget target;
    ASSERT_TRUE(target.SubclassWindow(window.get()));
    ::SendMessageA(window.get(), WM_COMMAND, ID_HELP, 0);
    EXPECT_EQ(target.m_nHelp, 1);
    EXPECT_EQ(app.m_nHelp, 0);
}

// The nested window is bound too, so the framework dispatches a whole second message while the
// first handler is still running. Only then does Default have something to confuse.
TEST_F(Framework, DefaultHandsTheCurrentMessageToThePreviousProcedure)
{
    TestWindow window, nested;
    CDerivedTarget target;
    CWnd nestedWnd;
    ASSERT_TRUE(target.SubclassWindow(window.get()));
    ASSERT_TRUE(nestedWnd.SubclassWindow(nested.get()));
    target.m_hNested = nested.get();

    // The handler sends another message first: Default must still mean its own message.
    ::SendMessageA(window.get(), WM_SYSCOMMAND, 0x1230, 0x00450067);
    // The id arrives in decimal: 0x1230 is 4096 + 512 + 48 = 4656. Its low four bits are zero, as
    // the system keeps those bits of a WM_SYSCOMMAND for itself.
    EXPECT_EQ(target.m_calls, std::vector<std::string>{"syscommand 4656"});
    ASSERT_EQ(OriginalSaw(WM_SYSCOMMAND, 0x1230), 1u);
    // The last entry must be the WM_SYSCOMMAND, because the nested WM_APP + 3 was logged before
    // Default ran. Its lParam is compared as well, since Default has to pass on the whole message
    // and not just its id.
    EXPECT_EQ(g_original.back().message, (UINT)WM_SYSCOMMAND);
    EXPECT_EQ(g_original.back().lParam, 0x00450067);
    EXPECT_EQ(OriginalSaw(WM_APP + 3, 0), 1u);

    // A message without an entry goes on to the previous procedure, with its result.
    EXPECT_EQ(::SendMessageA(window.get(), WM_APP + 1, 5, 6), kOriginalResult);
    EXPECT_EQ(OriginalSaw(WM_APP + 1, 5), 1u);
}

// Replacing the procedure with the call of the wrong character set would turn a Unicode window
// into an ANSI one or the reverse. The test asks the window directly, then sends a text with
// non-ASCII letters through it and reads it back.
TEST_F(Framework, SubclassingKeepsTheWindowsCharacterSet)
{
    for (bool unicode : {false, true}) {
        SCOPED_TRACE(unicode ? "Unicode window" : "ANSI window");
        TestWindow window(unicode);
        CWnd wnd;
        ASSERT_TRUE(wnd.SubclassWindow(window.get()));
        EXPECT_EQ(IsWindowUnicode(window.get()) != FALSE, unicode);
        ::SendMessageW(window.get(), WM_SETTEXT, 0, (LPARAM)L"Grüße");
        WCHAR text[32] = {};
        GetWindowTextW(window.get(), text, 32);
        EXPECT_STREQ(text, L"Grüße");
    }
}

// A C++ exception must not travel through the system's own frames between SendMessage and the
// window procedure, so it has to be caught before the framework's procedure returns. The second
// command shows that dispatching still works afterwards.
TEST_F(Framework, AThrowingHandlerLeavesTheMessageUnhandledAndTheWindowWorking)
{
    TestWindow window;
    CDerivedTarget target;
    ASSERT_TRUE(target.SubclassWindow(window.get()));
    EXPECT_EQ(::SendMessageA(window.get(), WM_COMMAND, 300, 0), 0);
    ::SendMessageA(window.get(), WM_COMMAND, 101, 0);
    // OnThrow records nothing before it throws, so the list holds just the entry of the second
    // command.
    EXPECT_EQ(target.m_calls, std::vector<std::string>{"base 101"});
}

TEST_F(Framework, TemporaryWrappersLiveUntilTheOutermostMessageIsDone)
{
    TestWindow window, other;
    CDerivedTarget target;
    ASSERT_TRUE(target.SubclassWindow(window.get()));
    CWnd otherWnd;
    ASSERT_TRUE(otherWnd.SubclassWindow(other.get()));

    TestWindow unbound;
    target.m_hNested = unbound.get();
    ::SendMessageA(window.get(), WM_COMMAND, 400, 0);
    // Tested against null only, since the command is done and the wrapper may have been released.
    // The handle compared next was saved while the handler ran.
    ASSERT_NE(target.m_pTempSeen, nullptr);
    EXPECT_EQ(target.m_hTempAfterNested, unbound.get());

    // Outside any message: one wrapper per handle, never in the permanent map, and releasing
    // it leaves the window alone.
    CWnd* p = CWnd::FromHandle(unbound.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_hWnd, unbound.get());
    // A second call gives the same object, so code may compare wrapper pointers while the wrapper
    // lives.
    EXPECT_EQ(CWnd::FromHandle(unbound.get()), p);
    EXPECT_EQ(CWnd::FromHandlePermanent(unbound.get()), nullptr);
    // From here on p is invalid. Only the window handle is used after this, to show that releasing
    // a wrapper does not destroy the window behind it.
    DeleteTempObjects();
    EXPECT_TRUE(IsWindow(unbound.get()));
    EXPECT_EQ(CWnd::FromHandle(NULL), nullptr);
    // The bound object is what FromHandle gives for a bound window.
    EXPECT_EQ(CWnd::FromHandle(other.get()), &otherWnd);
}

// ---------------------------------------------------------------------------------------------
// Subclassing and its end

TEST_F(Framework, DestroyingTheObjectHandsTheWindowBackToItsProcedure)
{
    // The original procedure is read before binding, to compare with after the inner block. That
    // block ends the target while the window lives on; the last message then has to get its answer
    // from the original procedure alone.
    TestWindow window;
    const LONG_PTR original = ProcOf(window.get());
    {
        CDerivedTarget target;
        ASSERT_TRUE(target.SubclassWindow(window.get()));
        EXPECT_NE(ProcOf(window.get()), original);
        EXPECT_EQ(CWnd::FromHandlePermanent(window.get()), &target);
    }
    EXPECT_EQ(ProcOf(window.get()), original);
    EXPECT_EQ(CWnd::FromHandlePermanent(window.get()), nullptr);
    EXPECT_EQ(::SendMessageA(window.get(), WM_APP + 2, 0, 0), kOriginalResult);
}

// The opposite order of most tests: the object is declared first and outlives the window. The
// TestWindow's destructor destroys the window while it is bound, so the framework must clear
// m_hWnd and the permanent map by itself.
TEST_F(Framework, DestroyingTheWindowUnbindsTheObjectAndCallsPostNcDestroy)
{
    CDerivedTarget target;
    HWND h;
    {
        TestWindow window;
        // Kept as a plain value because the TestWindow is gone when the checks run. After that it
        // serves only as a key to look up, not as a window to use.
        h = window.get();
        ASSERT_TRUE(target.SubclassWindow(h));
    }
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(target.m_hWnd, (HWND)NULL);
    EXPECT_TRUE(target.m_bPostNcDestroy);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

// Owns itself: made with new and deleted by its own PostNcDestroy. Nobody else may delete it, and
// the flag it points to must outlive it, because the destructor writes there.
class CSelfDeletingWnd : public CWnd {
public:
    explicit CSelfDeletingWnd(bool* pDeleted) : m_pDeleted(pDeleted) {}
    ~CSelfDeletingWnd() override { *m_pDeleted = true; }
    // The object is gone when this returns, so nothing up the call chain may touch a member
    // afterwards. PostNcDestroy has to be the last thing the framework does with the object.
    void PostNcDestroy() override { delete this; }

private:
    bool* m_pDeleted;
};

TEST_F(Framework, PostNcDestroyMayDeleteTheObject)
{
    bool deleted = false;
    TestWindow window;
    auto* p = new CSelfDeletingWnd(&deleted);
    ASSERT_TRUE(p->SubclassWindow(window.get()));
    // DestroyWindow sends its messages directly and returns when they are done, so the flag can be
    // read at once. p must not be used after this line, and the TestWindow's destructor finds no
    // window left to destroy.
    DestroyWindow(window.get());
    EXPECT_TRUE(deleted);
}

// A refusal must change nothing: the second object stays without a window and the first keeps its
// binding. The remaining calls cover a null window, a null parent and a parent object that has no
// window itself.
TEST_F(Framework, SubclassRefusesWhatItCannotBind)
{
    TestWindow window;
    CWnd first, second;
    ASSERT_TRUE(first.SubclassWindow(window.get()));
    EXPECT_FALSE(second.SubclassWindow(window.get()));   // bound already
    EXPECT_EQ(second.m_hWnd, (HWND)NULL);
    EXPECT_EQ(CWnd::FromHandlePermanent(window.get()), &first);
    EXPECT_FALSE(second.SubclassWindow(NULL));
    EXPECT_FALSE(second.SubclassDlgItem(IDC_FW_EDIT, nullptr));
    CWnd noWindow;
    EXPECT_FALSE(second.SubclassDlgItem(IDC_FW_EDIT, &noWindow));
}

// ---------------------------------------------------------------------------------------------
// Dialogs

// A static that colours itself through the parent's reflected request.
class CColorStatic : public CStatic {
public:
    HBRUSH m_hBrush = NULL;  // the answer; null leaves the request to the parent
    int m_nCalls = 0;
    // Starts with a value that is no CTLCOLOR_ type, so a test cannot mistake an untouched member
    // for a real request.
    UINT m_nCtlColor = 0xFFFF;
    HDC m_hDC = NULL;

    // Keeps the device context's handle and not pDC, so the test does not depend on how long the
    // wrapper object lives. Each request is counted, also when the brush is null and the parent is
    // asked next.
    HBRUSH CtlColor(CDC* pDC, UINT nCtlColor)
    {
        ++m_nCalls;
        m_hDC = pDC->GetSafeHdc();
        m_nCtlColor = nCtlColor;
        return m_hBrush;
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CColorStatic, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

// The parent's own answer to WM_CTLCOLORSTATIC, when it has one.
#define TEST_ON_CTLCOLORSTATIC()                                                     \
    { WM_CTLCOLORSTATIC, 0, 0, 0, FW_THUNK {                                         \
        FW_UNUSED; *pResult_ = (LRESULT)FW_THIS->m_hParentBrush;                     \
        return FW_THIS->m_hParentBrush != NULL; } },

class CFormDlg : public CDialog {
public:
    explicit CFormDlg(UINT nIDTemplate = IDD_FW_FORM, CWnd* pParent = nullptr)
        : CDialog(nIDTemplate, pParent) {}

    // These start values are what the first exchange writes into the two edits. The tests look for
    // them in the controls, and again in the member after a cancel.
    CString m_strName = "initial";
    CString m_strOther = "other";
    CColorStatic m_static;
    CListBox m_list;
    // Null makes the WM_CTLCOLORSTATIC entry report the message as unhandled, so the dialog
    // behaves as if it had no such entry. One class thus covers both the parent with an answer and
    // the parent without.
    HBRUSH m_hParentBrush = NULL;

    int m_nInit = 0;
    int m_nExchanges = 0;
    int m_nPress = 0;
    int m_nNameChange = 0;
    int m_nSelChange = 0;
    // What the edit held directly after the base class's OnInitDialog. A value equal to m_strName
    // shows that the first exchange happened inside that call and not at some later time.
    std::string m_nameAtInitEnd;

protected:
    // The same code runs for both directions; pDX says which. The controls are named on each run
    // too, although they are bound from the first one, so DDX_Control has to cope with being
    // called again.
    void DoDataExchange(CDataExchange* pDX) override
    {
        ++m_nExchanges;
        DDX_Control(pDX, IDC_FW_STATIC, m_static);
        DDX_Control(pDX, IDC_FW_LIST, m_list);
        DDX_Text(pDX, IDC_FW_EDIT, m_strName);
        DDX_Text(pDX, IDC_FW_EDIT2, m_strOther);
    }
    // The count goes up before the base call and the edit is read after it. The base call makes
    // the exchange that binds the controls and fills in the texts, so a derived dialog may use its
    // control members only after it.
    BOOL OnInitDialog() override
    {
        ++m_nInit;
        BOOL result = CDialog::OnInitDialog();
        m_nameAtInitEnd = ItemText(m_hWnd, IDC_FW_EDIT);
        return result;
    }
    void OnPress() { ++m_nPress; }
    void OnNameChange() { ++m_nNameChange; }
    void OnListSelChange() { ++m_nSelChange; }

    DECLARE_MESSAGE_MAP()
};

// Entries are tied to a control id and a notification code together. The second edit has no entry,
// and the list has one for its selection change only, which the notification test relies on.
BEGIN_MESSAGE_MAP(CFormDlg, CDialog)
    ON_BN_CLICKED(IDC_FW_BUTTON, OnPress)
    ON_CONTROL(EN_CHANGE, IDC_FW_EDIT, OnNameChange)
    ON_LBN_SELCHANGE(IDC_FW_LIST, OnListSelChange)
    TEST_ON_CTLCOLORSTATIC()
END_MESSAGE_MAP()

class DialogTemplates : public Framework, public ::testing::WithParamInterface<UINT> {};

// Runs the parameterised test once for each template, so both resource forms must give the same
// dialog behaviour.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutFont, DialogTemplates,
                         ::testing::Values((UINT)IDD_FW_FORM, (UINT)IDD_FW_FORM_NOFONT));

// The callback runs while the dialog is open and looks at bindings and counts; the checks after
// RunModal look at what is left. The callback ends nothing itself, and the run then returns
// IDCANCEL.
TEST_P(DialogTemplates, DoModalRunsTheTemplateAndOnInitDialogMakesTheFirstExchange)
{
    CFormDlg dlg(GetParam());
    HWND seen = NULL;
    INT_PTR result = RunModal(dlg, [&](HWND hDlg) {
        seen = hDlg;
        char cls[16] = {};
        GetClassNameA(hDlg, cls, sizeof(cls));
        // The class name the system gives to its own dialog windows, which shows that the template
        // was run by the dialog manager.
        EXPECT_STREQ(cls, "#32770");
        EXPECT_EQ(CWnd::FromHandlePermanent(hDlg), &dlg);
        EXPECT_EQ(dlg.m_nInit, 1);
        // One exchange so far, the one from OnInitDialog. Tests that count exchanges later start
        // from this 1.
        EXPECT_EQ(dlg.m_nExchanges, 1);
        EXPECT_EQ(dlg.m_nameAtInitEnd, "initial");
        EXPECT_EQ(ItemText(hDlg, IDC_FW_EDIT2), "other");
        EXPECT_EQ(dlg.m_static.m_hWnd, GetDlgItem(hDlg, IDC_FW_STATIC));
        EXPECT_EQ(dlg.m_list.m_hWnd, GetDlgItem(hDlg, IDC_FW_LIST));
    });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_NE(seen, (HWND)NULL);
    EXPECT_FALSE(IsWindow(seen));
    // The window and its controls are gone, and so is every binding.
    EXPECT_EQ(dlg.m_hWnd, (HWND)NULL);
    // The members for the controls outlive the controls. They must be unbound here, or the object
    // could not bind to the new controls of a second run.
    EXPECT_EQ(dlg.m_static.m_hWnd, (HWND)NULL);
    EXPECT_EQ(dlg.m_list.m_hWnd, (HWND)NULL);
}

// Where DoModal opens a dialog: over its owner when the template leaves the place open, on the
// work area without an owner (or when the owner is hidden or minimised), always inside the
// work area; where the template says when it says.
RECT WindowRectOf(HWND h)
{
    RECT rc = {};
    GetWindowRect(h, &rc);
    return rc;
}

// The primary monitor without the taskbar and other docked bars, in screen coordinates. Its left
// and top need not be 0, so the tests add their offsets to them.
RECT PrimaryWorkArea()
{
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// The centre of a rectangle, to the pixel.
POINT CentreOf(const RECT& rc)
{
    return { (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2 };
}

// Allows one pixel for halves lost in integer division. A dialog 301 wide centred in 0 to 1920
// starts at 809 and ends at 1110; its centre then computes to 959, while that of the area is 960.
void ExpectCentreNear(const RECT& rc, POINT centre, const char* what)
{
    const POINT got = CentreOf(rc);
    EXPECT_NEAR(got.x, centre.x, 1) << what;
    EXPECT_NEAR(got.y, centre.y, 1) << what;
}

TEST_F(Framework, DoModalCentresADialogThatItsTemplateDoesNotPlace)
{
    const RECT work = PrimaryWorkArea();
    TestWindow ownerWindow;
    HWND hOwner = ownerWindow.get();
    CWnd owner;
    // The owner object borrows the handle for this test, and Detach at the end gives it up again.
    // The TestWindow stays the one that destroys the window.
    ASSERT_TRUE(owner.Attach(hOwner));
    // Puts the owner's centre at 480 right and 330 down from the work area's corner (300 + 360 / 2
    // and 200 + 260 / 2). On a usual screen that is well away from the area's own centre, so the
    // two results cannot be confused.
    SetWindowPos(hOwner, NULL, work.left + 300, work.top + 200, 360, 260, SWP_NOZORDER);

    // Both template forms, the extended and the old one.
    for (UINT id : { (UINT)IDD_FW_FORM, (UINT)IDD_FW_FORM_NOFONT }) {
        SCOPED_TRACE(testing::Message() << "template " << id);
        CFormDlg unowned(id);
        RunModal(unowned, [&](HWND h) { ExpectCentreNear(WindowRectOf(h), CentreOf(work), "alone"); });
        CFormDlg owned(id, &owner);
        RunModal(owned, [&](HWND h) {
            EXPECT_EQ(GetWindow(h, GW_OWNER), hOwner);
            ExpectCentreNear(WindowRectOf(h), CentreOf(WindowRectOf(hOwner)), "over the owner");
        });
    }

    // An owner in the work area's bottom right corner: the dialog stays inside the work area.
    SetWindowPos(hOwner, NULL, work.right - 40, work.bottom - 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    CFormDlg cornered(IDD_FW_FORM, &owner);
    RunModal(cornered, [&](HWND h) {
        const RECT rc = WindowRectOf(h);
        // Compared exactly and not within a pixel: a dialog that was pushed back ends on the edge
        // itself, with no halving involved.
        EXPECT_EQ(rc.right, work.right);
        EXPECT_EQ(rc.bottom, work.bottom);
    });

    // A hidden owner gives no place to centre on: the work area instead.
    ShowWindow(hOwner, SW_HIDE);
    CFormDlg overHidden(IDD_FW_FORM, &owner);
    RunModal(overHidden, [&](HWND h) { ExpectCentreNear(WindowRectOf(h), CentreOf(work), "hidden owner"); });
    owner.Detach();
}

TEST_F(Framework, DoModalLeavesADialogWhereItsTemplatePlacesIt)
{
    const RECT work = PrimaryWorkArea();
    TestWindow ownerWindow;
    CWnd owner;
    ASSERT_TRUE(owner.Attach(ownerWindow.get()));
    SetWindowPos(ownerWindow.get(), NULL, work.left + 20, work.top + 10, 300, 200, SWP_NOZORDER);

    // DS_CENTER: the dialog manager's centre of the work area, not the owner's.
    CFormDlg centred(IDD_FW_DS_CENTER, &owner);
    RunModal(centred, [&](HWND h) { ExpectCentreNear(WindowRectOf(h), CentreOf(work), "DS_CENTER"); });

    // A position of its own: its client area that many dialog units into the owner's.
    CFormDlg placed(IDD_FW_AT_POSITION, &owner);
    RunModal(placed, [&](HWND h) {
        // Left and top hold the position in dialog units, and MapDialogRect turns them into
        // pixels. The units depend on the dialog's font, so this needs the open dialog and cannot
        // be worked out beforehand.
        RECT units = { 30, 20, 0, 0 };
        MapDialogRect(h, &units);
        POINT ownerOrigin = { 0, 0 }, origin = { 0, 0 };
        ClientToScreen(ownerWindow.get(), &ownerOrigin);
        ClientToScreen(h, &origin);
        EXPECT_EQ(origin.x, ownerOrigin.x + units.left);
        EXPECT_EQ(origin.y, ownerOrigin.y + units.top);
    });
    owner.Detach();
}

TEST_F(Framework, DoModalCaptionComesFromTheTemplateInUnicode)
{
    CFormDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        EXPECT_EQ(testing_support::TextW(hDlg), L"Framework form");
        EXPECT_TRUE(IsWindowUnicode(hDlg));
    });
}

TEST_F(Framework, DoModalOfAMissingTemplateFailsAndTheNextDialogStillRuns)
{
    CFormDlg missing(IDD_FW_MISSING);
    // Called directly and not through RunModal, as there will be no window for a callback. The
    // dialog after it shows that the failed start left nothing behind that disturbs the next one.
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_EQ(missing.m_nInit, 0);
    EXPECT_EQ(missing.m_hWnd, (HWND)NULL);

    CFormDlg dlg;
    RunModal(dlg, [&](HWND) {});
    EXPECT_EQ(dlg.m_nInit, 1);
}

// The second run works only if the end of the first cleared m_static. A handle left over from the
// old window would make the exchange take the control as bound already.
TEST_F(Framework, ADialogObjectRunsTwiceAndBindsAgain)
{
    CFormDlg dlg;
    HWND firstStatic = NULL;
    RunModal(dlg, [&](HWND hDlg) { firstStatic = GetDlgItem(hDlg, IDC_FW_STATIC); });
    RunModal(dlg, [&](HWND hDlg) {
        EXPECT_EQ(dlg.m_nInit, 2);
        EXPECT_EQ(dlg.m_static.m_hWnd, GetDlgItem(hDlg, IDC_FW_STATIC));
        EXPECT_NE(dlg.m_static.m_hWnd, firstStatic);
    });
}

// The members are read after the dialog has closed, so the texts must have been copied out of the
// controls before their windows were destroyed.
TEST_F(Framework, OnOKReadsTheControlsThenEndsWithIDOK)
{
    CFormDlg dlg;
    INT_PTR result = RunModal(dlg, [&](HWND hDlg) {
        SetDlgItemTextA(hDlg, IDC_FW_EDIT, "typed");
        SetDlgItemTextA(hDlg, IDC_FW_EDIT2, "also typed");
        Click(hDlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_strName, "typed");
    EXPECT_EQ(dlg.m_strOther, "also typed");
}

TEST_F(Framework, OnCancelEndsWithIDCANCELAndReadsNothing)
{
    CFormDlg dlg;
    // Starts at a number no exchange count can have, so the last check fails if the callback did
    // not run. It is taken after the typing and before the cancel, which leaves only the cancel's
    // own exchanges to be noticed.
    int exchangesBefore = -1;
    INT_PTR result = RunModal(dlg, [&](HWND hDlg) {
        SetDlgItemTextA(hDlg, IDC_FW_EDIT, "typed");
        exchangesBefore = dlg.m_nExchanges;
        Click(hDlg, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dlg.m_strName, "initial");
    EXPECT_EQ(dlg.m_nExchanges, exchangesBefore);
}

TEST_F(Framework, EndDialogGivesDoModalItsValue)
{
    CFormDlg dlg;
    // A value that is neither IDOK nor IDCANCEL, so it can only come from this call and not from a
    // button or from closing the dialog.
    EXPECT_EQ(RunModal(dlg, [&](HWND) { dlg.EndDialog(42); }), 42);
}

// A dialog that takes F3 before its controls, and counts what it was shown.
class CKeyDlg : public CFormDlg {
public:
    std::vector<HWND> m_seen;   // the windows of the F3 presses it was shown

protected:
    // TRUE means the message is used up and must not reach the control. Everything but an F3 press
    // goes to the base class, so the other keys keep their usual work in the dialog.
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message != WM_KEYDOWN || pMsg->wParam != VK_F3)
            return CFormDlg::PreTranslateMessage(pMsg);
        m_seen.push_back(pMsg->hwnd);
        return TRUE;
    }
};

// What the dialog's loop takes from the queue reaches PreTranslateMessage first, for the
// dialog and each of its controls; a message box's loop over it shows it nothing of its own.
TEST_F(Framework, PreTranslateMessageSeesTheKeysOfTheDialogsLoopFirst)
{
    CKeyDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        HWND hEdit = GetDlgItem(hDlg, IDC_FW_EDIT);
        // Each of the three windows gets an F3 and a letter. The letters check the filter: they
        // pass through the same loop but must not turn up in m_seen.
        for (HWND target : { hEdit, GetDlgItem(hDlg, IDC_FW_LIST), hDlg }) {
            PostMessageW(target, WM_KEYDOWN, VK_F3, 1);
            PostMessageW(target, WM_KEYDOWN, 'A', 1);
        }
        // The dialog's own loop takes them, as it takes a user's keys.
        PostMessageW(hDlg, WM_NULL, 0, 0);
        MSG msg;
        // The callback holds up the dialog's own loop, so the queue is emptied here in the way
        // such a loop does it. No framework function is called, so the dialog must get its first
        // look at a message from within these system calls.
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageW(hDlg, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        // The order is compared as well: the windows appear as their keys were posted, and the
        // dialog itself is included beside its controls.
        EXPECT_EQ(dlg.m_seen, (std::vector<HWND>{ hEdit, GetDlgItem(hDlg, IDC_FW_LIST), hDlg }));

        BoxCatcher boxes;
        boxes.WhileShown([&](const CaughtBox&) {
            HWND hBox = GetActiveWindow();
            // An F3 press aimed at the message box itself and run through the box's dialog
            // handling. The box lies over the dialog, but its keys are not the dialog's, so the
            // count must stay at the three from before.
            MSG key = { hBox, WM_KEYDOWN, VK_F3, 1, 0, {} };
            IsDialogMessageW(hBox, &key);
        });
        dlg.MessageBox("box", "caption");
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(dlg.m_seen.size(), 3u);
    });
}

TEST_F(Framework, DDXControlBindsOnceAndLaterExchangesLeaveTheBindingAlone)
{
    CFormDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        HWND hStatic = GetDlgItem(hDlg, IDC_FW_STATIC);
        // Taken after the first binding, so it is the framework's procedure and not the control's.
        // Binding a second time would put another procedure in front or make the framework its own
        // predecessor.
        const LONG_PTR proc = ProcOf(hStatic);
        dlg.UpdateData(TRUE);
        dlg.UpdateData(FALSE);
        // One from OnInitDialog and one for each of the two UpdateData calls.
        EXPECT_EQ(dlg.m_nExchanges, 3);
        EXPECT_EQ(dlg.m_static.m_hWnd, hStatic);
        EXPECT_EQ(CWnd::FromHandlePermanent(hStatic), &dlg.m_static);
        EXPECT_EQ(ProcOf(hStatic), proc);
        // Still one procedure in front of the control's own: its messages work.
        EXPECT_EQ(testing_support::Text(hStatic), "Coloured");
    });
}

TEST_F(Framework, DDXTextMovesTextBothWays)
{
    CFormDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        dlg.m_strName = "to the control";
        dlg.UpdateData(FALSE);
        EXPECT_EQ(ItemText(hDlg, IDC_FW_EDIT), "to the control");

        SetDlgItemTextA(hDlg, IDC_FW_EDIT, "from the control");
        // An emptied edit must empty the member too. The old "other" staying there would mean that
        // empty text was taken for no text.
        SetDlgItemTextA(hDlg, IDC_FW_EDIT2, "");
        dlg.UpdateData(TRUE);
        EXPECT_EQ(dlg.m_strName, "from the control");
        EXPECT_EQ(dlg.m_strOther, "");
    });
}

TEST_F(Framework, DDXTextLeavesAnEditAloneWhoseTextIsAlreadyTheSame)
{
    CFormDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        HWND hEdit = GetDlgItem(hDlg, IDC_FW_EDIT);
        SetWindowTextA(hEdit, "abcdef");
        // Brings the member level with the edit first, so the exchange back to the control finds
        // the same text on both sides.
        dlg.UpdateData(TRUE);
        SendMessageA(hEdit, EM_SETSEL, 2, 4);
        // Read after SetWindowText, which causes a change notification of its own. Writing the
        // text again would add another one and reset the selection from 2 to 4, and the user would
        // lose the place while typing.
        const int changes = dlg.m_nNameChange;

        dlg.UpdateData(FALSE);
        DWORD start = 0, end = 0;
        SendMessageA(hEdit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
        EXPECT_EQ(start, 2u);
        EXPECT_EQ(end, 4u);
        EXPECT_EQ(dlg.m_nNameChange, changes);

        // A different text is written, as the user then sees it.
        dlg.m_strName = "abcdeg";
        dlg.UpdateData(FALSE);
        EXPECT_EQ(ItemText(hDlg, IDC_FW_EDIT), "abcdeg");
        // Exactly one more: a changed text is written once and not in several steps.
        EXPECT_EQ(dlg.m_nNameChange, changes + 1);
    });
}

// A character the code page cannot hold reaches the member as '?', never as a look-alike, and
// a Unicode text set with the wide calls stays when the member holds its ANSI form.
TEST_F(Framework, DDXTextConvertsWithoutBestFitAndLeavesAUnicodeTextAlone)
{
    CFormDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        HWND hEdit = GetDlgItem(hDlg, IDC_FW_EDIT);
        ASSERT_TRUE(IsWindowUnicode(hEdit));
        const std::wstring text = L"svch\u014Dst \u30B5";   // no ANSI code page holds both
        CWnd::FromHandle(hEdit)->SetWindowText(text.c_str());
        dlg.UpdateData(TRUE);
        // Both foreign letters become '?'. A best-fit conversion could turn the long o into a
        // plain one and give "svchost", a different name that looks real.
        EXPECT_EQ(dlg.m_strName, "svch?st ?");
        const int changes = dlg.m_nNameChange;
        // The member now holds "svch?st ?" and the edit the Unicode text. Compared in ANSI form
        // the two are equal, so nothing is written; comparing in Unicode would overwrite the two
        // letters with question marks.
        dlg.UpdateData(FALSE);
        EXPECT_EQ(dlg.m_nNameChange, changes);
        EXPECT_TRUE(testing_support::TextW(hEdit) == text);

        std::wstring read;
        CWnd::FromHandle(hEdit)->GetWindowText(read);
        EXPECT_TRUE(read == text);
        CListBox& list = dlg.m_list;
        list.AddString(text.c_str());
        list.GetText(list.GetCount() - 1, read);
        EXPECT_TRUE(read == text);
    });
}

// Goes through three kinds of entries, for a button, an edit and a list. For each of the last two
// it also sends a notification that must find no entry: one from another control, one with another
// code.
TEST_F(Framework, ControlNotificationsReachTheirEntries)
{
    CFormDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        Click(hDlg, IDC_FW_BUTTON);
        EXPECT_EQ(dlg.m_nPress, 1);

        const int changes = dlg.m_nNameChange;
        SetDlgItemTextA(hDlg, IDC_FW_EDIT, "changed");
        EXPECT_EQ(dlg.m_nNameChange, changes + 1);
        SetDlgItemTextA(hDlg, IDC_FW_EDIT2, "changed");   // another control's change
        EXPECT_EQ(dlg.m_nNameChange, changes + 1);

        // The user moves the list's selection with the keyboard.
        HWND hList = GetDlgItem(hDlg, IDC_FW_LIST);
        dlg.m_list.AddString("one");
        dlg.m_list.AddString("two");
        // Setting the selection by message sends no LBN_SELCHANGE to the parent. The count of 1
        // further down therefore belongs to the key press alone.
        dlg.m_list.SetCurSel(0);
        SetFocus(hList);
        SendMessageA(hList, WM_KEYDOWN, VK_DOWN, 0);
        EXPECT_EQ(dlg.m_list.GetCurSel(), 1);
        EXPECT_EQ(dlg.m_nSelChange, 1);
        // Another notification of the same control is not a selection change.
        SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDC_FW_LIST, LBN_DBLCLK), (LPARAM)hList);
        EXPECT_EQ(dlg.m_nSelChange, 1);
    });
}

struct CtlColorCase {
    const char* what;
    bool childBrush;
    bool parentBrush;
    int control;
    int expected;   // 0 the system's answer, 1 the child's brush, 2 the parent's
};

TEST_F(Framework, ReflectedCtlColorAsksTheChildFirstAndANullBrushFallsBackToTheParent)
{
    const CtlColorCase cases[] = {
        {"the child's own map first", true, true, IDC_FW_STATIC, 1},
        {"the child alone", true, false, IDC_FW_STATIC, 1},
        {"a null brush: the parent's", false, true, IDC_FW_STATIC, 2},
        {"a null brush, no parent entry: the system's", false, false, IDC_FW_STATIC, 0},
        {"no object bound: the parent's", true, true, IDC_FW_PLAIN, 2},
    };
    HBRUSH child = CreateSolidBrush(RGB(1, 2, 3));
    HBRUSH parent = CreateSolidBrush(RGB(4, 5, 6));
    CFormDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        HDC hdc = GetDC(hDlg);
        HWND hPlain = GetDlgItem(hDlg, IDC_FW_PLAIN);
        // What the dialog answers when nobody in our code does.
        dlg.m_hParentBrush = NULL;
        // Asked for the static without a bound object and with no parent brush, so no test class
        // gives an answer. The result is the yardstick for the case where both brushes are null.
        const LRESULT system = SendMessageA(hDlg, WM_CTLCOLORSTATIC, (WPARAM)hdc, (LPARAM)hPlain);
        for (const CtlColorCase& c : cases) {
            SCOPED_TRACE(c.what);
            dlg.m_static.m_hBrush = c.childBrush ? child : NULL;
            dlg.m_hParentBrush = c.parentBrush ? parent : NULL;
            dlg.m_static.m_nCalls = 0;
            LRESULT r = SendMessageA(hDlg, WM_CTLCOLORSTATIC, (WPARAM)hdc,
                                     (LPARAM)GetDlgItem(hDlg, c.control));
            // Indexed by the expected field: 0 is the system's answer, 1 the child's brush and 2
            // the parent's.
            const LRESULT expected[] = {system, (LRESULT)child, (LRESULT)parent};
            EXPECT_EQ(r, expected[c.expected]);
            if (c.control == IDC_FW_STATIC) {
                // Also holds when the child returns null: it is asked once, and the request then
                // goes on to the parent. The plain static has no object, so the member's count
                // must stay 0 in that case.
                EXPECT_EQ(dlg.m_static.m_nCalls, 1);
                EXPECT_EQ(dlg.m_static.m_hDC, hdc);
                EXPECT_EQ(dlg.m_static.m_nCtlColor, (UINT)CTLCOLOR_STATIC);
            } else {
                EXPECT_EQ(dlg.m_static.m_nCalls, 0);
            }
        }
        ReleaseDC(hDlg, hdc);

        // The static's own painting asks its parent, and the request comes back to it.
        dlg.m_static.m_hBrush = child;
        dlg.m_static.m_nCalls = 0;
        InvalidateRect(dlg.m_static.m_hWnd, nullptr, TRUE);
        UpdateWindow(dlg.m_static.m_hWnd);
        // At least one and not exactly one, since a single repaint may ask for the brush more than
        // once.
        EXPECT_GE(dlg.m_static.m_nCalls, 1);
        dlg.m_static.m_hBrush = NULL;
        dlg.m_hParentBrush = NULL;
    });
    // Deleted after RunModal has returned, when no window is left that could still paint with
    // them.
    DeleteObject(child);
    DeleteObject(parent);
}

// The system sends WM_SYSCOLORCHANGE and WM_SETTINGCHANGE to top-level windows only; a
// dialog hands them to each of its controls once, in the form they came in.
struct ChangeSeen {
    HWND hWnd;
    UINT message;
    WPARAM wParam;
};
// Filled by a hook procedure, which gets no pointer of the caller's and so can only reach its data
// through globals. The test clears it right before it installs the hook.
std::vector<ChangeSeen> g_changes;
std::string g_sectionSeenA;
WNDPROC g_plainProc = nullptr;

// Sees each sent message of the thread before the window's procedure does. lParam points to a
// CWPSTRUCT only when code is HC_ACTION, so the code is checked before msg is read. The hook chain
// is continued in either case.
LRESULT CALLBACK RecordChanges(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && (msg->message == WM_SYSCOLORCHANGE || msg->message == WM_SETTINGCHANGE))
        g_changes.push_back({ msg->hwnd, msg->message, msg->wParam });
    return CallNextHookEx(NULL, code, wParam, lParam);
}

// A control whose procedure is ANSI: the section name must reach it as ANSI text.
LRESULT CALLBACK AnsiPlainProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The section name is optional in this message, so a zero lParam is skipped instead of being
    // read as text.
    if (message == WM_SETTINGCHANGE && lParam != 0)
        g_sectionSeenA = reinterpret_cast<const char*>(lParam);
    // The value that SetWindowLongPtrA returned may be a special handle and no address, so it has
    // to go through CallWindowProc and must not be called directly.
    return CallWindowProcA(g_plainProc, h, message, wParam, lParam);
}

TEST_F(Framework, ADialogHandsTheSystemsChangesToItsControls)
{
    CFormDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        HWND hPlain = GetDlgItem(hDlg, IDC_FW_PLAIN);
        // Setting the procedure with the ANSI call makes this one control an ANSI window, while
        // the dialog stays Unicode. The two therefore need the section name in different forms.
        g_plainProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(hPlain, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AnsiPlainProc)));
        g_changes.clear();
        g_sectionSeenA.clear();
        HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &RecordChanges, NULL, GetCurrentThreadId());
        ASSERT_NE(hook, (HHOOK)NULL);
        SendMessageW(hDlg, WM_SYSCOLORCHANGE, 0, 0);
        SendMessageW(hDlg, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, (LPARAM)L"WindowMetrics");
        // Hook and replaced procedure are both taken out before the results are read. The lists
        // then hold just the two messages sent above, and the control closes with its own
        // procedure.
        UnhookWindowsHookEx(hook);
        SetWindowLongPtrA(hPlain, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_plainProc));

        const std::vector<HWND> controls = testing_support::ChildWindows(hDlg);
        ASSERT_FALSE(controls.empty());
        // The dialog's own two messages are in the list as well; the comparison by window leaves
        // them out. Exactly one of each per control catches both a control that was missed and one
        // that was told twice.
        for (HWND hCtl : controls) {
            SCOPED_TRACE(GetDlgCtrlID(hCtl));
            size_t colours = 0, settings = 0;
            for (const ChangeSeen& c : g_changes) {
                if (c.hWnd != hCtl)
                    continue;
                colours += c.message == WM_SYSCOLORCHANGE;
                settings += c.message == WM_SETTINGCHANGE && c.wParam == SPI_SETHIGHCONTRAST;
            }
            EXPECT_EQ(colours, 1u);
            EXPECT_EQ(settings, 1u);
        }
        EXPECT_EQ(g_sectionSeenA, "WindowMetrics");
    });
}

TEST_F(Framework, SubclassDlgItemBindsAnItemOfTheDialog)
{
    CFormDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        // Lives inside the callback, so it lets go of the control before the dialog is destroyed.
        CWnd item;
        EXPECT_TRUE(item.SubclassDlgItem(IDC_FW_PLAIN, &dlg));
        EXPECT_EQ(item.m_hWnd, GetDlgItem(hDlg, IDC_FW_PLAIN));
        EXPECT_EQ(item.GetDlgCtrlID(), IDC_FW_PLAIN);
        CWnd missing;
        EXPECT_FALSE(missing.SubclassDlgItem(4242, &dlg));
        EXPECT_EQ(missing.m_hWnd, (HWND)NULL);
        CWnd twice;
        EXPECT_FALSE(twice.SubclassDlgItem(IDC_FW_STATIC, &dlg));   // DDX_Control has it
    });
}

// The remembered child handles follow the children: one destroyed and made anew under the
// same id, and one whose id changed.
TEST_F(Framework, DialogItemsAreFoundAgainAfterTheyChange)
{
    CFormDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        // For a child window the menu argument of CreateWindowEx carries the control id.
        auto makeChild = [&](int id) {
            return CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, hDlg,
                                   (HMENU)(INT_PTR)id, GetModuleHandleA(nullptr), nullptr);
        };
        const int kId = 4300;
        HWND first = makeChild(kId);
        ASSERT_NE(first, (HWND)NULL);
        EXPECT_EQ(dlg.GetDlgItemHandle(kId), first);
        // Asked twice so that the second answer can come from the remembered handle. It must be
        // the same as a fresh search gives.
        EXPECT_EQ(dlg.GetDlgItemHandle(kId), first);
        DestroyWindow(first);
        EXPECT_EQ(dlg.GetDlgItemHandle(kId), (HWND)NULL);
        HWND second = makeChild(kId);
        EXPECT_EQ(dlg.GetDlgItemHandle(kId), second);
        EXPECT_EQ(dlg.GetDlgItem(kId)->m_hWnd, second);
        // The window lives on under another id, so the remembered handle is still a valid window.
        // Checking that the window exists is not enough; its id must be compared as well.
        SetWindowLongPtrA(second, GWLP_ID, kId + 1);
        EXPECT_EQ(dlg.GetDlgItemHandle(kId), (HWND)NULL);
        EXPECT_EQ(dlg.GetDlgItemHandle(kId + 1), second);
        DestroyWindow(second);
    });
}

// ---------------------------------------------------------------------------------------------
// Message boxes

struct BoxCase {
    const char* what;
    bool wide;
    const char* caption;      // null: none given
    const wchar_t* captionW;
    // Wide for both kinds of call, as the catcher reports captions in Unicode. One field can thus
    // serve the ANSI and the wide rows.
    std::wstring expected;
};

TEST_F(Framework, MessageBoxIsOwnedByTheWindowAndDefaultsToTheApplicationTitle)
{
    const BoxCase cases[] = {
        {"ANSI, no caption", false, nullptr, nullptr, L"test_framework"},
        {"ANSI, own caption", false, "Mine", nullptr, L"Mine"},
        {"wide, no caption", true, nullptr, nullptr, L"test_framework"},
        {"wide, own caption", true, nullptr, L"Заголовок", L"Заголовок"},
    };
    CFormDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        for (const BoxCase& c : cases) {
            SCOPED_TRACE(c.what);
            // A new catcher for each case, so the count starts at 0 and index 0 is the box of this
            // case.
            BoxCatcher boxes;
            int answer = c.wide ? dlg.MessageBox(L"wide text", c.captionW, MB_OKCANCEL)
                                : dlg.MessageBox("ANSI text", c.caption, MB_OKCANCEL);
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes[0].caption, c.expected);
            EXPECT_EQ(boxes[0].text, c.wide ? L"wide text" : L"ANSI text");
            EXPECT_EQ(boxes[0].owner, hDlg);
            EXPECT_TRUE(boxes[0].ownerDisabled);
            EXPECT_EQ(boxes[0].buttons, (std::vector<int>{IDOK, IDCANCEL}));
            // The catcher answers the box, and MessageBox must return that same answer to its
            // caller.
            EXPECT_EQ(answer, boxes[0].answer);
        }
    });
}

TEST_F(Framework, AppMessageBoxIsOwnedByTheMainWindowWhenThereIsOne)
{
    {
        BoxCatcher boxes;
        AppMessageBox("no main window", MB_ICONERROR);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes[0].owner, (HWND)NULL);
        EXPECT_EQ(boxes[0].caption, L"test_framework");
        EXPECT_EQ(boxes[0].icon, BoxIcon::Error);
    }
    CFormDlg dlg;
    // Set before the dialog has a window. The owner is looked up when the box opens, and by then
    // the object is bound to the open dialog.
    app.m_pMainWnd = &dlg;
    RunModal(dlg, [&](HWND hDlg) {
        BoxCatcher boxes;
        AppMessageBox("main window", MB_OK);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes[0].owner, hDlg);
    });
    // The dialog object ends with this test body, but the application object lives until the
    // fixture is destroyed. Clearing the pointer keeps it from pointing to a dead object in
    // between.
    app.m_pMainWnd = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The application object

TEST_F(Framework, TheTitleIsTheFileNameWithoutFolderAndExtension)
{
    // There is no string 0xE000 in this program, as in the product.
    CString title;
    EXPECT_FALSE(title.LoadString(IDS_APP_TITLE_RESOURCE));
    // With no title string to load, the name comes from the program file, so this check depends on
    // the test program being called test_framework.
    EXPECT_STREQ(app.GetAppName(), "test_framework");
    EXPECT_EQ(CWinApp::GetApp(), &app);
    EXPECT_EQ(CWinApp::GetResourceHandle(), GetModuleHandleW(nullptr));
}

// Uses no fixture, because Framework would create and start a CTestApp beside this one. A name
// given to the constructor must survive Start, which elsewhere derives one from the file name.
TEST(FrameworkApp, AGivenNameIsKept)
{
    class CNamedApp : public CWinApp {
    public:
        CNamedApp() : CWinApp("Named") {}
        BOOL InitInstance() override { return FALSE; }
    } named;
    EXPECT_EQ(named.Start(GetModuleHandleW(nullptr)), 0);
    EXPECT_STREQ(named.GetAppName(), "Named");
}

// ---------------------------------------------------------------------------------------------
// Strings

std::string InCodePage(const std::wstring& text, UINT cp)
{
    int n = WideCharToMultiByte(cp, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string s((size_t)(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(cp, 0, text.data(), (int)text.size(), &s[0], n, nullptr, nullptr);
    return s;
}

TEST_F(Framework, LoadStringConvertsTheTableTextWithTheChosenCodePage)
{
    // Windows 2000 and later: the thread's ANSI code page, chosen once.
    EXPECT_EQ(CString::GetConversionCodePage(), (UINT)CP_THREAD_ACP);
    EXPECT_EQ(CString::GetConversionCodePage(), (UINT)CP_THREAD_ACP);

    const std::wstring stored = L"Grüße, О программе";
    EXPECT_EQ(LoadResourceStringW(GetModuleHandleW(nullptr), IDS_FW_NON_ASCII), stored);
    CString s;
    ASSERT_TRUE(s.LoadString(IDS_FW_NON_ASCII));
    // Expected and actual text use the same code page, so the check also holds on a machine whose
    // code page lacks the German or the Russian letters.
    EXPECT_EQ(s.Str(), InCodePage(stored, CP_THREAD_ACP));
    // 18 characters must give 18 bytes. That is true for a single-byte code page; a multi-byte one
    // could need more for the letters outside ASCII.
    EXPECT_EQ(s.GetLength(), (int)stored.size());   // single-byte: one byte a character

    // The product's own table is in the same program.
    ASSERT_TRUE(s.LoadString(IDS_ABOUT_MENU));
    EXPECT_EQ(s, "&About...");
}

TEST_F(Framework, LoadStringOfAMissingOrEmptyStringIsFalseAndLeavesTheStringEmpty)
{
    // String tables are stored in blocks of 16. An id missing from an existing block has an entry
    // of length zero, the same as an empty string, while the last case has no block to look in.
    // All three must look alike to the caller.
    const struct { const char* what; UINT id; } cases[] = {
        {"present but empty", IDS_FW_EMPTY},
        {"absent from its block", IDS_FW_ABSENT},
        {"no block at all", IDS_FW_NO_BLOCK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with text, so the test notices a failed load that leaves the old content in
        // place.
        CString s("left over");
        EXPECT_FALSE(s.LoadString(c.id));
        EXPECT_TRUE(s.IsEmpty());
    }
}

// ---------------------------------------------------------------------------------------------
// Run-time classes

class CTestDynamic : public CStatic {
    DECLARE_DYNAMIC(CTestDynamic)
};
IMPLEMENT_DYNAMIC(CTestDynamic, CStatic)

TEST(FrameworkRuntimeClass, ClassesCarryTheirNamesAndBases)
{
    EXPECT_STREQ(RUNTIME_CLASS(CObject)->m_lpszClassName, "CObject");
    EXPECT_STREQ(RUNTIME_CLASS(CWnd)->m_lpszClassName, "CWnd");
    EXPECT_STREQ(RUNTIME_CLASS(CDialog)->m_lpszClassName, "CDialog");
    EXPECT_STREQ(RUNTIME_CLASS(CStatic)->m_lpszClassName, "CStatic");
    EXPECT_STREQ(RUNTIME_CLASS(CTestDynamic)->m_lpszClassName, "CTestDynamic");
    // The size must be that of the derived class; a macro that picked up its base's data would
    // give itself away here or in the name.
    EXPECT_EQ(RUNTIME_CLASS(CTestDynamic)->m_nObjectSize, (int)sizeof(CTestDynamic));
    EXPECT_EQ(RUNTIME_CLASS(CTestDynamic)->m_pBaseClass, RUNTIME_CLASS(CStatic));
    EXPECT_EQ(RUNTIME_CLASS(CStatic)->m_pBaseClass, RUNTIME_CLASS(CWnd));
    EXPECT_EQ(RUNTIME_CLASS(CDialog)->m_pBaseClass, RUNTIME_CLASS(CWnd));
    EXPECT_EQ(RUNTIME_CLASS(CWnd)->m_pBaseClass, RUNTIME_CLASS(CObject));
    EXPECT_EQ(RUNTIME_CLASS(CObject)->m_pBaseClass, nullptr);

    CTestDynamic dynamic;
    CButton button;   // carries no class information of its own: it reports CWnd
    CFormDlg dlg;
    EXPECT_EQ(dynamic.GetRuntimeClass(), RUNTIME_CLASS(CTestDynamic));
    EXPECT_EQ(button.GetRuntimeClass(), RUNTIME_CLASS(CWnd));
    // CFormDlg declares no class information either, so the nearest base that has some answers for
    // it.
    EXPECT_EQ(dlg.GetRuntimeClass(), RUNTIME_CLASS(CDialog));

    // The first three answers follow from the chain CTestDynamic, CStatic, CWnd, CObject. The
    // button starts at CWnd, and going up from there meets neither CStatic nor CDialog, hence
    // false for both.
    const struct { const char* what; const CObject* object; const CRuntimeClass* cls; bool kind; } cases[] = {
        {"itself", &dynamic, RUNTIME_CLASS(CTestDynamic), true},
        {"its base", &dynamic, RUNTIME_CLASS(CStatic), true},
        {"further up", &dynamic, RUNTIME_CLASS(CWnd), true},
        {"the root", &dynamic, RUNTIME_CLASS(CObject), true},
        {"a sibling", &dynamic, RUNTIME_CLASS(CDialog), false},
        {"a base is no derived", &button, RUNTIME_CLASS(CStatic), false},
        {"a dialog is a window", &dlg, RUNTIME_CLASS(CWnd), true},
        {"a window is no dialog", &button, RUNTIME_CLASS(CDialog), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.object->IsKindOf(c.cls) != FALSE, c.kind);
    }
}

// ---------------------------------------------------------------------------------------------
// Menus, fonts, painting

TEST_F(Framework, AMenuThatCreatedItsHandleDestroysItABorrowedOneDoesNot)
{
    // Copied out of the menu object so that the handle can be checked after the object is gone.
    HMENU owned;
    {
        CMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        owned = menu.GetSafeHmenu();
        EXPECT_TRUE(menu.AppendMenu(MF_STRING, 1, "item"));
        EXPECT_EQ(menu.GetMenuItemCount(), 1u);
        EXPECT_TRUE(IsMenu(owned));
    }
    EXPECT_FALSE(IsMenu(owned));

    HMENU borrowed = CreatePopupMenu();
    CMenu* p = CMenu::FromHandle(borrowed);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetSafeHmenu(), borrowed);
    EXPECT_EQ(CMenu::FromHandle(borrowed), p);
    // Deletes the wrapper, so p must not be used after this. The menu behind it has to survive,
    // since the wrapper did not create it.
    DeleteTempObjects();
    EXPECT_TRUE(IsMenu(borrowed));

    HMENU detached;
    {
        CMenu menu;
        ASSERT_TRUE(menu.Attach(borrowed));
        HMENU extra = CreatePopupMenu();
        // A refused Attach takes nothing over, so the extra menu still belongs to the test and is
        // destroyed by it.
        EXPECT_FALSE(menu.Attach(extra));   // holds one already
        DestroyMenu(extra);
        // Detach ends the ownership that Attach began. Without it the object's destructor would
        // destroy the menu at the end of the block.
        detached = menu.Detach();
    }
    EXPECT_EQ(detached, borrowed);
    EXPECT_TRUE(IsMenu(borrowed));
    DestroyMenu(borrowed);
}

TEST_F(Framework, TheSystemMenuIsBorrowed)
{
    TestWindow window;
    CWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(window.get()));
    // FALSE asks for the window's own copy of the system menu and does not reset it. That copy
    // belongs to the window, so it must outlast the wrapper, and asking the system again must give
    // the same handle.
    CMenu* sys = wnd.GetSystemMenu(FALSE);
    ASSERT_NE(sys, nullptr);
    HMENU h = sys->GetSafeHmenu();
    DeleteTempObjects();
    EXPECT_TRUE(IsMenu(h));
    EXPECT_EQ(GetSystemMenu(window.get(), FALSE), h);
}

TEST_F(Framework, AFontIsDeletedWithItsObjectUnlessBorrowed)
{
    LOGFONTA lf = {};
    lf.lfHeight = -11;
    lstrcpyA(lf.lfFaceName, "Arial");
    HFONT owned;
    {
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        owned = font.GetSafeHandle();
        // GetObjectType answers 0 for a handle that is no longer a GDI object. That makes it a
        // check for a deleted font as well as for the type.
        EXPECT_EQ(GetObjectType(owned), (DWORD)OBJ_FONT);
        LOGFONTA back = {};
        EXPECT_GT(font.GetLogFont(&back), 0);
        EXPECT_EQ(back.lfHeight, -11);
    }
    EXPECT_EQ(GetObjectType(owned), 0u);

    HFONT borrowed = CreateFontIndirectA(&lf);
    CFont* p = CFont::FromHandle(borrowed);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetSafeHandle(), borrowed);
    // Releases the wrapper only. The font was made by the test, which deletes it at the end after
    // also passing it through Attach and Detach.
    DeleteTempObjects();
    EXPECT_EQ(GetObjectType(borrowed), (DWORD)OBJ_FONT);

    {
        CFont font;
        ASSERT_TRUE(font.Attach(borrowed));
        EXPECT_EQ(font.Detach(), borrowed);
    }
    EXPECT_EQ(GetObjectType(borrowed), (DWORD)OBJ_FONT);
    DeleteObject(borrowed);
}

TEST_F(Framework, AControlsFontIsBorrowed)
{
    CFormDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        // The dialog manager creates the template's font and gives the same handle to the dialog
        // and its controls. Deleting it with one control's wrapper would take it from all of them.
        // A dialog that uses the system font would answer null here.
        HFONT dialogFont = (HFONT)SendMessageA(hDlg, WM_GETFONT, 0, 0);
        ASSERT_NE(dialogFont, (HFONT)NULL);
        CFont* p = dlg.m_static.GetFont();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetSafeHandle(), dialogFont);
        DeleteTempObjects();
        EXPECT_EQ(GetObjectType(dialogFont), (DWORD)OBJ_FONT);
    });
}

class CPaintingWnd : public CWnd {
public:
    int m_nPaints = 0;
    bool m_bHadDC = false;

protected:
    void OnPaint()
    {
        // Begins the painting, and its destructor ends it at the close of the handler. That is
        // what marks the window as valid; without it the system would keep asking for a repaint.
        // The handle must be read while dc lives.
        CPaintDC dc(this);
        ++m_nPaints;
        m_bHadDC = dc.GetSafeHdc() != NULL;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPaintingWnd, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

TEST_F(Framework, CPaintDCPaintsAndValidates)
{
    TestWindow window;
    CPaintingWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(window.get()));
    // Gets the paint still due from the window's creation out of the way, so the count set to 0
    // next covers only the repaint requested after it.
    UpdateWindow(window.get());
    wnd.m_nPaints = 0;
    wnd.Invalidate();
    // Sends WM_PAINT directly and without the queue, so the handler has run when this returns and
    // no message loop is needed.
    UpdateWindow(window.get());
    EXPECT_EQ(wnd.m_nPaints, 1);
    EXPECT_TRUE(wnd.m_bHadDC);
    // Zero means that no area is left to repaint, so the handler's painting did validate the whole
    // window.
    EXPECT_FALSE(GetUpdateRect(window.get(), nullptr, FALSE));
}

} // namespace
