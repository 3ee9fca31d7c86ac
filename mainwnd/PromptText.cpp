#include "mainwnd/PromptText.h"

#include "mainwnd/ShownText.h"

#include <cstddef>
#include <vector>

namespace {

// A piece of the prompt that a line may end after: a word of the caller's text, the blank
// after it (which goes where a line breaks there), or one character of the key as shown.
struct Piece {
    enum Type { Word, Gap, Key, KeyBlank };
    Type type;
    std::wstring text;
    std::wstring escaped;   // a KeyBlank at the end of a line is one a reader cannot see
};

// The message box's font on a context of the owner's screen, with the sizes the box lays its
// text out in.
class BoxFont {
public:
    explicit BoxFont(CWnd& owner) : m_dc(&owner), m_hOld(NULL), m_cxBase(4), m_cyLine(16)
    {
        // The size every Windows since 2000 takes (without the padding Vista added).
        NONCLIENTMETRICSW metrics = {};
        metrics.cbSize = (UINT)(offsetof(NONCLIENTMETRICSW, lfMessageFont) + sizeof(LOGFONTW));
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0))
            m_font.CreateFontIndirect(&metrics.lfMessageFont);
        if (m_font.GetSafeHandle() != NULL)
            m_hOld = m_dc.SelectObject(&m_font);
        // A dialog's base units, as the dialog manager takes them from its font.
        static const wchar_t kAlphabet[] =
            L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        SIZE size = {};
        if (GetTextExtentPoint32W(m_dc, kAlphabet, 52, &size) && size.cx > 0)
            m_cxBase = (size.cx / 26 + 1) / 2;
        TEXTMETRICW tm = {};
        if (GetTextMetricsW(m_dc, &tm) && tm.tmHeight > 0)
            m_cyLine = tm.tmHeight;
    }
    ~BoxFont()
    {
        if (m_hOld != NULL)
            ::SelectObject(m_dc, m_hOld);
    }
    BoxFont(const BoxFont&) = delete;
    BoxFont& operator=(const BoxFont&) = delete;

    int Width(const std::wstring& text)
    {
        SIZE size = {};
        GetTextExtentPoint32W(m_dc, text.data(), (int)text.size(), &size);
        return size.cx;
    }
    int DialogUnitsX(int n) const { return MulDiv(n, m_cxBase, 4); }
    int LineHeight() const { return m_cyLine; }

private:
    CFont m_font;
    CClientDC m_dc;
    HGDIOBJ m_hOld;
    int m_cxBase;
    int m_cyLine;
};

// The room the box has for its text: the widest line it keeps as it is, and the most lines
// with which it still lies inside the work area, caption and buttons included.
struct TextRoom {
    int cxLine;
    size_t nLines;
};

TextRoom RoomInBox(CWnd& owner, BoxFont& font)
{
    // The box is centred on the work area of its owner's monitor.
    RECT work = {};
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    HMONITOR monitor = MonitorFromWindow(owner.GetSafeHwnd(), MONITOR_DEFAULTTOPRIMARY);
    if (monitor != NULL && GetMonitorInfoW(monitor, &info))
        work = info.rcWork;
    else if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        SetRect(&work, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    const int cxWork = work.right - work.left;
    const int cyWork = work.bottom - work.top;
    const int cyLine = font.LineHeight();

    // Wine's text field is 176 dialog units wide. Windows 2000 and XP make the box at most 5/8
    // of the work area wide at first, the icon, the margins and the frame inside it.
    const int cxFrame = 2 * (GetSystemMetrics(SM_CXFIXEDFRAME) + GetSystemMetrics(SM_CXEDGE));
    const int cxBeside = GetSystemMetrics(SM_CXICON) + cxFrame + font.DialogUnitsX(32);
    int cxLine = font.DialogUnitsX(176);
    if (cxWork * 5 / 8 - cxBeside < cxLine)
        cxLine = cxWork * 5 / 8 - cxBeside;
    // Two pixels to spare for the rounding of dialog units; and on a screen too small for all
    // of that, still room for the longest escapes.
    cxLine -= 2;
    if (cxLine < font.DialogUnitsX(48))
        cxLine = font.DialogUnitsX(48);

    // Above and below the text: the caption, the frame, the margins and a row of buttons two
    // lines high (Wine: 24 pixels and the buttons; Windows: about as much in dialog units).
    const int cyFrame = 2 * (GetSystemMetrics(SM_CYFIXEDFRAME) + GetSystemMetrics(SM_CYEDGE));
    const int cyAround = GetSystemMetrics(SM_CYCAPTION) + cyFrame + 5 * cyLine;
    const int nLines = (cyWork - cyAround) / cyLine;

    TextRoom room;
    room.cxLine = cxLine;
    room.nLines = nLines > 1 ? (size_t)nLines : 1;
    return room;
}

// The pieces broken into lines no wider than cxLine: each line as wide as it can be, a blank
// of the caller's where a line breaks left out, and a blank of the key there shown as an
// escape.
std::vector<std::wstring> Lines(const std::vector<Piece>& pieces, int cxLine, BoxFont& font)
{
    std::vector<std::wstring> lines;
    std::wstring line;
    const Piece* pLast = nullptr;   // the last piece on the line, as it is (not escaped)
    size_t nLastStart = 0;
    auto append = [&](const std::wstring& text, const Piece* pPiece) {
        nLastStart = line.size();
        line += text;
        pLast = pPiece;
    };
    for (const Piece& piece : pieces) {
        if (!line.empty() && font.Width(line + piece.text) > cxLine) {
            const Piece* pCarried = nullptr;
            if (pLast != nullptr && (pLast->type == Piece::Gap || pLast->type == Piece::KeyBlank)) {
                if (pLast->type == Piece::KeyBlank)
                    pCarried = pLast;
                line.erase(nLastStart);
            }
            if (!line.empty())
                lines.push_back(line);
            line.clear();
            if (pCarried != nullptr) {
                append(pCarried->escaped, nullptr);
                if (font.Width(line + piece.text) > cxLine) {
                    lines.push_back(line);
                    line.clear();
                }
            }
        }
        if (line.empty() && piece.type == Piece::Gap)
            continue;
        if (line.empty() && piece.type == Piece::KeyBlank)
            append(piece.escaped, nullptr);
        else
            append(piece.text, &piece);
    }
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

std::wstring Joined(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += L'\n';
        text += lines[i];
    }
    return text;
}

// The note that stands for the characters left out of a key's middle.
std::wstring LeftOut(size_t nChars)
{
    return L"<\x2026 " + std::to_wstring(nChars) + L" characters \x2026>";
}

} // namespace

std::wstring PromptText(CWnd& owner, const std::wstring& before, LPCWSTR pszKey,
                        const std::wstring& after)
{
    std::vector<Piece> head;
    for (size_t i = 0; i < before.size();) {
        const size_t nBlank = before.find(L' ', i);
        if (nBlank == i) {
            head.push_back({ Piece::Gap, L" ", {} });
            ++i;
            continue;
        }
        const size_t nEnd = nBlank == std::wstring::npos ? before.size() : nBlank;
        head.push_back({ Piece::Word, before.substr(i, nEnd - i), {} });
        i = nEnd;
    }
    std::vector<Piece> key;
    for (const ShownChar& c : ShownKeyName(pszKey)) {
        // A blank alone, as the start of a line would hold it, shows as its escape.
        key.push_back({ c.bBlank ? Piece::KeyBlank : Piece::Key, c.text,
                        c.bBlank ? VisibleKeyName(c.text.c_str()) : std::wstring() });
    }

    BoxFont font(owner);
    const TextRoom room = RoomInBox(owner, font);
    // The lines with nKept characters of the key, half from its start and half from its end.
    auto layout = [&](size_t nKept) {
        std::vector<Piece> pieces = head;
        const size_t nFront = (nKept + 1) / 2;
        pieces.insert(pieces.end(), key.begin(), key.begin() + nFront);
        if (nKept < key.size())
            pieces.push_back({ Piece::Word, LeftOut(key.size() - nKept), {} });
        pieces.insert(pieces.end(), key.end() - (nKept - nFront), key.end());
        pieces.push_back({ Piece::Word, after, {} });
        return Lines(pieces, room.cxLine, font);
    };

    std::vector<std::wstring> lines = layout(key.size());
    if (lines.size() <= room.nLines)
        return Joined(lines);
    // The most of the key that fits: the fewer characters kept, the fewer lines.
    size_t nLo = 0, nHi = key.size();
    while (nHi - nLo > 1) {
        const size_t nMid = (nLo + nHi) / 2;
        if (layout(nMid).size() <= room.nLines)
            nLo = nMid;
        else
            nHi = nMid;
    }
    return Joined(layout(nLo));
}
