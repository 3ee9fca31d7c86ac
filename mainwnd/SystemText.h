// The system's own text for an error code, in the user's display language: what the error box
// says, and what "Current state" says of a service that cannot be shown.
#ifndef QUILLMOOR_MAINWND_SYSTEMTEXT_H
#define QUILLMOOR_MAINWND_SYSTEMTEXT_H

#include <windows.h>

#include <string>

// The message text the system holds for dwError, or "" when it has none. Taken in Unicode: the
// display language need not be one the ANSI code page can write (a Russian display language
// with English for non-Unicode programs turns every ANSI text into question marks).
std::wstring SystemErrorText(DWORD dwError);

// SystemErrorText, or "Error <code>." for a code the system has no text for (line breaks
// included, as FormatMessage gives them).
std::wstring ErrorMessage(DWORD dwError);

#endif
