// PromptText: a question about a key name, laid out for a system message box so that the box
// lies inside the work area of the owner's screen and keeps the lines it is given.
//
//   MessageBox(PromptText(*this, L"Delete ", key, L"?").c_str(), ...);
//
// A message box wraps its text again wherever a line is wider than its own text width, which
// is not the screen's: under Wine the width of the box's text field, 176 dialog units of the
// box's font; on Windows 2000 and XP at most 5/8 of the work area (Vista and later 278 dialog
// units). Wrapped there, a line breaks inside an escape ("<U" / "+0085>"), and a key that
// needs more lines than the screen has pushes the first ones and the buttons off it. So the
// lines are broken here, between two characters as they are shown (never inside an escape), at
// a width in the box's own font (NONCLIENTMETRICS lfMessageFont) that neither wraps again;
// and a key that still needs more lines than fit loses its middle to a note of how many
// characters were left out, "<... 123 characters ...>" (with an ellipsis). The key the caller
// acts on is not touched.
#ifndef QUILLMOOR_MAINWND_PROMPTTEXT_H
#define QUILLMOOR_MAINWND_PROMPTTEXT_H

#include "framework/Framework.h"

#include <windows.h>

#include <string>

// before, pszKey as VisibleKeyName shows it, and after, broken into lines for a message box
// owned by owner (before breaks at its blanks, which go where it breaks; after stays whole).
std::wstring PromptText(CWnd& owner, const std::wstring& before, LPCWSTR pszKey,
                        const std::wstring& after);

#endif
