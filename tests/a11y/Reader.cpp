// qm_a11y_reader.exe OUTPUT WINDOW...: reads the controls of each window (its child windows,
// in the system's order) as a screen reader does, from a process of its own, through oleacc:
// AccessibleObjectFromWindow and the name, state and value of each control's object. Writes one
// line per control into OUTPUT (UTF-8):
//
//   <window index> <control id> <hresult> <state>\t<name>\t<value>
//
// window index counts the WINDOW arguments from 0; the numbers are decimal, hresult and state
// in hex. hresult is AccessibleObjectFromWindow's. Exit code 0, or 2 for bad arguments.
#include <windows.h>
#include <objbase.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// mingw-w64's liboleacc.a has an IID_IAccessible that every object refuses.
const IID kIID_IAccessible = { 0x618736E0, 0x3C3D, 0x11CF,
                               { 0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 } };

std::string Utf8(const std::wstring& w)
{
    if (w.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), &s[0], n, nullptr, nullptr);
    return s;
}

std::wstring Text(IAccessible* acc, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*))
{
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR b = nullptr;
    std::wstring text;
    if (SUCCEEDED((acc->*get)(self, &b)) && b != nullptr)
        text.assign(b, SysStringLen(b));
    SysFreeString(b);
    return text;
}

BOOL CALLBACK AddChild(HWND h, LPARAM lParam)
{
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(h);
    return TRUE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr)
        return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (int i = 2; i < argc; ++i) {
        HWND window = reinterpret_cast<HWND>((INT_PTR)std::strtoull(argv[i], nullptr, 0));
        std::vector<HWND> children;
        EnumChildWindows(window, &AddChild, reinterpret_cast<LPARAM>(&children));
        for (HWND child : children) {
            IAccessible* acc = nullptr;
            const HRESULT hr = AccessibleObjectFromWindow(child, (DWORD)OBJID_CLIENT, kIID_IAccessible,
                                                          reinterpret_cast<void**>(&acc));
            std::wstring name, value;
            LONG state = 0;
            if (SUCCEEDED(hr) && acc != nullptr) {
                name = Text(acc, &IAccessible::get_accName);
                value = Text(acc, &IAccessible::get_accValue);
                VARIANT self, v;
                VariantInit(&self);
                VariantInit(&v);
                self.vt = VT_I4;
                self.lVal = CHILDID_SELF;
                if (SUCCEEDED(acc->get_accState(self, &v)) && v.vt == VT_I4)
                    state = v.lVal;
                acc->Release();
            }
            std::fprintf(out, "%d %d %lx %lx\t%s\t%s\n", i - 2, GetDlgCtrlID(child), (unsigned long)hr,
                         (unsigned long)state, Utf8(name).c_str(), Utf8(value).c_str());
        }
    }
    std::fclose(out);
    CoUninitialize();
    return 0;
}
