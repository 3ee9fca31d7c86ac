/* close-window.c: close-window.exe TITLE posts WM_CLOSE to every top-level window captioned
 * TITLE, as its close box would have it closed; exit code 0 when there was one. The run
 * command builds it (x86_64) and runs it under Wine's 64-bit loader, natively fast on any
 * machine Wine runs on: the window list is the Wine server's, so it finds the window of a
 * 32-bit program too, also one that runs only through an emulator (where Wine's taskkill
 * cannot read the program's modules and so does not find it by name). */
#include <windows.h>
#include <stdio.h>
#include <string.h>

struct search {
    const char* title;
    int found;
};

static BOOL CALLBACK close_if_titled(HWND hwnd, LPARAM lParam)
{
    struct search* s = (struct search*)lParam;
    char caption[256];
    if (GetWindowTextA(hwnd, caption, (int)sizeof(caption)) > 0 &&
        strcmp(caption, s->title) == 0 && PostMessageA(hwnd, WM_CLOSE, 0, 0))
        ++s->found;
    return TRUE;
}

int main(int argc, char** argv)
{
    struct search s;
    if (argc != 2) {
        fprintf(stderr, "usage: close-window.exe TITLE\n");
        return 2;
    }
    s.title = argv[1];
    s.found = 0;
    EnumWindows(close_if_titled, (LPARAM)&s);
    if (s.found == 0) {
        fprintf(stderr, "close-window: no window \"%s\"\n", s.title);
        return 1;
    }
    printf("close-window: WM_CLOSE posted to %d window(s) \"%s\"\n", s.found, s.title);
    return 0;
}
