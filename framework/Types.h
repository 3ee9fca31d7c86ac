// CPoint and CRect: POINT and RECT with constructors and the few helpers the program uses.
#ifndef QUILLMOOR_FRAMEWORK_TYPES_H
#define QUILLMOOR_FRAMEWORK_TYPES_H

#include <windows.h>

struct CPoint : POINT {
    CPoint() { x = 0; y = 0; }
    CPoint(int ix, int iy) { x = ix; y = iy; }
};

struct CRect : RECT {
    CRect() { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CPoint TopLeft() const { return CPoint(left, top); }
};

#endif
