// CStaticLink: turns a static text control of a dialog into a hyperlink. Attach it with
// SubclassDlgItem; it then draws its text underlined, blue until opened and purple after,
// shows a hand cursor, and on a left click opens m_target (the owner's text, else the string
// with the control's id, else the control's own text).
//
//   CStaticLink m_link;                       // member of the dialog: CStaticLink(nullptr, FALSE)
//   m_link.m_target = "mailto:someone@example.org";
//   m_link.SubclassDlgItem(IDC_LINK, this);   // in OnInitDialog
//
// Only left-aligned, centred and right-aligned text statics take the link look; others (icons,
// SS_NOPREFIX...) are drawn as they are, and a click on them still opens the link. In
// high-contrast mode the link is drawn in the system's link colour (COLOR_HOTLIGHT), visited or
// not: the two fixed colours are unreadable on the dark backgrounds of such schemes. The mode is
// read at attachment and again at every WM_SYSCOLORCHANGE and WM_SETTINGCHANGE, which the
// parent dialog hands to its children (CDialog does). A text link
// gets its underlined font (WM_SETFONT) when it is attached: Wine's static selects the font it
// was given after the colour request, so a font chosen only there would not show.
//
// The keyboard reaches it as a button: attaching makes it a tab stop (whatever the template
// says), it draws a focus rectangle around its text while it has the focus, and Enter and
// Space open it as a click does (Enter is the link's, not the default button's). A screen
// reader reads it as a link named by its text, whose value is what it opens, "linked" and,
// once opened, "traversed", with "Jump" as its default action, which opens it. Once its
// window is gone the object a reader may still hold answers nothing (CAccessible).
//
// One file a concern: StaticLink.cpp (attachment, font, click, cursor), StaticLinkColours.cpp,
// StaticLinkKeyboard.cpp, StaticLinkReader.cpp; the hand cursor is LinkCursor's.
#ifndef QUILLMOOR_CONTROLS_STATICLINK_H
#define QUILLMOOR_CONTROLS_STATICLINK_H

#include "controls/LinkTarget.h"
#include "framework/Accessible.h"
#include "framework/Framework.h"

class CStaticLink : public CStatic, private CAccessibleSource {
    DECLARE_DYNAMIC(CStaticLink)
public:
    // lpszText may be null (no link text yet). With bDeleteOnDestroy the object deletes itself
    // once its window is gone, so it must then have been made with new.
    explicit CStaticLink(LPCSTR lpszText = nullptr, BOOL bDeleteOnDestroy = FALSE);
    ~CStaticLink() override;

    CLinkTarget m_target;
    COLORREF m_clrText;
    CFont m_fontUnderline;
    BOOL m_bAutoDelete;

    static COLORREF s_clrLinkNormal;
    static COLORREF s_clrLinkVisited;
    // The hand cursor, shared by every link of the process and never destroyed; it is looked
    // for once, at the first cursor request.
    static HCURSOR s_hLinkCursor;
    static BOOL s_bLinkCursorTried;
    // Asks whether high-contrast mode is on: the system's flag (SPI_GETHIGHCONTRAST), unless
    // something else is put here (tests do, as Wine will not switch the mode on).
    static BOOL (*s_pfnHighContrastOn)();
    static BOOL SystemHighContrastOn();

protected:
    void PostNcDestroy() override;
    // Gives a text link its underlined font as soon as it is attached.
    void PreSubclassWindow() override;

    LRESULT OnNcHitTest(CPoint point);
    HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    void OnLButtonDown(UINT nFlags, CPoint point);
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    UINT OnGetDlgCode(LPMSG lpMsg);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnSetFocus(HWND hOldWnd);
    void OnKillFocus(HWND hNewWnd);
    void OnPaint();
    LRESULT OnGetObject(WPARAM wParam, LPARAM lParam);
    // The default action a reader asked for, posted: opens the link.
    LRESULT OnOpenForReader(WPARAM wParam, LPARAM lParam);
    void OnSysColorChange();
    void OnSettingChange(UINT uFlags);

    DECLARE_MESSAGE_MAP()

private:
    // Posted to the link itself by its default action.
    static const UINT WM_OPEN_FOR_READER = WM_APP + 0x51;

    // Plain left, centred or right text: the statics that take the link look.
    bool IsTextLink() const;
    // Makes m_fontUnderline from the control's font, if it has none yet.
    void CreateUnderlineFont();
    // Hands m_fontUnderline to the control (WM_SETFONT), once, if there is one.
    void GiveUnderlineFont(BOOL bRedraw);

    // What a click, Enter, Space and the default action do: opens the link and shows it visited.
    void OpenLink();
    // The text a click opens: m_target, or when that is empty the string with the control's
    // id, or else the control's text (the click keeps it in m_target).
    CString TargetText() const;
    // Repaints the control with what lies beneath it: it draws no background of its own, and
    // its focus rectangle is drawn inverted.
    void Redraw();
    void DrawFocus();

    // The accessible object's name, role, value, states and default action (the address, a
    // link, the mailto: text, linked and traversed, "Jump").
    bool GetAccessibleName(std::wstring& name) override;
    bool GetAccessibleRole(LONG& role) override;
    bool GetAccessibleValue(std::wstring& value) override;
    LONG GetAccessibleExtraState() override;
    bool GetAccessibleDefaultAction(std::wstring& action) override;
    bool DoAccessibleDefaultAction(HRESULT& result) override;

    CAccessible m_accessible{*this};

    // The colour the text is drawn in now: m_clrText, or the system's link colour in
    // high-contrast mode.
    COLORREF DrawnColour() const;
    // Reads the mode again and repaints the control in the colour it gives.
    void FollowContrastMode();

    // High-contrast mode was on when last asked.
    BOOL m_bHighContrast = FALSE;
    // The link has been opened (whatever the shell answered), as its colour shows.
    bool m_bVisited = false;
    // The font the control had before it got the underlined one, given back before that goes.
    HFONT m_hOriginalFont = NULL;
    bool m_bFontGiven = false;
};

#endif
