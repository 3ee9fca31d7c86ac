// What a screen reader reads in the real Quillmoor.exe: the product runs as a process of its own
// (tour::Product) and this process reads its windows as a reader does, through oleacc
// (AccessibleObjectFromWindow and the IAccessible of each control).
#include "res/resource.h"
#include "tests/support/ComScope.h"
#include "tests/tour/ProductDriver.h"

#include <oleacc.h>

#include <gtest/gtest.h>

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

// What a reader finds for one control.
struct Reading {
    HRESULT hr = E_FAIL;       // of AccessibleObjectFromWindow
    std::wstring name;
    LONG role = 0;
    std::wstring defaultAction;
};

Reading Read(HWND hCtl)
{
    Reading r;
    ComPtr<IAccessible> acc;
    r.hr = AccessibleObjectFromWindow(hCtl, (DWORD)OBJID_CLIENT, kIID_IAccessible,
                                      reinterpret_cast<void**>(acc.Out()));
    if (FAILED(r.hr) || acc.p == nullptr)
        return r;
    BSTR b = nullptr;
    if (SUCCEEDED(acc->get_accName(Self(), &b)))
        r.name = Take(b);
    VARIANT role;
    VariantInit(&role);
    if (SUCCEEDED(acc->get_accRole(Self(), &role)) && role.vt == VT_I4)
        r.role = role.lVal;
    VariantClear(&role);
    b = nullptr;
    if (SUCCEEDED(acc->get_accDefaultAction(Self(), &b)))
        r.defaultAction = Take(b);
    return r;
}

// The role the system's own object gives the control, made in this process.
LONG StandardRole(HWND hCtl)
{
    ComPtr<IAccessible> acc;
    if (FAILED(CreateStdAccessibleObject(hCtl, OBJID_CLIENT, kIID_IAccessible,
                                         reinterpret_cast<void**>(acc.Out()))))
        return -1;
    VARIANT role;
    VariantInit(&role);
    LONG result = -1;
    if (SUCCEEDED(acc->get_accRole(Self(), &role)) && role.vt == VT_I4)
        result = role.lVal;
    VariantClear(&role);
    return result;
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
// by their text.
TEST_F(Accessibility, EveryControlOfTheMainWindowIsReadByWhatItIs)
{
    struct Row {
        int id;
        const wchar_t* name;
    };
    const Row kTable[] = {
        { IDC_CONNECT_TO, L"Connect to" },
        { IDC_GO, L"Go!!!" },
        { IDC_EXIT, L"Exit" },
        { IDC_CLOSE_CONNECTION, L"Close connection" },
        { IDC_SERVICE_NAME, L"Service name" },
        { IDC_DISPLAY_NAME, L"Display name" },
        { IDC_FILE_NAME, L"File name" },
        { IDC_RUN, L"Run" },
        { IDC_RUN_MENU, L"Start type commands" },
        { IDC_CURRENT_STATE, L"Current state" },
        { IDC_STATE_MENU, L"State commands" },
        { IDC_DELETE_SERVICE, L"Delete this service" },
        { IDC_ACCOUNT, L"Account..." },
        { IDC_SERVICE_LIST, L"Services" },
        { IDC_DEPENDS_LIST, L"Depends on" },
        { IDC_ABOUT, L"About..." },
    };
    for (const Row& row : kTable) {
        SCOPED_TRACE(testing::Message() << "control " << row.id);
        HWND hCtl = GetDlgItem(m_main, row.id);
        ASSERT_NE(hCtl, (HWND)NULL);
        const Reading r = Read(hCtl);
        ASSERT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.name, row.name);
        // The role stays the system's.
        EXPECT_EQ(r.role, StandardRole(hCtl));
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

// The mail link of the about box is a link named by its address, and its default action is
// "Jump".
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
    EXPECT_EQ(r.defaultAction, L"Jump");
    // The text beside it still reads as the system reads it.
    EXPECT_EQ(Read(GetDlgItem(about, IDOK)).name, L"OK");

    ASSERT_TRUE(m_product.Click(GetDlgItem(about, IDOK)));
}

} // namespace
