#include "tests/about/ShellRecorder.h"

#include <objbase.h>

ShellRecorder* ShellRecorder::s_current = nullptr;

namespace {
std::optional<std::string> Optional(LPCSTR s)
{
    return s != nullptr ? std::optional<std::string>(s) : std::nullopt;
}
} // namespace

Apartment ThreadApartment()
{
    typedef HRESULT(WINAPI * GetApartmentTypeFn)(APTTYPE*, APTTYPEQUALIFIER*);
    static const auto pfnGetApartmentType = reinterpret_cast<GetApartmentTypeFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ole32.dll"), "CoGetApartmentType")));
    if (pfnGetApartmentType != nullptr) {
        APTTYPE type = APTTYPE_CURRENT;
        APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
        if (FAILED(pfnGetApartmentType(&type, &qualifier)))
            return Apartment::None;
        if (type == APTTYPE_STA || type == APTTYPE_MAINSTA)
            return Apartment::SingleThreaded;
        return qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA ? Apartment::None
                                                          : Apartment::MultiThreaded;
    }
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(hr))
        CoUninitialize();
    return hr == RPC_E_CHANGED_MODE ? Apartment::SingleThreaded
         : hr == S_FALSE            ? Apartment::MultiThreaded
                                    : Apartment::None;
}

const char* ApartmentName(Apartment a)
{
    switch (a) {
    case Apartment::SingleThreaded: return "single-threaded apartment";
    case Apartment::MultiThreaded: return "multithreaded apartment";
    default: return "no apartment";
    }
}

ShellRecorder::ShellRecorder(INT_PTR result)
    : m_result(result), m_patch("shell32.dll", "ShellExecuteA", reinterpret_cast<void*>(&Record))
{
    s_current = this;
}

ShellRecorder::~ShellRecorder()
{
    if (s_current == this)
        s_current = nullptr;
}

std::vector<std::string> ShellRecorder::Files() const
{
    std::vector<std::string> files;
    for (const ShellRequest& r : m_requests)
        files.push_back(r.file.value_or("(null)"));
    return files;
}

HINSTANCE WINAPI ShellRecorder::Record(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                       LPCSTR directory, INT show)
{
    // Outside a recorder's life the slot holds the real function again, so this only runs
    // while one exists.
    ShellRecorder* self = s_current;
    if (self == nullptr)
        return reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC);
    ShellRequest r;
    r.owner = hwnd;
    r.verb = Optional(verb);
    r.file = Optional(file);
    r.parameters = Optional(parameters);
    r.directory = Optional(directory);
    r.show = show;
    r.apartment = ThreadApartment();
    self->m_requests.push_back(r);
    return reinterpret_cast<HINSTANCE>(self->m_result);
}
