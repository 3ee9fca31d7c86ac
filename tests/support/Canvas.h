// Canvas: a 32-bit top-down bitmap in a memory DC of its own, white to begin with, to draw into
// (or copy a window's pixels into) and read back what came out, one 0x00RRGGBB value a pixel.
#ifndef QUILLMOOR_TESTS_SUPPORT_CANVAS_H
#define QUILLMOOR_TESTS_SUPPORT_CANVAS_H

#include <windows.h>

#include <algorithm>
#include <vector>

namespace testing_support {

class Canvas {
public:
    Canvas(LONG cx, LONG cy) : m_cx(cx), m_cy(cy), m_dc(CreateCompatibleDC(nullptr))
    {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = cx;
        bi.bmiHeader.biHeight = -cy;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        if (m_dc != NULL && cx > 0 && cy > 0)
            m_bmp = CreateDIBSection(m_dc, &bi, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        if (m_bmp != NULL) {
            m_old = SelectObject(m_dc, m_bmp);
            PatBlt(m_dc, 0, 0, cx, cy, WHITENESS);
        }
    }
    ~Canvas()
    {
        if (m_bmp != NULL) {
            SelectObject(m_dc, m_old);
            DeleteObject(m_bmp);
        }
        if (m_dc != NULL)
            DeleteDC(m_dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool Made() const { return m_bmp != NULL; }
    HDC Dc() const { return m_dc; }
    LONG Width() const { return m_cx; }
    LONG Height() const { return m_cy; }

    // What has been drawn, row by row; empty when the bitmap could not be made.
    std::vector<DWORD> Pixels() const
    {
        if (m_bmp == NULL)
            return {};
        GdiFlush();
        const DWORD* px = static_cast<const DWORD*>(m_bits);
        std::vector<DWORD> pixels(px, px + (size_t)m_cx * m_cy);
        for (DWORD& p : pixels)
            p &= 0xFFFFFF;
        return pixels;
    }

    // The box around the pixels that are not white; empty when none is drawn.
    RECT Ink() const
    {
        const std::vector<DWORD> pixels = Pixels();
        RECT box = { m_cx, m_cy, 0, 0 };
        for (LONG y = 0; y < m_cy && !pixels.empty(); ++y)
            for (LONG x = 0; x < m_cx; ++x)
                if (pixels[(size_t)y * m_cx + x] != 0xFFFFFF) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        return box.left < box.right ? box : RECT{};
    }

private:
    LONG m_cx, m_cy;
    HDC m_dc;
    HBITMAP m_bmp = NULL;
    HGDIOBJ m_old = NULL;
    void* m_bits = nullptr;
};

} // namespace testing_support

#endif
