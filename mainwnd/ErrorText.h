// The system's own words for an error code: what the error box says, and what "Current state"
// says of a service that cannot be shown.
#ifndef QUILLMOOR_MAINWND_ERRORTEXT_H
#define QUILLMOOR_MAINWND_ERRORTEXT_H

#include "framework/String.h"

#include <windows.h>

// The system's message text for dwError in the user's default language, as FormatMessage
// gives it (line breaks included); "Error <code>." for a code the system has no text for.
CString ErrorText(DWORD dwError);

#endif
