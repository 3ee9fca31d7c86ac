// The hand cursor of a hyperlink: the system help program's, read from its resources as data
// (its code never runs here); else the system's own hand (not on every system); else none.
#ifndef QUILLMOOR_CONTROLS_LINKCURSOR_H
#define QUILLMOOR_CONTROLS_LINKCURSOR_H

#include <windows.h>

HCURSOR LoadLinkCursor();

#endif
