#include "framework/Accessible.h"
#include "framework/WinApp.h"

#include <oleacc.h>

namespace {

// Our own copies: mingw-w64's liboleacc.a hands out an IID_IAccessible that no object accepts,
// and the product links no GUID library.
const IID kIID_IUnknown = { 0x00000000, 0x0000, 0x0000, { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 } };
const IID kIID_IDispatch = { 0x00020400, 0x0000, 0x0000, { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 } };
const IID kIID_IEnumVARIANT = { 0x00020404, 0x0000, 0x0000, { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 } };
const IID kIID_IOleWindow = { 0x00000114, 0x0000, 0x0000, { 0xC0, 0, 0, 0, 0, 0, 0, 0x46 } };
const IID kIID_IAccessible = { 0x618736E0, 0x3C3D, 0x11CF,
                               { 0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 } };
const IID kIID_NULL = {};

bool SameIid(REFIID a, const IID& b)
{
    return memcmp(&a, &b, sizeof(IID)) == 0;
}

// oleacc and the BSTR allocator of oleaut32 (which oleacc loads), found once. The modules stay
// loaded for the life of the process: clients may hold our objects until then.
struct Oleacc {
    typedef HRESULT(WINAPI* CreateStdFn)(HWND, LONG, REFIID, void**);
    typedef LRESULT(WINAPI* LresultFn)(REFIID, WPARAM, LPUNKNOWN);
    typedef BSTR(WINAPI* AllocFn)(const OLECHAR*);

    CreateStdFn pfnCreateStdAccessibleObject = nullptr;
    LresultFn pfnLresultFromObject = nullptr;
    AllocFn pfnSysAllocString = nullptr;

    bool Usable() const
    {
        return pfnCreateStdAccessibleObject != nullptr && pfnLresultFromObject != nullptr &&
               pfnSysAllocString != nullptr;
    }

    static const Oleacc& Get()
    {
        static Oleacc s_oleacc;
        static bool s_bTried = false;
        if (!s_bTried) {
            s_bTried = true;
            HMODULE hOleacc = ::LoadLibraryA("oleacc.dll");
            HMODULE hOleaut = hOleacc != NULL ? ::LoadLibraryA("oleaut32.dll") : NULL;
            if (hOleaut != NULL) {
                s_oleacc.pfnCreateStdAccessibleObject = reinterpret_cast<CreateStdFn>(
                    reinterpret_cast<void*>(::GetProcAddress(hOleacc, "CreateStdAccessibleObject")));
                s_oleacc.pfnLresultFromObject = reinterpret_cast<LresultFn>(
                    reinterpret_cast<void*>(::GetProcAddress(hOleacc, "LresultFromObject")));
                s_oleacc.pfnSysAllocString = reinterpret_cast<AllocFn>(
                    reinterpret_cast<void*>(::GetProcAddress(hOleaut, "SysAllocString")));
            }
        }
        return s_oleacc;
    }
};

bool IsSelf(const VARIANT& varChild)
{
    return varChild.vt == VT_I4 && varChild.lVal == CHILDID_SELF;
}

} // namespace

bool LoadAccessibleText(UINT nID, std::wstring& text)
{
    // With no buffer LoadStringW hands out the stored text itself, which is not terminated.
    const wchar_t* stored = nullptr;
    const int n = ::LoadStringW(CWinApp::GetResourceHandle(), nID, reinterpret_cast<LPWSTR>(&stored), 0);
    if (n <= 0 || stored == nullptr)
        return false;
    text.assign(stored, (size_t)n);
    return true;
}

bool CAccessibleSource::GetAccessibleName(std::wstring&)
{
    return false;
}

bool CAccessibleSource::GetAccessibleRole(LONG&)
{
    return false;
}

bool CAccessibleSource::GetAccessibleValue(std::wstring&)
{
    return false;
}

LONG CAccessibleSource::GetAccessibleExtraState()
{
    return 0;
}

bool CAccessibleSource::GetAccessibleDefaultAction(std::wstring&)
{
    return false;
}

bool CAccessibleSource::DoAccessibleDefaultAction(HRESULT&)
{
    return false;
}

namespace {

// What a failed call leaves in its results: nothing a caller (or the marshaller that copies
// them back to another process) could take for an answer.
void ClearResult(BSTR* p)
{
    if (p != nullptr)
        *p = nullptr;
}
void ClearResult(VARIANT* p)
{
    if (p != nullptr)
        p->vt = VT_EMPTY;
}
void ClearResult(LONG* p)
{
    if (p != nullptr)
        *p = 0;
}
void ClearResult(UINT* p)
{
    if (p != nullptr)
        *p = 0;
}
void ClearResult(IDispatch** p)
{
    if (p != nullptr)
        *p = nullptr;
}
void ClearResult(ITypeInfo** p)
{
    if (p != nullptr)
        *p = nullptr;
}
// Arguments that are no results.
template <class T>
void ClearResult(T)
{
}

} // namespace

// The object itself: IAccessible written out, each method either answered from the source (for
// the control itself, CHILDID_SELF) or handed to the standard object. Items of a list are the
// standard object's. Once disconnected it holds neither and answers nothing.
class CAccessibleProxy final : public IAccessible {
public:
    CAccessibleProxy(IAccessible* pStandard, CAccessibleSource* pSource)
        : m_pStandard(pStandard), m_pSource(pSource) {}

    // The window is gone: what it said and what the system said of it go with it at once, not
    // when the last reader lets go of us.
    void Disconnect()
    {
        m_pSource = nullptr;
        IAccessible* pStandard = m_pStandard;
        m_pStandard = nullptr;
        if (pStandard != nullptr)
            pStandard->Release();
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (SameIid(riid, kIID_IUnknown) || SameIid(riid, kIID_IDispatch) ||
            SameIid(riid, kIID_IAccessible)) {
            *ppv = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        // The window behind the object and the items of a list come from the standard object,
        // whose own interfaces these are.
        if (SameIid(riid, kIID_IOleWindow) || SameIid(riid, kIID_IEnumVARIANT))
            return m_pStandard != nullptr ? m_pStandard->QueryInterface(riid, ppv)
                                          : CO_E_OBJNOTCONNECTED;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)::InterlockedIncrement(&m_cRef); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG cRef = ::InterlockedDecrement(&m_cRef);
        if (cRef == 0)
            delete this;
        return (ULONG)cRef;
    }

    // IDispatch: late-bound calls reach our own methods, through the standard object's type
    // description of IAccessible (where it has one).
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override
    {
        return Forward(&IDispatch::GetTypeInfoCount, pctinfo);
    }
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override
    {
        return Forward(&IDispatch::GetTypeInfo, iTInfo, lcid, ppTInfo);
    }
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                               DISPID* rgDispId) override
    {
        return Forward(&IDispatch::GetIDsOfNames, riid, rgszNames, cNames, lcid, rgDispId);
    }
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                        UINT* puArgErr) override
    {
        if (!SameIid(riid, kIID_NULL))
            return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo* pTypeInfo = nullptr;
        HRESULT hr = GetTypeInfo(0, lcid, &pTypeInfo);
        if (FAILED(hr))
            return hr;
        if (pTypeInfo == nullptr)
            return E_NOTIMPL;
        hr = pTypeInfo->Invoke(static_cast<IAccessible*>(this), dispIdMember, wFlags, pDispParams,
                               pVarResult, pExcepInfo, puArgErr);
        pTypeInfo->Release();
        return hr;
    }

    // IAccessible: what the source says
    STDMETHODIMP get_accName(VARIANT varChild, BSTR* pszName) override
    {
        return TextOf(&CAccessibleSource::GetAccessibleName, &IAccessible::get_accName, varChild,
                      pszName);
    }
    STDMETHODIMP get_accValue(VARIANT varChild, BSTR* pszValue) override
    {
        return TextOf(&CAccessibleSource::GetAccessibleValue, &IAccessible::get_accValue,
                      varChild, pszValue);
    }
    STDMETHODIMP get_accRole(VARIANT varChild, VARIANT* pvarRole) override
    {
        LONG role = 0;
        if (pvarRole != nullptr && IsSelf(varChild) && m_pSource != nullptr &&
            m_pSource->GetAccessibleRole(role)) {
            pvarRole->vt = VT_I4;
            pvarRole->lVal = role;
            return S_OK;
        }
        return Forward(&IAccessible::get_accRole, varChild, pvarRole);
    }
    STDMETHODIMP get_accState(VARIANT varChild, VARIANT* pvarState) override
    {
        const HRESULT hr = Forward(&IAccessible::get_accState, varChild, pvarState);
        if (hr == S_OK && IsSelf(varChild) && m_pSource != nullptr && pvarState->vt == VT_I4)
            pvarState->lVal |= m_pSource->GetAccessibleExtraState();
        return hr;
    }
    STDMETHODIMP get_accDefaultAction(VARIANT varChild, BSTR* pszDefaultAction) override
    {
        return TextOf(&CAccessibleSource::GetAccessibleDefaultAction,
                      &IAccessible::get_accDefaultAction, varChild, pszDefaultAction);
    }
    STDMETHODIMP accDoDefaultAction(VARIANT varChild) override
    {
        HRESULT hr = S_OK;
        if (IsSelf(varChild) && m_pSource != nullptr && m_pSource->DoAccessibleDefaultAction(hr))
            return hr;
        return Forward(&IAccessible::accDoDefaultAction, varChild);
    }

    // IAccessible: the standard object's
    STDMETHODIMP get_accParent(IDispatch** ppdispParent) override
    {
        return Forward(&IAccessible::get_accParent, ppdispParent);
    }
    STDMETHODIMP get_accChildCount(LONG* pcountChildren) override
    {
        return Forward(&IAccessible::get_accChildCount, pcountChildren);
    }
    STDMETHODIMP get_accChild(VARIANT varChild, IDispatch** ppdispChild) override
    {
        return Forward(&IAccessible::get_accChild, varChild, ppdispChild);
    }
    STDMETHODIMP get_accDescription(VARIANT varChild, BSTR* pszDescription) override
    {
        return Forward(&IAccessible::get_accDescription, varChild, pszDescription);
    }
    STDMETHODIMP get_accHelp(VARIANT varChild, BSTR* pszHelp) override
    {
        return Forward(&IAccessible::get_accHelp, varChild, pszHelp);
    }
    STDMETHODIMP get_accHelpTopic(BSTR* pszHelpFile, VARIANT varChild, LONG* pidTopic) override
    {
        return Forward(&IAccessible::get_accHelpTopic, pszHelpFile, varChild, pidTopic);
    }
    STDMETHODIMP get_accKeyboardShortcut(VARIANT varChild, BSTR* pszKeyboardShortcut) override
    {
        return Forward(&IAccessible::get_accKeyboardShortcut, varChild, pszKeyboardShortcut);
    }
    STDMETHODIMP get_accFocus(VARIANT* pvarChild) override
    {
        return Forward(&IAccessible::get_accFocus, pvarChild);
    }
    STDMETHODIMP get_accSelection(VARIANT* pvarChildren) override
    {
        return Forward(&IAccessible::get_accSelection, pvarChildren);
    }
    STDMETHODIMP accSelect(LONG flagsSelect, VARIANT varChild) override
    {
        return Forward(&IAccessible::accSelect, flagsSelect, varChild);
    }
    STDMETHODIMP accLocation(LONG* pxLeft, LONG* pyTop, LONG* pcxWidth, LONG* pcyHeight,
                             VARIANT varChild) override
    {
        return Forward(&IAccessible::accLocation, pxLeft, pyTop, pcxWidth, pcyHeight, varChild);
    }
    STDMETHODIMP accNavigate(LONG navDir, VARIANT varStart, VARIANT* pvarEndUpAt) override
    {
        return Forward(&IAccessible::accNavigate, navDir, varStart, pvarEndUpAt);
    }
    STDMETHODIMP accHitTest(LONG xLeft, LONG yTop, VARIANT* pvarChild) override
    {
        return Forward(&IAccessible::accHitTest, xLeft, yTop, pvarChild);
    }
    STDMETHODIMP put_accName(VARIANT varChild, BSTR szName) override
    {
        return Forward(&IAccessible::put_accName, varChild, szName);
    }
    STDMETHODIMP put_accValue(VARIANT varChild, BSTR szValue) override
    {
        return Forward(&IAccessible::put_accValue, varChild, szValue);
    }

private:
    // Deleted through Release only.
    ~CAccessibleProxy() { Disconnect(); }

    // The standard object's answer; once disconnected, none. A reader that still holds us
    // learns that the window is gone, and nothing it reads could be taken for the window's.
    template <class Method, class... Args>
    HRESULT Forward(Method pfn, Args... args)
    {
        if (m_pStandard == nullptr) {
            (ClearResult(args), ...);
            return CO_E_OBJNOTCONNECTED;
        }
        return (m_pStandard->*pfn)(args...);
    }

    // A text of the control itself from the source, else the standard object's.
    HRESULT TextOf(bool (CAccessibleSource::*pfnSource)(std::wstring&),
                   HRESULT (STDMETHODCALLTYPE IAccessible::*pfnStandard)(VARIANT, BSTR*),
                   VARIANT varChild, BSTR* pbstr)
    {
        std::wstring text;
        if (pbstr != nullptr && IsSelf(varChild) && m_pSource != nullptr &&
            (m_pSource->*pfnSource)(text)) {
            *pbstr = Oleacc::Get().pfnSysAllocString(text.c_str());
            return *pbstr != nullptr ? S_OK : E_OUTOFMEMORY;
        }
        return Forward(pfnStandard, varChild, pbstr);
    }

    LONG m_cRef = 1;
    IAccessible* m_pStandard;      // one reference, ours; null once disconnected
    CAccessibleSource* m_pSource;  // null once the window is gone
};

LRESULT CAccessible::OnGetObject(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    // The id is 32 bits wide; on 64-bit systems lParam may or may not carry its sign.
    if ((LONG)(DWORD)lParam != OBJID_CLIENT)
        return 0;
    const Oleacc& oleacc = Oleacc::Get();
    if (!oleacc.Usable())
        return 0;
    if (m_pProxy == nullptr) {
        IAccessible* pStandard = nullptr;
        if (FAILED(oleacc.pfnCreateStdAccessibleObject(hWnd, OBJID_CLIENT, kIID_IAccessible,
                                                       reinterpret_cast<void**>(&pStandard))) ||
            pStandard == nullptr)
            return 0;
        m_pProxy = new CAccessibleProxy(pStandard, &m_source);
    }
    // Negative: the system could not hand the object over; the window's own answer then.
    const LRESULT result = oleacc.pfnLresultFromObject(kIID_IAccessible, wParam,
                                                       static_cast<IAccessible*>(m_pProxy));
    return result > 0 ? result : 0;
}

void CAccessible::Disconnect()
{
    if (m_pProxy == nullptr)
        return;
    m_pProxy->Disconnect();
    m_pProxy->Release();
    m_pProxy = nullptr;
}
