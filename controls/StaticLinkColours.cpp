// The link's colours: blue until opened, purple after, and the system's link colour in
// high-contrast mode, which it follows while it is shown.
#include "controls/StaticLink.h"

HBRUSH CStaticLink::CtlColor(CDC* pDC, UINT)
{
    if (!IsTextLink())
        return NULL;

    // Made here when it could not be made at attachment; the control draws with it from the
    // paint in progress on (no redraw: we are inside one).
    CreateUnderlineFont();
    GiveUnderlineFont(FALSE);

    if (m_fontUnderline.GetSafeHandle() != NULL)
        pDC->SelectObject(&m_fontUnderline);
    pDC->SetTextColor(DrawnColour());
    pDC->SetBkMode(TRANSPARENT);
    return (HBRUSH)::GetStockObject(NULL_BRUSH);
}

BOOL CStaticLink::SystemHighContrastOn()
{
    HIGHCONTRASTA hc = {};
    hc.cbSize = sizeof(hc);
    return ::SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof(hc), &hc, 0) &&
           (hc.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

// The system's link colour is read at each paint: a change of the colour scheme comes with
// WM_SYSCOLORCHANGE, which repaints.
COLORREF CStaticLink::DrawnColour() const
{
    return m_bHighContrast ? ::GetSysColor(COLOR_HOTLIGHT) : m_clrText;
}

void CStaticLink::FollowContrastMode()
{
    m_bHighContrast = s_pfnHighContrastOn();
    // The text is drawn over whatever lies under it (the control paints no background): the
    // parent repaints that first, or the smoothed edges of the letters keep the old colour.
    Redraw();
}

// Switching high contrast on or off changes the colour scheme (WM_SYSCOLORCHANGE) and the
// setting itself (WM_SETTINGCHANGE with SPI_SETHIGHCONTRAST); either may come first, and the
// scheme alone may change the link colour.
void CStaticLink::OnSysColorChange()
{
    FollowContrastMode();
    Default();
}

void CStaticLink::OnSettingChange(UINT)
{
    FollowContrastMode();
    Default();
}
