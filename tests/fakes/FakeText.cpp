#include "tests/fakes/FakeText.h"

#include <cstdio>
#include <cstring>

namespace fakes {

namespace {

// Almost every name in a test is plain ASCII, which reads the same in every form; thousands of
// services are converted on every enumeration call.
bool IsAscii(const char* s, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    }
    return true;
}

bool IsAscii(const wchar_t* s, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (s[i] >= 0x80)
            return false;
    }
    return true;
}

std::wstring ToWide(UINT codePage, const char* s, size_t n)
{
    if (IsAscii(s, n))
        return std::wstring(s, s + n);
    const int units = MultiByteToWideChar(codePage, 0, s, static_cast<int>(n), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units > 0 ? units : 0), L'\0');
    if (units > 0)
        MultiByteToWideChar(codePage, 0, s, static_cast<int>(n), &wide[0], units);
    return wide;
}

std::string FromWide(UINT codePage, const wchar_t* s, size_t n)
{
    if (IsAscii(s, n))
        return std::string(s, s + n);
    const int bytes = WideCharToMultiByte(codePage, 0, s, static_cast<int>(n), nullptr, 0,
                                          nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(codePage, 0, s, static_cast<int>(n), &out[0], bytes, nullptr, nullptr);
    return out;
}

} // namespace

std::wstring Wide(const std::string& utf8)
{
    return ToWide(CP_UTF8, utf8.data(), utf8.size());
}

std::string Utf8(const std::wstring& wide)
{
    return FromWide(CP_UTF8, wide.data(), wide.size());
}

std::string Utf8(LPCWSTR wide)
{
    return wide != nullptr ? FromWide(CP_UTF8, wide, std::wcslen(wide)) : std::string();
}

std::string Ansi(const std::string& utf8)
{
    if (IsAscii(utf8.data(), utf8.size()))
        return utf8;
    return Ansi(Wide(utf8));
}

std::string Ansi(const std::wstring& wide)
{
    return FromWide(CP_ACP, wide.data(), wide.size());
}

std::string Utf8FromAnsi(LPCSTR ansi)
{
    if (ansi == nullptr)
        return std::string();
    const size_t n = std::strlen(ansi);
    if (IsAscii(ansi, n))
        return std::string(ansi, n);
    return Utf8(ToWide(CP_ACP, ansi, n));
}

std::string UpperAscii(const std::string& s)
{
    std::string u = s;
    for (char& c : u) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return u;
}

std::string Printable(const std::string& utf8)
{
    std::string out;
    for (unsigned char c : utf8) {
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof(buf), "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace fakes
