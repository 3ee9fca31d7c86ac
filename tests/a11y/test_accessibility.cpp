// What a screen reader reads in the real Quillmoor.exe: the product runs as a process of its own
// (tour::Product) and this process reads its windows as a reader does, through oleacc
// (AccessibleObjectFromWindow and the IAccessible of each control).
#include "res/resource.h"
#include "tests/a11y/ReaderNames.h"
#include "tests/support/ComScope.h"
#include "tests/tour/ProductDriver.h"

#include "BuildSettings.h"

#include <oleacc.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#ifndef QM_A11Y_PRODUCT_EXE
#define QM_A11Y_PRODUCT_EXE ""
#endif

namespace {

// mingw-w64's liboleacc.a has an IID_IAccessible that every object refuses.
const IID kIID_IAccessible = { 0x618736E0, 0x3C3D, 0x11CF,
                               { 0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 } };

// One reference to an object, released with it.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr()
    {
        if (p != nullptr)
            p->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return p; }
    T** Out() { return &p; }
    T* p = nullptr;
};

VARIANT Self()
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = CHILDID_SELF;
    return v;
}

std::wstring Take(BSTR b)
{
    std::wstring s = b != nullptr ? std::wstring(b, SysStringLen(b)) : std::wstring();
    SysFreeString(b);
    return s;
}

const char kMailTarget[] = "mailto:" QUILLMOOR_MAIL "?subject=Quillmoor 0.6";

// What a reader finds for one control.
struct Reading {
    HRESULT hr = E_FAIL;       // of AccessibleObjectFromWindow
    std::wstring name;
    LONG role = 0;
    LONG state = 0;
    std::wstring value;
    std::wstring defaultAction;
};

LONG IntegerOf(IAccessible* acc, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*))
{
    VARIANT v;
    VariantInit(&v);
    LONG result = -1;
    if (SUCCEEDED((acc->*get)(Self(), &v)) && v.vt == VT_I4)
        result = v.lVal;
    VariantClear(&v);
    return result;
}

std::wstring TextOf(IAccessible* acc, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*))
{
    BSTR b = nullptr;
    return SUCCEEDED((acc->*get)(Self(), &b)) ? Take(b) : std::wstring();
}

Reading Read(HWND hCtl)
{
    Reading r;
    ComPtr<IAccessible> acc;
    r.hr = AccessibleObjectFromWindow(hCtl, (DWORD)OBJID_CLIENT, kIID_IAccessible,
                                      reinterpret_cast<void**>(acc.Out()));
    if (FAILED(r.hr) || acc.p == nullptr)
        return r;
    r.name = TextOf(acc.p, &IAccessible::get_accName);
    r.role = IntegerOf(acc.p, &IAccessible::get_accRole);
    r.state = IntegerOf(acc.p, &IAccessible::get_accState);
    r.value = TextOf(acc.p, &IAccessible::get_accValue);
    r.defaultAction = TextOf(acc.p, &IAccessible::get_accDefaultAction);
    return r;
}

// What the system's own object says of the control, made in this process.
Reading ReadStandard(HWND hCtl)
{
    Reading r;
    ComPtr<IAccessible> acc;
    r.hr = CreateStdAccessibleObject(hCtl, OBJID_CLIENT, kIID_IAccessible,
                                     reinterpret_cast<void**>(acc.Out()));
    if (FAILED(r.hr) || acc.p == nullptr)
        return r;
    r.role = IntegerOf(acc.p, &IAccessible::get_accRole);
    r.state = IntegerOf(acc.p, &IAccessible::get_accState);
    r.defaultAction = TextOf(acc.p, &IAccessible::get_accDefaultAction);
    return r;
}

class Accessibility : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string exe = QM_A11Y_PRODUCT_EXE;
        if (exe.empty())
            GTEST_SKIP() << "no product: configure the test tree with "
                            "-DQUILLMOOR_PRODUCT_EXE=<path of Quillmoor.exe>";
        ASSERT_EQ(m_product.Start(tour::ToWindowsPath(exe)), (DWORD)ERROR_SUCCESS);
        m_main = m_product.WaitForMainWindow();
        ASSERT_NE(m_main, (HWND)NULL) << "the main window never came";
    }

    ComScope m_com;
    tour::Product m_product;
    HWND m_main = NULL;
};

// Every control of the main window, in template order, as a reader names it. The fields and
// the lists come after all their labels in the template, and the two "..." buttons say nothing
// by their text; those two say that they open a popup and are pressed. Role and every other
// state stay the system's.
TEST_F(Accessibility, EveryControlOfTheMainWindowIsReadByWhatItIs)
{
    for (const a11y::ControlName& row : a11y::kMainWindowNames) {
        SCOPED_TRACE(testing::Message() << "control " << row.id);
        HWND hCtl = GetDlgItem(m_main, row.id);
        ASSERT_NE(hCtl, (HWND)NULL);
        const Reading r = Read(hCtl);
        const Reading standard = ReadStandard(hCtl);
        ASSERT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.name, row.name);
        EXPECT_EQ(r.role, standard.role);
        // The focus is known only to the product's own thread.
        const LONG kFocused = STATE_SYSTEM_FOCUSED;
        EXPECT_EQ(r.state & ~kFocused,
                  (standard.state & ~kFocused) | (row.opensPopup ? STATE_SYSTEM_HASPOPUP : 0));
        EXPECT_EQ(r.defaultAction, row.opensPopup ? L"Press" : standard.defaultAction);
    }
}

// Pressing a "..." button from a reader opens the popup its click opens, and the reader hears
// back while the popup is still open: the popup's loop does not hold the call. A disabled
// button cannot be pressed.
TEST_F(Accessibility, TheDefaultActionOfADotsButtonOpensItsPopup)
{
    for (int id : { IDC_STATE_MENU, IDC_RUN_MENU }) {
        ComPtr<IAccessible> acc;
        ASSERT_EQ(AccessibleObjectFromWindow(GetDlgItem(m_main, id), (DWORD)OBJID_CLIENT,
                                             kIID_IAccessible, reinterpret_cast<void**>(acc.Out())),
                  S_OK);
        const LONG seen = m_product.PopupsSeen();
        EXPECT_EQ(acc->accDoDefaultAction(Self()), DISP_E_MEMBERNOTFOUND) << id;
        ASSERT_TRUE(m_product.Settle());
        EXPECT_EQ(m_product.PopupsSeen(), seen) << id;
        EXPECT_EQ(m_product.PopupMenu(), (HWND)NULL) << id;
    }

    ASSERT_TRUE(m_product.Click(GetDlgItem(m_main, IDC_GO)));
    HWND list = GetDlgItem(m_main, IDC_SERVICE_LIST);
    ASSERT_TRUE(tour::WaitUntil([&] { return !tour::ListRows(list).empty(); }))
        << "the list stayed empty";
    m_product.SelectRow(list, 0);

    for (int id : { IDC_STATE_MENU, IDC_RUN_MENU }) {
        SCOPED_TRACE(testing::Message() << "button " << id);
        HWND button = GetDlgItem(m_main, id);
        ASSERT_TRUE(IsWindowEnabled(button));
        // The popup a click opens.
        LONG seen = m_product.PopupsSeen();
        ASSERT_TRUE(m_product.Click(button));
        HWND popup = m_product.WaitForPopupMenu();
        ASSERT_NE(popup, (HWND)NULL);
        std::vector<std::string> clicked;
        ASSERT_TRUE(m_product.PopupItemsAfter(seen, &clicked));
        m_product.PressKey(popup, VK_ESCAPE);
        ASSERT_TRUE(tour::WaitUntil([&] { return m_product.PopupMenu() == NULL; }));

        ComPtr<IAccessible> acc;
        ASSERT_EQ(AccessibleObjectFromWindow(button, (DWORD)OBJID_CLIENT, kIID_IAccessible,
                                             reinterpret_cast<void**>(acc.Out())),
                  S_OK);
        seen = m_product.PopupsSeen();
        EXPECT_EQ(acc->accDoDefaultAction(Self()), S_OK);
        popup = m_product.WaitForPopupMenu();
        ASSERT_NE(popup, (HWND)NULL) << "no popup opened";
        std::vector<std::string> pressed;
        ASSERT_TRUE(m_product.PopupItemsAfter(seen, &pressed));
        EXPECT_EQ(pressed, clicked);
        // Still open now that the call is back; the reader may read on meanwhile.
        EXPECT_EQ(m_product.PopupMenu(), popup);
        EXPECT_EQ(TextOf(acc.p, &IAccessible::get_accName), a11y::NameOf(id));
        m_product.PressKey(popup, VK_ESCAPE);
        ASSERT_TRUE(tour::WaitUntil([&] { return m_product.PopupMenu() == NULL; }));
    }
}

// The rows of the named lists are still the system's: counted and named as the standard object
// does (Wine's gives a list box no rows; Windows' one per row).
TEST_F(Accessibility, TheServicesListKeepsItsRows)
{
    ASSERT_TRUE(m_product.Click(GetDlgItem(m_main, IDC_GO)));
    HWND list = GetDlgItem(m_main, IDC_SERVICE_LIST);
    std::vector<std::string> rows;
    ASSERT_TRUE(tour::WaitUntil([&] {
        rows = tour::ListRows(list);
        return !rows.empty();
    })) << "the list stayed empty";

    ComPtr<IAccessible> ours;
    ASSERT_EQ(AccessibleObjectFromWindow(list, (DWORD)OBJID_CLIENT, kIID_IAccessible,
                                         reinterpret_cast<void**>(ours.Out())),
              S_OK);
    ComPtr<IAccessible> standard;
    ASSERT_EQ(CreateStdAccessibleObject(list, OBJID_CLIENT, kIID_IAccessible,
                                        reinterpret_cast<void**>(standard.Out())),
              S_OK);
    LONG count = -1;
    LONG standardCount = -2;
    EXPECT_EQ(ours->get_accChildCount(&count), standard->get_accChildCount(&standardCount));
    EXPECT_EQ(count, standardCount);
    VARIANT first;
    VariantInit(&first);
    first.vt = VT_I4;
    first.lVal = 1;
    BSTR b = nullptr;
    BSTR standardB = nullptr;
    EXPECT_EQ(ours->get_accName(first, &b), standard->get_accName(first, &standardB));
    EXPECT_EQ(Take(b), Take(standardB));
    b = nullptr;
    ASSERT_EQ(ours->get_accName(Self(), &b), S_OK);
    EXPECT_EQ(Take(b), L"Services");
}

// The mail link of the about box is a link named by its address, whose value is what it opens
// and whose default action is "Jump"; not opened yet, it is not "traversed".
TEST_F(Accessibility, TheMailLinkIsReadAsALink)
{
    ASSERT_TRUE(m_product.Click(GetDlgItem(m_main, IDC_ABOUT)));
    HWND about = m_product.WaitForOtherDialog(m_main);
    ASSERT_NE(about, (HWND)NULL) << "no about box";
    HWND link = GetDlgItem(about, IDC_MAIL_LINK);
    ASSERT_NE(link, (HWND)NULL);

    const Reading r = Read(link);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.name, tour::TextW(link));
    EXPECT_NE(r.name, L"");
    EXPECT_EQ(r.role, ROLE_SYSTEM_LINK);
    EXPECT_EQ(r.state, ReadStandard(link).state | STATE_SYSTEM_LINKED);
    EXPECT_NE(r.state & STATE_SYSTEM_FOCUSABLE, 0);
    EXPECT_EQ(r.value, std::wstring(kMailTarget, kMailTarget + sizeof(kMailTarget) - 1));
    EXPECT_EQ(r.defaultAction, L"Jump");
    // The text beside it still reads as the system reads it.
    EXPECT_EQ(Read(GetDlgItem(about, IDOK)).name, L"OK");

    ASSERT_TRUE(m_product.Click(GetDlgItem(about, IDOK)));
}

// A reader that still holds the link's object after the about box closed learns from every
// call that the window is gone, and reads nothing that could pass for the link's.
TEST_F(Accessibility, TheObjectOfALinkThatIsGoneFailsEveryCall)
{
    ASSERT_TRUE(m_product.Click(GetDlgItem(m_main, IDC_ABOUT)));
    HWND about = m_product.WaitForOtherDialog(m_main);
    ASSERT_NE(about, (HWND)NULL) << "no about box";
    HWND link = GetDlgItem(about, IDC_MAIL_LINK);
    ComPtr<IAccessible> acc;
    ASSERT_EQ(AccessibleObjectFromWindow(link, (DWORD)OBJID_CLIENT, kIID_IAccessible,
                                         reinterpret_cast<void**>(acc.Out())),
              S_OK);
    ASSERT_EQ(TextOf(acc.p, &IAccessible::get_accName), tour::TextW(link));
    ASSERT_TRUE(m_product.Click(GetDlgItem(about, IDOK)));
    ASSERT_TRUE(tour::WaitUntil([&] { return !IsWindow(link); }));

    IAccessible* a = acc.p;
    BSTR b = nullptr;
    VARIANT v;
    VariantInit(&v);
    LONG n = 0, x = 0, y = 0, cx = 0, cy = 0;
    IDispatch* d = nullptr;
    const IID kIID_IOleWindow = { 0x00000114, 0x0000, 0x0000,
                                  { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 } };
    const struct {
        const char* call;
        std::function<HRESULT()> make;
    } kCalls[] = {
        { "get_accName", [&] { return a->get_accName(Self(), &b); } },
        { "get_accValue", [&] { return a->get_accValue(Self(), &b); } },
        { "get_accRole", [&] { return a->get_accRole(Self(), &v); } },
        { "get_accState", [&] { return a->get_accState(Self(), &v); } },
        { "get_accDefaultAction", [&] { return a->get_accDefaultAction(Self(), &b); } },
        { "accDoDefaultAction", [&] { return a->accDoDefaultAction(Self()); } },
        { "accLocation", [&] { return a->accLocation(&x, &y, &cx, &cy, Self()); } },
        { "get_accParent", [&] { return a->get_accParent(&d); } },
        { "get_accChildCount", [&] { return a->get_accChildCount(&n); } },
        { "get_accDescription", [&] { return a->get_accDescription(Self(), &b); } },
        { "get_accKeyboardShortcut", [&] { return a->get_accKeyboardShortcut(Self(), &b); } },
        { "get_accFocus", [&] { return a->get_accFocus(&v); } },
        { "accHitTest", [&] { return a->accHitTest(1, 1, &v); } },
        { "accNavigate", [&] { return a->accNavigate(NAVDIR_NEXT, Self(), &v); } },
        { "accSelect", [&] { return a->accSelect(SELFLAG_TAKEFOCUS, Self()); } },
        { "GetTypeInfoCount", [&] { UINT c = 0; return a->GetTypeInfoCount(&c); } },
    };
    for (const auto& c : kCalls) {
        EXPECT_EQ(c.make(), CO_E_OBJNOTCONNECTED) << c.call;
        EXPECT_EQ(b, nullptr) << c.call;
        EXPECT_EQ(v.vt, VT_EMPTY) << c.call;
        EXPECT_EQ(d, nullptr) << c.call;
    }
    // The window behind the object came from the standard object, which is gone too. (COM
    // tells another process only that the interface is not to be had.)
    IUnknown* u = nullptr;
    EXPECT_TRUE(FAILED(a->QueryInterface(kIID_IOleWindow, reinterpret_cast<void**>(&u))));
    EXPECT_EQ(u, nullptr);
}

} // namespace
