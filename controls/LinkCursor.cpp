#include "controls/LinkCursor.h"

namespace {

const WORD kHelpHandCursor = 106;

// Builds cursor group nID of a module loaded as data. Nothing of the module is run, and the
// cursor made here is our own: it stays valid after the module is released.
HCURSOR CursorFromDataModule(HMODULE hModule, WORD nID)
{
    HRSRC hGroup = ::FindResourceA(hModule, MAKEINTRESOURCEA(nID), RT_GROUP_CURSOR);
    HGLOBAL hGroupData = hGroup != NULL ? ::LoadResource(hModule, hGroup) : NULL;
    const BYTE* dir = hGroupData != NULL ? static_cast<const BYTE*>(::LockResource(hGroupData)) : nullptr;
    if (dir == nullptr)
        return NULL;
    // The directory: three words (reserved, type 2, count), then 14 bytes per image. The file
    // is not ours, so its count is checked against its size before the system reads it.
    const DWORD dirSize = ::SizeofResource(hModule, hGroup);
    if (dirSize < 6)
        return NULL;
    const WORD count = (WORD)(dir[4] | (dir[5] << 8));
    if (count == 0 || dirSize < 6u + 14u * count)
        return NULL;
    int nImage = ::LookupIconIdFromDirectoryEx(const_cast<BYTE*>(dir), FALSE, 0, 0, LR_DEFAULTCOLOR | LR_DEFAULTSIZE);
    if (nImage <= 0 || nImage > 0xFFFF)
        return NULL;

    HRSRC hImage = ::FindResourceA(hModule, MAKEINTRESOURCEA(nImage), RT_CURSOR);
    HGLOBAL hImageData = hImage != NULL ? ::LoadResource(hModule, hImage) : NULL;
    BYTE* bits = hImageData != NULL ? static_cast<BYTE*>(::LockResource(hImageData)) : nullptr;
    const DWORD imageSize = hImage != NULL ? ::SizeofResource(hModule, hImage) : 0;
    // A cursor image is its hot spot (two words) followed by a bitmap header at least.
    if (bits == nullptr || imageSize < 4 + sizeof(BITMAPINFOHEADER))
        return NULL;
    // At the size of the system's cursors, which grow with the screen's DPI: the image is
    // stretched to it as LoadCursor would.
    return (HCURSOR)::CreateIconFromResourceEx(bits, imageSize, FALSE, 0x00030000, 0, 0,
                                               LR_DEFAULTCOLOR | LR_DEFAULTSIZE);
}

} // namespace

// The hand of the system help program, read from its resources; else the system's own hand
// (not on every system), else none.
HCURSOR LoadLinkCursor()
{
    HCURSOR hCursor = NULL;
    char path[MAX_PATH + 16] = {};
    UINT n = ::GetWindowsDirectoryA(path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        if (path[n - 1] != '\\')
            path[n++] = '\\';
        lstrcpyA(path + n, "winhlp32.exe");
        // As data only: the help program's code must never run in this process.
        HMODULE hHelp = ::LoadLibraryExA(path, NULL, LOAD_LIBRARY_AS_DATAFILE);
        if (hHelp != NULL) {
            hCursor = CursorFromDataModule(hHelp, kHelpHandCursor);
            ::FreeLibrary(hHelp);
        }
    }
    if (hCursor == NULL)
        hCursor = ::LoadCursorA(NULL, IDC_HAND);
    return hCursor;
}
