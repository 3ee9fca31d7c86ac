// The compiled resources, read back from the running module (this program links the same
// compiled script as Quillmoor.exe) and compared bit by bit with the layouts the code relies
// on: the three dialog templates, the string table, the icon group and the version block, all
// tagged Russian (0x0419); beside them only the manifest, whose contents tests/manifest/ reads.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "BuildSettings.h"
#include "res/resource.h"

namespace {

#define QM_WIDEN_(s) L##s
#define QM_WIDEN(s) QM_WIDEN_(s)

const WORD kRussian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);

HMODULE ThisModule() { return GetModuleHandleW(nullptr); }

// RT_* follow the build's character set (ANSI here); an integer resource type is the same
// pointer value for the wide functions.
LPCWSTR AsWide(const void* integerResource) { return static_cast<LPCWSTR>(integerResource); }

// The bytes of one resource in the Russian language, or an empty span when it is missing.
struct ResourceBytes {
    const BYTE* data = nullptr;
    DWORD size = 0;
};

ResourceBytes FindRussianResource(LPCWSTR type, LPCWSTR name) {
    ResourceBytes bytes;
    HRSRC info = FindResourceExW(ThisModule(), type, name, kRussian);
    if (info == nullptr) return bytes;
    HGLOBAL loaded = LoadResource(ThisModule(), info);
    if (loaded == nullptr) return bytes;
    bytes.data = static_cast<const BYTE*>(LockResource(loaded));
    bytes.size = bytes.data != nullptr ? SizeofResource(ThisModule(), info) : 0;
    return bytes;
}

// Walks the bytes of a resource. Reading past the end marks the reader broken and yields
// zeros, so a truncated resource fails the test instead of crashing it.
class ByteReader {
public:
    ByteReader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}

    BYTE Byte() {
        BYTE value = 0;
        Read(&value, sizeof value);
        return value;
    }
    WORD Word() {
        WORD value = 0;
        Read(&value, sizeof value);
        return value;
    }
    DWORD Dword() {
        DWORD value = 0;
        Read(&value, sizeof value);
        return value;
    }
    short Short() { return static_cast<short>(Word()); }

    // A NUL-terminated UTF-16 string.
    std::wstring String() {
        std::wstring text;
        for (WORD unit = Word(); unit != 0 && !m_broken; unit = Word())
            text.push_back(static_cast<wchar_t>(unit));
        return text;
    }

    void AlignToDword() { m_pos = (m_pos + 3) & ~static_cast<size_t>(3); }
    void Seek(size_t pos) { m_pos = pos; }
    size_t Offset() const { return m_pos; }
    bool Broken() const { return m_broken; }

private:
    void Read(void* out, size_t count) {
        if (m_broken || m_pos + count > m_size) {
            m_broken = true;
            return;
        }
        std::memcpy(out, m_data + m_pos, count);
        m_pos += count;
    }

    const BYTE* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_broken = false;
};

// ---------------------------------------------------------------------------------------
// Dialog templates (DLGTEMPLATEEX and DLGITEMTEMPLATEEX records)

// A class, menu or title field: nothing, an ordinal (0xFFFF, n) or a string.
struct NameOrOrdinal {
    bool isOrdinal = false;
    WORD ordinal = 0;
    std::wstring text;
};

NameOrOrdinal ReadNameOrOrdinal(ByteReader& in) {
    NameOrOrdinal field;
    WORD first = in.Word();
    if (first == 0xFFFF) {
        field.isOrdinal = true;
        field.ordinal = in.Word();
    } else if (first != 0) {
        field.text.push_back(static_cast<wchar_t>(first));
        field.text += in.String();
    }
    return field;
}

struct TemplateControl {
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    LONG id = 0;
    NameOrOrdinal windowClass;
    NameOrOrdinal title;
    WORD extraBytes = 0;
};

struct DialogTemplate {
    WORD version = 0;
    WORD signature = 0;
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu;
    NameOrOrdinal windowClass;
    std::wstring caption;
    WORD pointSize = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::wstring face;
    std::vector<TemplateControl> controls;
    size_t end = 0;  // offset just past the last control's data
};

// Parses an extended dialog template; false when it runs past the resource's end.
bool ParseDialogTemplate(const ResourceBytes& bytes, DialogTemplate& dlg) {
    ByteReader in(bytes.data, bytes.size);
    dlg.version = in.Word();
    dlg.signature = in.Word();
    dlg.helpId = in.Dword();
    dlg.exStyle = in.Dword();
    dlg.style = in.Dword();
    WORD count = in.Word();
    dlg.x = in.Short();
    dlg.y = in.Short();
    dlg.cx = in.Short();
    dlg.cy = in.Short();
    dlg.menu = ReadNameOrOrdinal(in);
    dlg.windowClass = ReadNameOrOrdinal(in);
    dlg.caption = in.String();
    if (dlg.style & (DS_SETFONT | DS_SHELLFONT)) {
        dlg.pointSize = in.Word();
        dlg.weight = in.Word();
        dlg.italic = in.Byte();
        dlg.charset = in.Byte();
        dlg.face = in.String();
    }
    for (WORD i = 0; i < count && !in.Broken(); ++i) {
        in.AlignToDword();
        TemplateControl item;
        item.helpId = in.Dword();
        item.exStyle = in.Dword();
        item.style = in.Dword();
        item.x = in.Short();
        item.y = in.Short();
        item.cx = in.Short();
        item.cy = in.Short();
        item.id = static_cast<LONG>(in.Dword());
        item.windowClass = ReadNameOrOrdinal(in);
        item.title = ReadNameOrOrdinal(in);
        item.extraBytes = in.Word();
        in.Seek(in.Offset() + item.extraBytes);
        dlg.controls.push_back(item);
    }
    dlg.end = in.Offset();
    return !in.Broken() && dlg.end <= bytes.size;
}

// What a template must hold. Every control is WS_CHILD | WS_VISIBLE; the rows name the rest.
const DWORD kChild = WS_CHILD | WS_VISIBLE;
const WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082, kListBox = 0x0083;

struct ExpectedControl {
    LONG id;
    WORD windowClass;
    const wchar_t* text;
    short x, y, cx, cy;
    DWORD style;
    DWORD exStyle;
};

struct ExpectedDialog {
    const char* name;
    WORD id;
    const wchar_t* caption;
    short cx, cy;
    DWORD style;
    DWORD exStyle;
    WORD pointSize;
    WORD weight;
    BYTE italic;
    BYTE charset;
    const wchar_t* face;
    std::vector<ExpectedControl> controls;
};

// In the shell font (DS_SHELLFONT, "MS Shell Dlg"), as the about box: the bitmap "MS Sans
// Serif" of old stopped growing at 144 DPI and drew Japanese names as boxes.
const ExpectedDialog kServiceManagerDialog = {
    "ServiceManager", IDD_SERVICE_MANAGER, L"Service Manager", 302, 174,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SHELLFONT,
    WS_EX_APPWINDOW, 8, 0, 0, DEFAULT_CHARSET, L"MS Shell Dlg",
    {
        // Two units wider than first laid out, into the gap before its field: a static that
        // wraps wraps by the text's extent, 57 pixels in Wine's Tahoma at 96 DPI, where 36
        // units gave 54 and "to" went to a line the control does not show.
        {-1, kStatic, L"Connect to", 7, 8, 38, 8, kChild | WS_GROUP | SS_LEFT, 0},
        {IDC_CONNECT_TO, kEdit, L"", 48, 7, 62, 12,
         kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_UPPERCASE, 0},
        {IDC_GO, kButton, L"Go!!!", 116, 7, 39, 13, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
        {IDC_EXIT, kButton, L"Exit", 228, 7, 31, 13, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0},
        // A unit wider, to the left, leaving five units to "Go!!!" as to "Exit": at 96 DPI its
        // 90-pixel extent filled the 89-pixel face of 62 units, and the text lay against the
        // left edge.
        {IDC_CLOSE_CONNECTION, kButton, L"Close connection", 160, 7, 63, 13,
         kChild | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, 0},
        {-1, kStatic, L"Service name", 116, 27, 44, 12,
         kChild | WS_GROUP | SS_LEFT | SS_CENTERIMAGE, 0},
        {-1, kStatic, L"Display name", 116, 41, 46, 12,
         kChild | WS_GROUP | SS_LEFT | SS_CENTERIMAGE, 0},
        {-1, kStatic, L"File name", 116, 55, 35, 12,
         kChild | WS_GROUP | SS_LEFT | SS_CENTERIMAGE, 0},
        {-1, kStatic, L"Current state", 116, 69, 43, 12,
         kChild | WS_GROUP | SS_LEFT | SS_CENTERIMAGE, 0},
        {IDC_SERVICE_NAME, kEdit, L"", 166, 27, 129, 12,
         kChild | WS_BORDER | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL, 0},
        {IDC_DISPLAY_NAME, kEdit, L"", 166, 41, 129, 12,
         kChild | WS_BORDER | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL, 0},
        {IDC_FILE_NAME, kEdit, L"", 166, 55, 129, 12,
         kChild | WS_BORDER | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL, 0},
        {-1, kStatic, L"Run", 116, 83, 20, 12, kChild | WS_GROUP | SS_LEFT | SS_CENTERIMAGE, 0},
        {IDC_RUN, kEdit, L"", 166, 83, 115, 12,
         kChild | WS_BORDER | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL, 0},
        {IDC_RUN_MENU, kButton, L"...", 281, 83, 14, 13,
         kChild | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, WS_EX_CLIENTEDGE},
        {IDC_CURRENT_STATE, kEdit, L"", 166, 69, 115, 12,
         kChild | WS_BORDER | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL, 0},
        {IDC_STATE_MENU, kButton, L"...", 281, 69, 14, 13,
         kChild | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, WS_EX_CLIENTEDGE},
        {IDC_DELETE_SERVICE, kButton, L"Delete this service", 116, 117, 179, 12,
         kChild | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, 0},
        {IDC_ACCOUNT, kButton, L"Account...", 116, 100, 179, 12,
         kChild | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, 0},
        {IDC_SERVICE_LIST, kListBox, L"", 7, 27, 103, 141,
         kChild | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY |
             LBS_NOINTEGRALHEIGHT,
         0},
        {IDC_DEPENDS_LIST, kListBox, L"", 116, 139, 179, 29,
         kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_SORT |
             LBS_NOINTEGRALHEIGHT,
         WS_EX_CLIENTEDGE},
        {-1, kStatic, L"Depends:", 117, 131, 33, 8, kChild | WS_GROUP | SS_LEFT, 0},
        {IDC_ABOUT, kButton, L"About...", 264, 7, 31, 13, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0},
    },
};

const ExpectedDialog kAccountDialog = {
    "Account", IDD_ACCOUNT, L"Service User Accounts", 252, 62,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS,
    WS_EX_RIGHT, 8, 400, 0, RUSSIAN_CHARSET, L"MS Shell Dlg",
    {
        {IDC_SYSTEM_ACCOUNT, kButton, L"&System Account", 7, 4, 67, 10,
         kChild | WS_GROUP | BS_AUTORADIOBUTTON, 0},
        {IDC_THIS_ACCOUNT, kButton, L"&Account", 7, 17, 70, 10, kChild | BS_AUTORADIOBUTTON, 0},
        {IDC_ACCOUNT_NAME, kEdit, L"", 79, 15, 91, 12,
         kChild | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, 0},
        {IDC_BROWSE_ACCOUNT, kButton, L"...", 170, 15, 14, 12,
         kChild | WS_TABSTOP | BS_PUSHBUTTON, WS_EX_CLIENTEDGE},
        {IDC_PASSWORD_LABEL, kStatic, L"&Password", 19, 28, 40, 12,
         kChild | SS_LEFT | SS_CENTERIMAGE, 0},
        {IDC_PASSWORD, kEdit, L"", 79, 29, 104, 12,
         kChild | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_PASSWORD | ES_AUTOHSCROLL, 0},
        {IDC_CONFIRM_LABEL, kStatic, L"Co&nfirm", 19, 45, 59, 10,
         kChild | SS_LEFT | SS_CENTERIMAGE, 0},
        {IDC_CONFIRM_PASSWORD, kEdit, L"", 79, 43, 104, 12,
         kChild | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_PASSWORD | ES_AUTOHSCROLL, 0},
        {IDOK, kButton, L"&OK", 195, 16, 50, 14, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
        {IDCANCEL, kButton, L"&Cancel", 195, 35, 50, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0},
    },
};

const DWORD kRtlTransparent = WS_EX_RTLREADING | WS_EX_TRANSPARENT;

const ExpectedDialog kAboutDialog = {
    "About", IDD_ABOUT, L"О программе...", 135, 82,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS,
    WS_EX_LAYOUTRTL | WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR, 9, 0, 0, DEFAULT_CHARSET,
    L"MS Shell Dlg",
    {
        {IDC_VERSION, kStatic, L"Quillmoor Version", 17, 7, 100, 8,
         kChild | WS_GROUP | SS_CENTER | SS_NOPREFIX, kRtlTransparent},
        {-1, kStatic, QM_WIDEN(QUILLMOOR_COPYRIGHT), 7, 49, 121, 8,
         kChild | WS_GROUP | SS_CENTER, kRtlTransparent},
        {IDOK, kButton, L"OK", 47, 63, 43, 12,
         kChild | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON | BS_CENTER, WS_EX_TRANSPARENT},
        // Both grow outward, away from each other (mirrored: x counts from the right), to the
        // least width that holds them at 96, 144 and 192 DPI: "e-mail:" wraps by its extent,
        // 41 pixels at 96 DPI where 21 units gave 37 (it showed "e-"); the underlined address
        // is 104 pixels wide at 144 DPI where 36 units gave 90 (it lost a character at each
        // end at every DPI).
        {-1, kStatic, L"e-mail:", 77, 21, 24, 8, kChild | WS_GROUP | SS_CENTER, kRtlTransparent},
        {IDC_MAIL_LINK, kStatic, QM_WIDEN(QUILLMOOR_MAIL), 30, 21, 42, 8,
         kChild | WS_GROUP | SS_CENTER, kRtlTransparent},
        {IDC_BUILD_DATE, kStatic, L"Compiled on 010101", 7, 35, 121, 8,
         kChild | WS_GROUP | SS_CENTER, kRtlTransparent},
    },
};

// Names the template in failure messages instead of printing the pointer.
void PrintTo(const ExpectedDialog* dialog, std::ostream* out) {
    *out << dialog->name << " (" << dialog->id << ")";
}

class DialogTemplateTest : public ::testing::TestWithParam<const ExpectedDialog*> {
protected:
    void SetUp() override {
        const ExpectedDialog& expected = *GetParam();
        ResourceBytes bytes =
            FindRussianResource(AsWide(RT_DIALOG), MAKEINTRESOURCEW(expected.id));
        ASSERT_NE(bytes.data, nullptr) << "no Russian dialog " << expected.id;
        ASSERT_TRUE(ParseDialogTemplate(bytes, m_dlg))
            << "dialog " << expected.id << " runs past its " << bytes.size << " bytes";
    }

    DialogTemplate m_dlg;
};

TEST_P(DialogTemplateTest, HeaderMatches) {
    const ExpectedDialog& expected = *GetParam();
    EXPECT_EQ(m_dlg.version, 1);
    EXPECT_EQ(m_dlg.signature, 0xFFFF) << "not an extended template";
    EXPECT_EQ(m_dlg.helpId, 0u);
    EXPECT_EQ(m_dlg.style, expected.style) << std::hex << "style 0x" << m_dlg.style;
    EXPECT_EQ(m_dlg.exStyle, expected.exStyle) << std::hex << "exstyle 0x" << m_dlg.exStyle;
    EXPECT_EQ(m_dlg.x, 0);
    EXPECT_EQ(m_dlg.y, 0);
    EXPECT_EQ(m_dlg.cx, expected.cx);
    EXPECT_EQ(m_dlg.cy, expected.cy);
    EXPECT_FALSE(m_dlg.menu.isOrdinal || !m_dlg.menu.text.empty()) << "has a menu";
    EXPECT_FALSE(m_dlg.windowClass.isOrdinal || !m_dlg.windowClass.text.empty())
        << "has a window class";
    EXPECT_EQ(m_dlg.caption, expected.caption);
    EXPECT_EQ(m_dlg.pointSize, expected.pointSize);
    EXPECT_EQ(m_dlg.weight, expected.weight);
    EXPECT_EQ(m_dlg.italic, expected.italic);
    EXPECT_EQ(m_dlg.charset, expected.charset);
    EXPECT_EQ(m_dlg.face, expected.face);
}

TEST_P(DialogTemplateTest, ControlsMatchInTabOrder) {
    const ExpectedDialog& expected = *GetParam();
    ASSERT_EQ(m_dlg.controls.size(), expected.controls.size());
    for (size_t i = 0; i < expected.controls.size(); ++i) {
        const ExpectedControl& want = expected.controls[i];
        const TemplateControl& got = m_dlg.controls[i];
        SCOPED_TRACE(testing::Message() << "control #" << i + 1 << ", id " << want.id);
        EXPECT_EQ(got.id, want.id);
        EXPECT_TRUE(got.windowClass.isOrdinal) << "class stored as text";
        EXPECT_EQ(got.windowClass.ordinal, want.windowClass);
        EXPECT_FALSE(got.title.isOrdinal);
        EXPECT_EQ(got.title.text, want.text);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        EXPECT_EQ(got.style, want.style) << std::hex << "style 0x" << got.style;
        EXPECT_EQ(got.exStyle, want.exStyle) << std::hex << "exstyle 0x" << got.exStyle;
        EXPECT_EQ(got.helpId, 0u);
        EXPECT_EQ(got.extraBytes, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(AllTemplates, DialogTemplateTest,
                         ::testing::Values(&kServiceManagerDialog, &kAccountDialog, &kAboutDialog),
                         [](const ::testing::TestParamInfo<const ExpectedDialog*>& info) {
                             return std::string(info.param->name);
                         });

// A reader names each field of the main window by a string of the table: it must be the text
// of the field's label, the static on the field's row to its left.
TEST(ServiceManagerTemplate, FieldNamesForReadersAreTheirLabels) {
    ResourceBytes bytes = FindRussianResource(AsWide(RT_DIALOG), MAKEINTRESOURCEW(IDD_SERVICE_MANAGER));
    DialogTemplate dlg;
    ASSERT_TRUE(bytes.data != nullptr && ParseDialogTemplate(bytes, dlg));
    const struct {
        UINT id;
        UINT nameId;
    } kFields[] = {
        {IDC_SERVICE_NAME, IDS_ACC_SERVICE_NAME}, {IDC_DISPLAY_NAME, IDS_ACC_DISPLAY_NAME},
        {IDC_FILE_NAME, IDS_ACC_FILE_NAME},       {IDC_CURRENT_STATE, IDS_ACC_CURRENT_STATE},
        {IDC_RUN, IDS_ACC_RUN},
    };
    const WORD kStatic = 0x0082;
    for (const auto& field : kFields) {
        SCOPED_TRACE(testing::Message() << "field " << field.id);
        const TemplateControl* edit = nullptr;
        for (const TemplateControl& c : dlg.controls)
            if (c.id == static_cast<LONG>(field.id)) edit = &c;
        ASSERT_NE(edit, nullptr);
        std::wstring label;
        for (const TemplateControl& c : dlg.controls)
            if (c.windowClass.isOrdinal && c.windowClass.ordinal == kStatic && c.y == edit->y &&
                c.x < edit->x)
                label = c.title.text;
        wchar_t name[64] = {};
        LoadStringW(ThisModule(), field.nameId, name, 64);
        EXPECT_NE(label, L"");
        EXPECT_EQ(std::wstring(name), label);
    }
}

// The caption is spelled out code unit by code unit, so that a wrongly decoded script (read
// as code page 1252) or a wrongly decoded test source cannot agree with each other by luck.
TEST(AboutBoxTemplate, CyrillicCaptionIsExactUtf16) {
    const wchar_t kCaption[] = {0x041E, 0x0020, 0x043F, 0x0440, 0x043E, 0x0433, 0x0440,
                                0x0430, 0x043C, 0x043C, 0x0435, L'.',   L'.',   L'.', 0};
    ResourceBytes bytes = FindRussianResource(AsWide(RT_DIALOG), MAKEINTRESOURCEW(IDD_ABOUT));
    DialogTemplate dlg;
    ASSERT_TRUE(bytes.data != nullptr && ParseDialogTemplate(bytes, dlg));
    EXPECT_EQ(dlg.caption, std::wstring(kCaption));
    EXPECT_EQ(dlg.caption, std::wstring(L"О программе..."));
}

// ---------------------------------------------------------------------------------------
// String table

struct ExpectedString {
    UINT id;
    const wchar_t* text;
};

const ExpectedString kStrings[] = {
    {IDS_STATE_STOPPED, L"The service is stopped."},
    {IDS_STATE_PAUSED, L"The service is paused."},
    {IDS_STATE_RUNNING, L"The service is running."},
    {IDS_STATE_STARTING, L"The service is starting..."},
    {IDS_STATE_PAUSING, L"The service is pausing..."},
    {IDS_STATE_STOPPING, L"The service is stopping..."},
    {IDS_VERSION, L"0.6"},
    {IDS_ABOUT_MENU, L"&About..."},
    {IDS_NOTHING_NOW, L"(nothing can be done now)"},
    {IDS_ACC_SERVICE_LIST, L"Services"},
    {IDS_ACC_DEPENDS_LIST, L"Depends on"},
    {IDS_ACC_SERVICE_NAME, L"Service name"},
    {IDS_ACC_DISPLAY_NAME, L"Display name"},
    {IDS_ACC_FILE_NAME, L"File name"},
    {IDS_ACC_CURRENT_STATE, L"Current state"},
    {IDS_ACC_RUN, L"Run"},
    {IDS_ACC_STATE_MENU, L"State commands"},
    {IDS_ACC_RUN_MENU, L"Start type commands"},
    {IDS_ACC_JUMP, L"Jump"},
    {IDS_ACC_PRESS, L"Press"},
    {IDS_DELETED_STILL_LISTED,
     L"The service has been deleted: the service control manager goes on listing it until it "
     L"has stopped and no program has it open, and can list it for a moment after that."},
    {IDS_UNREACHABLE_MACHINE,
     L"The service control manager of this system cannot reach other machines: it would take "
     L"any name for this one and list this machine's services under it. So this program "
     L"connects only by this machine's own names: %1, in any case, with or without two leading "
     L"backslashes. \"%2\" is not one of them.\n\nTo manage this machine's services, leave "
     L"\"Connect to\" empty."},
};

// The blocks the program's strings fill: the state sentences, the version and the menu text in
// one, the names read by screen readers and the boxes' texts running on into the next.
const UINT kFirstStringBlock = IDS_STATE_STOPPED / 16 + 1;
const UINT kLastStringBlock = IDS_UNREACHABLE_MACHINE / 16 + 1;

// The strings of one block of the table (ids 16 * (block - 1) to 16 * block - 1), by
// position; false when the block runs past its end.
bool ReadStringBlock(const ResourceBytes& bytes, std::vector<std::wstring>& strings) {
    ByteReader in(bytes.data, bytes.size);
    for (int i = 0; i < 16; ++i) {
        WORD length = in.Word();
        std::wstring text;
        for (WORD c = 0; c < length; ++c) text.push_back(static_cast<wchar_t>(in.Word()));
        strings.push_back(text);
    }
    return !in.Broken();
}

TEST(StringTable, LoadStringFindsEveryText) {
    for (const ExpectedString& want : kStrings) {
        SCOPED_TRACE(testing::Message() << "string " << want.id);
        wchar_t buffer[1024] = {};
        int length = LoadStringW(ThisModule(), want.id, buffer, 1024);
        EXPECT_EQ(length, static_cast<int>(wcslen(want.text)));
        EXPECT_EQ(std::wstring(buffer), want.text);
    }
}

// The program's strings fill two blocks; they must hold them and nothing else.
TEST(StringTable, RussianBlocksHoldExactlyTheProgramsStrings) {
    ASSERT_EQ(IDS_ABOUT_MENU / 16 + 1, kFirstStringBlock);
    ASSERT_EQ(kFirstStringBlock + 1, kLastStringBlock);
    std::map<UINT, std::wstring> expected;
    for (const ExpectedString& s : kStrings) expected[s.id] = s.text;
    for (UINT block = kFirstStringBlock; block <= kLastStringBlock; ++block) {
        ResourceBytes bytes = FindRussianResource(AsWide(RT_STRING), MAKEINTRESOURCEW(block));
        ASSERT_NE(bytes.data, nullptr) << "block " << block;
        std::vector<std::wstring> strings;
        ASSERT_TRUE(ReadStringBlock(bytes, strings));
        for (UINT i = 0; i < 16; ++i) {
            UINT id = (block - 1) * 16 + i;
            auto it = expected.find(id);
            EXPECT_EQ(strings[i], it != expected.end() ? it->second : std::wstring())
                << "string " << id;
        }
    }
}

// Without an application-title string the framework falls back to the executable's name.
TEST(StringTable, HasNoApplicationTitleString) {
    const UINT kAppTitle = 0xE000;
    wchar_t buffer[64] = {};
    EXPECT_EQ(LoadStringW(ThisModule(), kAppTitle, buffer, 64), 0);
    EXPECT_EQ(FindResourceW(ThisModule(), MAKEINTRESOURCEW(kAppTitle / 16 + 1), AsWide(RT_STRING)),
              nullptr);
}

// ---------------------------------------------------------------------------------------
// Icon group

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInRes;
    WORD id;
};
#pragma pack(pop)
static_assert(sizeof(GroupIconEntry) == 14, "RT_GROUP_ICON entries are 14 bytes");

std::vector<GroupIconEntry> ReadIconGroup(const ResourceBytes& bytes) {
    std::vector<GroupIconEntry> entries;
    ByteReader in(bytes.data, bytes.size);
    WORD reserved = in.Word();
    WORD type = in.Word();
    WORD count = in.Word();
    if (in.Broken() || reserved != 0 || type != 1 ||
        6 + count * sizeof(GroupIconEntry) > bytes.size)
        return entries;
    entries.resize(count);
    std::memcpy(entries.data(), bytes.data + 6, count * sizeof(GroupIconEntry));
    return entries;
}

struct IconDeleter {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
using UniqueIcon = std::unique_ptr<std::remove_pointer<HICON>::type, IconDeleter>;

// Windows 2000 wants plain DIB images: 16 colours, uncompressed, colour rows and mask rows.
TEST(AppIcon, GroupHoldsA32And16PixelImageOf16Colours) {
    ResourceBytes group = FindRussianResource(AsWide(RT_GROUP_ICON), MAKEINTRESOURCEW(IDI_APP));
    ASSERT_NE(group.data, nullptr);
    std::vector<GroupIconEntry> entries = ReadIconGroup(group);
    ASSERT_EQ(entries.size(), 2u);

    const int kSizes[] = {32, 16};
    for (size_t i = 0; i < entries.size(); ++i) {
        const GroupIconEntry& entry = entries[i];
        const int size = kSizes[i];
        SCOPED_TRACE(testing::Message() << size << "x" << size << " image, icon " << entry.id);
        EXPECT_EQ(entry.width, size);
        EXPECT_EQ(entry.height, size);
        EXPECT_EQ(entry.colorCount, 16);
        EXPECT_EQ(entry.planes, 1);
        EXPECT_EQ(entry.bitCount, 4);

        ResourceBytes image = FindRussianResource(AsWide(RT_ICON), MAKEINTRESOURCEW(entry.id));
        ASSERT_NE(image.data, nullptr);
        EXPECT_EQ(image.size, entry.bytesInRes);
        ASSERT_GE(image.size, sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER header;
        std::memcpy(&header, image.data, sizeof header);
        EXPECT_EQ(header.biSize, sizeof(BITMAPINFOHEADER));
        EXPECT_EQ(header.biWidth, size);
        EXPECT_EQ(header.biHeight, 2 * size) << "colour rows and mask rows";
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, 4);
        EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
        const DWORD colourRow = (size * 4 + 31) / 32 * 4;
        const DWORD maskRow = (size + 31) / 32 * 4;
        EXPECT_EQ(image.size, sizeof header + 16 * sizeof(RGBQUAD) + size * (colourRow + maskRow));

        UniqueIcon icon(CreateIconFromResourceEx(const_cast<BYTE*>(image.data), image.size, TRUE,
                                                 0x00030000, size, size, LR_DEFAULTCOLOR));
        EXPECT_NE(icon.get(), nullptr) << "the system does not take the image";
        EXPECT_EQ(LookupIconIdFromDirectoryEx(const_cast<BYTE*>(group.data), TRUE, size, size,
                                              LR_DEFAULTCOLOR),
                  entry.id)
            << "not the image chosen for this size";
    }
    EXPECT_NE(LoadIconW(ThisModule(), MAKEINTRESOURCEW(IDI_APP)), nullptr);
}

// ---------------------------------------------------------------------------------------
// Version block

// One node of VS_VERSIONINFO: a key, a value (text or bytes) and the nodes inside it.
struct VersionNode {
    WORD length = 0;  // bytes of the node and its children
    WORD valueLength = 0;  // characters of a text value, bytes of a binary one
    WORD type = 0;  // 1: text, 0: binary
    std::wstring key;
    std::wstring text;
    std::vector<BYTE> bytes;
    std::vector<VersionNode> children;
};

// Parses the node at `pos`; keys, values and children start on 32-bit boundaries.
bool ParseVersionNode(const ResourceBytes& block, size_t pos, VersionNode& node) {
    ByteReader in(block.data, block.size);
    in.Seek(pos);
    node.length = in.Word();
    node.valueLength = in.Word();
    node.type = in.Word();
    node.key = in.String();
    in.AlignToDword();
    const size_t end = pos + node.length;
    if (in.Broken() || node.length < 6 || end > block.size) return false;
    if (node.type == 1) {
        if (node.valueLength != 0) node.text = in.String();
    } else {
        for (WORD i = 0; i < node.valueLength; ++i) node.bytes.push_back(in.Byte());
    }
    for (;;) {
        in.AlignToDword();
        if (in.Broken() || in.Offset() >= end) break;
        VersionNode child;
        const size_t childPos = in.Offset();
        if (!ParseVersionNode(block, childPos, child)) return false;
        if (childPos + child.length > end) return false;
        in.Seek(childPos + child.length);
        node.children.push_back(child);
    }
    return !in.Broken();
}

const VersionNode* FindChild(const VersionNode& node, const wchar_t* key) {
    for (const VersionNode& child : node.children)
        if (child.key == key) return &child;
    return nullptr;
}

class VersionBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResourceBytes block =
            FindRussianResource(AsWide(RT_VERSION), MAKEINTRESOURCEW(VS_VERSION_INFO));
        ASSERT_NE(block.data, nullptr) << "no Russian version block";
        ASSERT_TRUE(ParseVersionNode(block, 0, m_root)) << "malformed version block";
        ASSERT_EQ(m_root.key, L"VS_VERSION_INFO");
    }

    VersionNode m_root;
};

TEST_F(VersionBlockTest, FixedPartSays050) {
    ASSERT_EQ(m_root.bytes.size(), sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, m_root.bytes.data(), sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, static_cast<DWORD>(MAKELONG(5, 0)));
    EXPECT_EQ(fixed.dwFileVersionLS, 0u);
    EXPECT_EQ(fixed.dwProductVersionMS, static_cast<DWORD>(MAKELONG(5, 0)));
    EXPECT_EQ(fixed.dwProductVersionLS, 0u);
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed.dwFileFlags & fixed.dwFileFlagsMask, 0u) << "debug, pre-release or patched";
}

TEST_F(VersionBlockTest, RussianUnicodeStrings) {
    ASSERT_EQ(m_root.children.size(), 2u);
    const VersionNode* fileInfo = FindChild(m_root, L"StringFileInfo");
    ASSERT_NE(fileInfo, nullptr);
    ASSERT_EQ(fileInfo->children.size(), 1u);
    const VersionNode& table = fileInfo->children[0];
    EXPECT_EQ(table.key, L"041904b0");

    std::map<std::wstring, std::wstring> values;
    for (const VersionNode& value : table.children) {
        EXPECT_EQ(value.type, 1) << "not text: " << testing::PrintToString(value.key);
        // What VerQueryValue reports as the length: the characters and the NUL.
        EXPECT_EQ(static_cast<size_t>(value.valueLength), value.text.size() + 1)
            << testing::PrintToString(value.key);
        values[value.key] = value.text;
    }
    const std::map<std::wstring, std::wstring> expected = {
        {L"FileDescription", L"Service Manager"},
        {L"FileVersion", L"0.5"},
        {L"InternalName", L"Quillmoor"},
        {L"LegalCopyright", QM_WIDEN(QUILLMOOR_COPYRIGHT)},
        {L"OriginalFilename", L"Quillmoor.exe"},
        {L"ProductName", L"Quillmoor"},
        {L"ProductVersion", L"0.5"},
    };
    EXPECT_EQ(values, expected);
}

TEST_F(VersionBlockTest, TranslationIsRussianUnicode) {
    const VersionNode* varInfo = FindChild(m_root, L"VarFileInfo");
    ASSERT_NE(varInfo, nullptr);
    ASSERT_EQ(varInfo->children.size(), 1u);
    const VersionNode& translation = varInfo->children[0];
    EXPECT_EQ(translation.key, L"Translation");
    const std::vector<BYTE> kRussianUnicode = {0x19, 0x04, 0xB0, 0x04};  // 0x0419, 1200
    EXPECT_EQ(translation.bytes, kRussianUnicode);
}

// ---------------------------------------------------------------------------------------
// The module's whole resource directory

// A resource type or name as text: "#n" for an integer identifier.
std::wstring ResourceKey(LPCWSTR typeOrName) {
    if (IS_INTRESOURCE(typeOrName))
        return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(typeOrName));
    return typeOrName;
}

struct ResourceEntry {
    std::wstring type;
    std::wstring name;
    WORD language;
};

// The enumeration callbacks stop the walk rather than let an exception cross the system.
BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR out) {
    try {
        reinterpret_cast<std::vector<ResourceEntry>*>(out)->push_back(
            {ResourceKey(type), ResourceKey(name), language});
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL CALLBACK CollectName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR out) {
    EnumResourceLanguagesW(module, type, name, CollectLanguage, out);
    return TRUE;
}

BOOL CALLBACK CollectType(HMODULE module, LPWSTR type, LONG_PTR out) {
    EnumResourceNamesW(module, type, CollectName, out);
    return TRUE;
}

// Russian, but for the manifest: language neutral (tests/manifest/ reads it).
TEST(ResourceDirectory, HoldsOnlyTheProgramsResourcesAllInRussian) {
    std::vector<ResourceEntry> entries;
    ASSERT_TRUE(EnumResourceTypesW(ThisModule(), CollectType,
                                   reinterpret_cast<LONG_PTR>(&entries)));

    const std::wstring manifest = ResourceKey(AsWide(RT_MANIFEST));
    std::multiset<std::pair<std::wstring, std::wstring>> found;
    for (const ResourceEntry& entry : entries) {
        const WORD language =
            entry.type == manifest ? MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL) : kRussian;
        EXPECT_EQ(entry.language, language) << std::hex << "language 0x" << entry.language
                                            << " of " << testing::PrintToString(entry.type)
                                            << " " << testing::PrintToString(entry.name);
        found.insert({entry.type, entry.name});
    }

    std::multiset<std::pair<std::wstring, std::wstring>> expected = {
        {ResourceKey(AsWide(RT_DIALOG)), ResourceKey(MAKEINTRESOURCEW(IDD_SERVICE_MANAGER))},
        {ResourceKey(AsWide(RT_DIALOG)), ResourceKey(MAKEINTRESOURCEW(IDD_ACCOUNT))},
        {ResourceKey(AsWide(RT_DIALOG)), ResourceKey(MAKEINTRESOURCEW(IDD_ABOUT))},
        {ResourceKey(AsWide(RT_STRING)), ResourceKey(MAKEINTRESOURCEW(kFirstStringBlock))},
        {ResourceKey(AsWide(RT_STRING)), ResourceKey(MAKEINTRESOURCEW(kLastStringBlock))},
        {ResourceKey(AsWide(RT_GROUP_ICON)), ResourceKey(MAKEINTRESOURCEW(IDI_APP))},
        {ResourceKey(AsWide(RT_VERSION)), ResourceKey(MAKEINTRESOURCEW(VS_VERSION_INFO))},
        {manifest, ResourceKey(AsWide(CREATEPROCESS_MANIFEST_RESOURCE_ID))},
    };
    // The images take whatever numbers the resource compiler gave them; the group names them.
    for (const GroupIconEntry& image :
         ReadIconGroup(FindRussianResource(AsWide(RT_GROUP_ICON), MAKEINTRESOURCEW(IDI_APP))))
        expected.insert({ResourceKey(AsWide(RT_ICON)), ResourceKey(MAKEINTRESOURCEW(image.id))});

    EXPECT_EQ(found, expected);
}

}  // namespace
