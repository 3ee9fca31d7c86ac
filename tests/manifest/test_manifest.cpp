// The application manifest of the product (QUILLMOOR_PRODUCT_EXE, built by the win32-thread
// compilers in another tree): there once, as resource 1 in the neutral language, well-formed
// and holding exactly the elements the program means; and the running program gets the
// activation context it asks for, in which the standard controls come from comctl32 version 6.
// Wine parses manifests but ignores elevation and DPI awareness, so what those two settings do
// only Windows shows.

// The activation context calls came with XP; only this test uses them.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0601

#include "tests/support/ComScope.h"
#include "tests/tour/ProductDriver.h"

#include <windows.h>
#include <psapi.h>
#include <msxml2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#ifndef QM_MANIFEST_PRODUCT_EXE
#define QM_MANIFEST_PRODUCT_EXE ""
#endif

namespace {

#ifdef _WIN64
const char kArch[] = "amd64";
#else
const char kArch[] = "X86";
#endif

// Owns a COM interface pointer.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr()
    {
        if (m_p != nullptr)
            m_p->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T** Out() { return &m_p; }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }

private:
    T* m_p = nullptr;
};

std::string Narrow(const wchar_t* text)
{
    std::string s;
    for (; text != nullptr && *text != 0; ++text)
        s.push_back(*text < 0x80 ? (char)*text : '?');
    return s;
}

// The product loaded as data: nothing of it runs in this process.
class ProductImage {
public:
    ProductImage()
    {
        const std::wstring exe = tour::ToWindowsPath(QM_MANIFEST_PRODUCT_EXE);
        if (!exe.empty())
            m_module = LoadLibraryExW(exe.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    }
    ~ProductImage()
    {
        if (m_module != NULL)
            FreeLibrary(m_module);
    }
    ProductImage(const ProductImage&) = delete;
    ProductImage& operator=(const ProductImage&) = delete;
    HMODULE Module() const { return m_module; }

private:
    HMODULE m_module = NULL;
};

struct ManifestEntry {
    ULONG_PTR id;   // 0 for a named one
    WORD language;
};

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR name, WORD language, LONG_PTR out)
{
    reinterpret_cast<std::vector<ManifestEntry>*>(out)->push_back(
        { IS_INTRESOURCE(name) ? reinterpret_cast<ULONG_PTR>(name) : 0, language });
    return TRUE;
}

BOOL CALLBACK CollectName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR out)
{
    EnumResourceLanguagesW(module, type, name, CollectLanguage, out);
    return TRUE;
}

std::string ManifestText(HMODULE module)
{
    HRSRC info = FindResourceExW(module, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1),
                                 MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    HGLOBAL loaded = info != NULL ? LoadResource(module, info) : NULL;
    const char* data = loaded != NULL ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    return data != nullptr ? std::string(data, SizeofResource(module, info)) : std::string();
}

// Owns a BSTR.
class Bstr {
public:
    Bstr() = default;
    ~Bstr() { SysFreeString(m_s); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR* Out() { return &m_s; }
    std::string Text() const { return Narrow(m_s); }

private:
    BSTR m_s = nullptr;
};

// One element and what is below it, as lines: indented by depth, {namespace}name, then its
// attributes in document order and its text in quotes. A default namespace declaration shows
// only in the {namespace} of the elements (parsers differ in whether they list it as an
// attribute); a prefixed one is listed. Comments and the white space between elements are left
// out.
void OutlineElement(IXMLDOMNode* node, int depth, std::vector<std::string>* lines)
{
    Bstr ns, name;
    node->get_namespaceURI(ns.Out());
    node->get_baseName(name.Out());
    std::string line(depth * 2, ' ');
    line += "{" + ns.Text() + "}" + name.Text();
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    long count = 0;
    if (node->get_attributes(attributes.Out()) == S_OK)
        attributes->get_length(&count);
    for (long i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> attribute;
        Bstr attributeName, value;
        if (attributes->get_item(i, attribute.Out()) != S_OK)
            continue;
        attribute->get_nodeName(attributeName.Out());
        if (attributeName.Text() == "xmlns")
            continue;
        attribute->get_text(value.Out());
        line += " " + attributeName.Text() + "=" + value.Text();
    }
    const size_t own = lines->size();
    lines->push_back(line);

    ComPtr<IXMLDOMNodeList> children;
    long n = 0;
    if (node->get_childNodes(children.Out()) == S_OK)
        children->get_length(&n);
    for (long i = 0; i < n; ++i) {
        ComPtr<IXMLDOMNode> child;
        DOMNodeType type = NODE_INVALID;
        if (children->get_item(i, child.Out()) != S_OK || FAILED(child->get_nodeType(&type)))
            continue;
        if (type == NODE_ELEMENT) {
            OutlineElement(child.Get(), depth + 1, lines);
        } else if (type == NODE_TEXT) {
            Bstr text;
            child->get_text(text.Out());
            (*lines)[own] += " \"" + text.Text() + "\"";
        }
    }
}

// The document's outline, read from its bytes (so with the encoding its declaration names) by
// the system's XML parser. Empty, with *reason set, when the parser refused it.
std::vector<std::string> Outline(const std::string& xml, std::string* reason)
{
    std::vector<std::string> lines;
    *reason = "no XML parser";
    ComScope com;
    CLSID clsid;
    ComPtr<IXMLDOMDocument> doc;
    if (FAILED(CLSIDFromProgID(L"Msxml2.DOMDocument.3.0", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                reinterpret_cast<void**>(doc.Out()))))
        return lines;
    doc->put_async(VARIANT_FALSE);
    doc->put_resolveExternals(VARIANT_FALSE);
    doc->put_validateOnParse(VARIANT_FALSE);

    *reason = "out of memory";
    ComPtr<IStream> stream;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, xml.size() + 1);
    void* bytes = memory != NULL ? GlobalLock(memory) : nullptr;
    if (bytes == nullptr)
        return lines;
    memcpy(bytes, xml.data(), xml.size());
    GlobalUnlock(memory);
    // The stream frees the memory.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, stream.Out()))) {
        GlobalFree(memory);
        return lines;
    }
    ULARGE_INTEGER size;
    size.QuadPart = xml.size();
    stream->SetSize(size);

    VARIANT source;
    VariantInit(&source);
    source.vt = VT_UNKNOWN;
    source.punkVal = stream.Get();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    ComPtr<IXMLDOMElement> root;
    if (doc->load(source, &loaded) != S_OK || loaded != VARIANT_TRUE ||
        doc->get_documentElement(root.Out()) != S_OK) {
        ComPtr<IXMLDOMParseError> error;
        Bstr text;
        if (doc->get_parseError(error.Out()) == S_OK)
            error->get_reason(text.Out());
        *reason = "refused: " + text.Text();
        return lines;
    }
    reason->clear();
    OutlineElement(root.Get(), 0, &lines);
    return lines;
}

class ProductManifest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Exe().empty())
            GTEST_SKIP() << "no product: configure the test tree with "
                            "-DQUILLMOOR_PRODUCT_EXE=<product tree>/Quillmoor.exe";
        ASSERT_NE(m_image.Module(), (HMODULE)NULL)
            << QM_MANIFEST_PRODUCT_EXE << ": error " << GetLastError();
    }

    static std::wstring Exe() { return tour::ToWindowsPath(QM_MANIFEST_PRODUCT_EXE); }

    ProductImage m_image;
};

TEST_F(ProductManifest, IsThereOnceAsResourceOneInTheNeutralLanguage)
{
    std::vector<ManifestEntry> entries;
    EnumResourceNamesW(m_image.Module(), MAKEINTRESOURCEW(24), CollectName,
                       reinterpret_cast<LONG_PTR>(&entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, 1u);
    EXPECT_EQ(entries[0].language, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

TEST_F(ProductManifest, IsWellFormedAndHoldsExactlyTheseElements)
{
    const std::string xml = ManifestText(m_image.Module());
    ASSERT_FALSE(xml.empty());
    // UTF-8 without a byte order mark, as the declaration says.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0), 0u);

    const std::string arch = kArch;
    const std::string asmv1 = "{urn:schemas-microsoft-com:asm.v1}";
    const std::string asmv2 = "{urn:schemas-microsoft-com:asm.v2}";
    const std::string asmv3 = "{urn:schemas-microsoft-com:asm.v3}";
    const std::string compat = "{urn:schemas-microsoft-com:compatibility.v1}";
    const std::vector<std::string> expected = {
        asmv1 + "assembly manifestVersion=1.0",
        "  " + asmv1 + "assemblyIdentity type=win32 name=Quillmoor.ServiceManager "
                       "version=0.5.0.0 processorArchitecture=" + arch,
        "  " + asmv2 + "trustInfo",
        "    " + asmv2 + "security",
        "      " + asmv2 + "requestedPrivileges",
        "        " + asmv2 + "requestedExecutionLevel level=highestAvailable uiAccess=false",
        "  " + compat + "compatibility",
        "    " + compat + "application",
        "      " + compat + "supportedOS Id={e2011457-1546-43c5-a5fe-008deee3d3f0}",   // Vista
        "      " + compat + "supportedOS Id={35138b9a-5d96-4fbd-8e2d-a2440225f93a}",   // 7
        "      " + compat + "supportedOS Id={4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",   // 8
        "      " + compat + "supportedOS Id={1f676c76-80e1-4239-95bb-83d0f6d0da78}",   // 8.1
        "      " + compat + "supportedOS Id={8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",   // 10, 11
        // System-aware, and no dpiAwareness element: per-monitor awareness would need DPI
        // change handling that the dialogs do not have.
        "  " + asmv3 + "application",
        "    " + asmv3 + "windowsSettings",
        "      {http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware \"true\"",
        "  " + asmv1 + "dependency",
        "    " + asmv1 + "dependentAssembly",
        "      " + asmv1 + "assemblyIdentity type=win32 name=Microsoft.Windows.Common-Controls "
                           "version=6.0.0.0 processorArchitecture=" + arch +
            " publicKeyToken=6595b64144ccf1df language=*",
    };
    std::string reason;
    EXPECT_EQ(Outline(xml, &reason), expected);
    EXPECT_EQ(reason, "");

    // The asm.v2 namespace once in the text, as trustInfo's default: XP refuses a trustInfo
    // without it, and XP SP2's loader restarted the machine over a namespace declared twice on
    // one element.
    size_t at = xml.find("urn:schemas-microsoft-com:asm.v2");
    EXPECT_EQ(xml.find("urn:schemas-microsoft-com:asm.v2", at + 1), std::string::npos);
    EXPECT_EQ(xml.find("<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v2\">"),
              at - strlen("<trustInfo xmlns=\""));
}

// The parser that judges the manifest above refuses what is not well-formed, and reads
// namespaces as they are declared.
TEST(ManifestReader, RefusesTextThatIsNotWellFormed)
{
    const char* const broken[] = {
        "<assembly><dependency></assembly>",        // an element left open
        "<assembly></dependency>",                  // an end without its start
        "<assembly a=\"1\" a=\"2\"/>",                // an attribute twice
        "<assembly xmlns=\"u\" xmlns=\"u\"/>",        // a namespace declared twice
        "<assembly manifestVersion=1.0/>",          // an unquoted value
        "<assembly/><assembly/>",                   // two roots
        "\xEF\xBB\xBF\xEF\xBB\xBF<assembly/>",      // a byte order mark twice
    };
    for (const char* text : broken) {
        std::string reason;
        EXPECT_EQ(Outline(text, &reason), std::vector<std::string>()) << text;
        EXPECT_EQ(reason.rfind("refused", 0), 0u) << text << ": " << reason;
    }
    std::string reason;
    EXPECT_EQ(Outline("<a xmlns=\"urn:x\"><b c=\"d\">e<!-- f --></b><p:g xmlns:p=\"urn:y\"/></a>",
                      &reason),
              (std::vector<std::string>{ "{urn:x}a", "  {urn:x}b c=d \"e\"",
                                         "  {urn:y}g xmlns:p=urn:y" }));
    EXPECT_EQ(reason, "");
}

// The activation context that the system makes from the product's manifest, as its loader
// does when the program starts.
class ProductContext {
public:
    explicit ProductContext(const std::wstring& exe)
    {
        ACTCTXW ctx = {};
        ctx.cbSize = sizeof(ctx);
        ctx.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        ctx.lpSource = exe.c_str();
        ctx.lpResourceName = MAKEINTRESOURCEW(1);
        m_h = CreateActCtxW(&ctx);
        m_error = m_h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
    ~ProductContext()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            ReleaseActCtx(m_h);
    }
    ProductContext(const ProductContext&) = delete;
    ProductContext& operator=(const ProductContext&) = delete;

    HANDLE Handle() const { return m_h; }
    // 14001 (ERROR_SXS_CANT_GEN_ACTCTX) for a manifest the system could not read.
    DWORD Error() const { return m_error; }

    // A setting of the asm.v3 windowsSettings in the namespace given (null: the 2005 one) as
    // the system read it; false when there is none.
    bool Setting(const wchar_t* ns, const wchar_t* name, std::string* value) const
    {
        wchar_t text[64] = {};
        SIZE_T written = 0;
        if (!QueryActCtxSettingsW(0, m_h, ns, name, text, 64, &written))
            return false;
        *value = Narrow(text);
        return true;
    }

    // The identity ("Name,processorArchitecture=...,version=...") and the folder of the
    // assembly that supplies a window class, or empty strings when none does.
    void ClassAssembly(const wchar_t* windowClass, std::string* identity, std::string* folder) const
    {
        identity->clear();
        folder->clear();
        ULONG_PTR cookie = 0;
        if (!ActivateActCtx(m_h, &cookie))
            return;
        ACTCTX_SECTION_KEYED_DATA data = {};
        data.cbSize = sizeof(data);
        const BOOL found = FindActCtxSectionStringW(FIND_ACTCTX_SECTION_KEY_RETURN_HACTCTX, nullptr,
                                                    ACTIVATION_CONTEXT_SECTION_WINDOW_CLASS_REDIRECTION,
                                                    windowClass, &data);
        DeactivateActCtx(0, cookie);
        if (!found)
            return;
        DWORD index = data.ulAssemblyRosterIndex;
        SIZE_T needed = 0;
        QueryActCtxW(0, data.hActCtx, &index, AssemblyDetailedInformationInActivationContext,
                     nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed + sizeof(ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION));
        if (QueryActCtxW(0, data.hActCtx, &index, AssemblyDetailedInformationInActivationContext,
                         buffer.data(), buffer.size(), &needed)) {
            const auto* info =
                reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(buffer.data());
            *identity = Narrow(info->lpAssemblyEncodedAssemblyIdentity);
            *folder = Narrow(info->lpAssemblyDirectoryName);
        }
        if (data.hActCtx != NULL)
            ReleaseActCtx(data.hActCtx);
    }

private:
    HANDLE m_h = INVALID_HANDLE_VALUE;
    DWORD m_error = ERROR_SUCCESS;
};

std::string Lower(std::string s)
{
    if (!s.empty())
        CharLowerBuffA(&s[0], (DWORD)s.size());
    return s;
}

// Wine's side-by-side folder of the version 6 common controls of this architecture begins so.
std::string Comctl32Version6Folder()
{
    return Lower(kArch) + "_microsoft.windows.common-controls_6595b64144ccf1df_6.0.";
}

// What Wine takes from the manifest, although it acts on none of it but the common controls:
// the execution level, the five systems and the DPI awareness, as Windows will read them.
TEST_F(ProductManifest, TheSystemReadsTheRequestedLevelTheSystemsAndDpiAwareness)
{
    ProductContext context(Exe());
    ASSERT_EQ(context.Error(), (DWORD)ERROR_SUCCESS);

    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level = {};
    SIZE_T written = 0;
    ASSERT_TRUE(QueryActCtxW(0, context.Handle(), nullptr, RunlevelInformationInActivationContext,
                             &level, sizeof(level), &written));
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_HIGHEST_AVAILABLE);
    EXPECT_EQ(level.UiAccess, 0u);

    // The count of supportedOS entries leads the block.
    std::vector<BYTE> systems(4096);
    ASSERT_TRUE(QueryActCtxW(0, context.Handle(), nullptr, CompatibilityInformationInActivationContext,
                             systems.data(), systems.size(), &written));
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(systems.data()), 5u);

    std::string value;
    EXPECT_TRUE(context.Setting(nullptr, L"dpiAware", &value));
    EXPECT_EQ(value, "true");
    EXPECT_FALSE(context.Setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                                 L"dpiAwareness", &value)) << value;
}

TEST_F(ProductManifest, ItsContextTakesTheStandardControlsFromComctl32Version6)
{
    ProductContext context(Exe());
    ASSERT_EQ(context.Error(), (DWORD)ERROR_SUCCESS);
    const std::string arch = Lower(kArch);
    for (const wchar_t* windowClass : { L"Button", L"Edit", L"ListBox", L"Static" }) {
        SCOPED_TRACE(Narrow(windowClass));
        std::string identity, folder;
        context.ClassAssembly(windowClass, &identity, &folder);
        identity = Lower(identity);
        EXPECT_EQ(identity.rfind("microsoft.windows.common-controls,", 0), 0u) << identity;
        EXPECT_NE(identity.find("processorarchitecture=\"" + arch + "\""), std::string::npos)
            << identity;
        EXPECT_NE(identity.find("version=\"6.0."), std::string::npos) << identity;
        EXPECT_EQ(Lower(folder).rfind(Comctl32Version6Folder(), 0), 0u) << folder;
    }
}

// The program as a user starts it loads comctl32 from that side-by-side folder, and no other
// comctl32 (the system folder's is version 5.81). Wine's version 6 module still says 5.81 when
// asked (DllGetVersion): its path tells them apart.
TEST_F(ProductManifest, TheRunningProgramLoadsComctl32Version6)
{
    tour::Product product;
    ASSERT_EQ(product.Start(Exe()), (DWORD)ERROR_SUCCESS);
    ASSERT_NE(product.WaitForMainWindow(), (HWND)NULL) << "no \"Service Manager\" window came up";
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, product.Pid());
    ASSERT_NE(process, (HANDLE)NULL) << GetLastError();

    std::vector<HMODULE> modules(512);
    DWORD needed = 0;
    ASSERT_TRUE(EnumProcessModules(process, modules.data(), (DWORD)(modules.size() * sizeof(HMODULE)),
                                   &needed));
    modules.resize(std::min<size_t>(modules.size(), needed / sizeof(HMODULE)));
    std::vector<std::string> comctl32;
    for (HMODULE module : modules) {
        wchar_t path[MAX_PATH] = {};
        const DWORD n = GetModuleFileNameExW(process, module, path, MAX_PATH);
        const std::string file = Lower(Narrow(std::wstring(path, n).c_str()));
        if (file.size() >= 13 && file.compare(file.size() - 13, 13, "\\comctl32.dll") == 0)
            comctl32.push_back(file);
    }
    CloseHandle(process);
    ASSERT_EQ(comctl32.size(), 1u) << testing::PrintToString(comctl32);
    EXPECT_NE(comctl32[0].find("\\winsxs\\" + Comctl32Version6Folder()), std::string::npos)
        << comctl32[0];
}

} // namespace
