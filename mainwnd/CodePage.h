// Whether a text reaches an ANSI call as it was typed.
#ifndef QUILLMOOR_MAINWND_CODEPAGE_H
#define QUILLMOOR_MAINWND_CODEPAGE_H

#include <windows.h>

#include <string>

// True when text comes back unchanged from code page nCodePage: no character was replaced by
// the default one or by a look-alike ("ÜNÏCÖDÉ" becomes "UNICODE" under 1251). Asked as a
// round trip with no flags, because some code pages refuse WC_NO_BEST_FIT_CHARS and a
// used-default-char pointer (UTF-8 among them, which Windows 10 and later can make the ANSI
// code page).
bool SurvivesCodePage(const std::wstring& text, UINT nCodePage);

// text as an ANSI call makes of it: converted to code page nCodePage and back, look-alikes and
// default characters included; "" when the code page cannot convert it at all.
std::wstring ThroughCodePage(const std::wstring& text, UINT nCodePage);

#endif
