// The three forms a name takes between a test, the scripted database and the program: UTF-8
// (how tests and the database write it), UTF-16 (the wide calls) and the ANSI code page of the
// process (the ANSI calls, converted the way the real managers convert, best fit allowed).
//
//   fakes::Wide("qm\xC3\x89toile")        // L"qmÉtoile"
//   fakes::Ansi("qm\xC3\x89toile")        // "qmEtoile" under code page 1251, "qm\xC9toile" under 1252
#ifndef QUILLMOOR_TESTS_FAKES_FAKETEXT_H
#define QUILLMOOR_TESTS_FAKES_FAKETEXT_H

#include <windows.h>

#include <string>

namespace fakes {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::string Utf8(LPCWSTR wide);                // NULL: ""
// What WideCharToMultiByte(CP_ACP, 0) makes of the name.
std::string Ansi(const std::string& utf8);
std::string Ansi(const std::wstring& wide);
// What MultiByteToWideChar(CP_ACP) makes of the name, in UTF-8.
std::string Utf8FromAnsi(LPCSTR ansi);         // NULL: ""

// Upper case for ASCII letters only, the way the managers compare names.
std::string UpperAscii(const std::string& s);

// The name for a log line or failure message: UTF-8, control characters escaped.
std::string Printable(const std::string& utf8);

} // namespace fakes

#endif
