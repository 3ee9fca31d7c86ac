// CAccessible: a window's own accessible object, the one a screen reader reads for it. A window
// whose standard object (the system's, CreateStdAccessibleObject) would say the wrong thing
// answers WM_GETOBJECT for OBJID_CLIENT through one of these; the object says what the window's
// CAccessibleSource says (its name, role, value, the states the standard object does not see,
// its default action) and passes every other call, and everything the source leaves open, to
// the standard object.
//
//   class CMyLink : public CStatic, private CAccessibleSource { ...
//       CAccessible m_accessible{*this};
//   };
//   LRESULT CMyLink::OnGetObject(WPARAM wParam, LPARAM lParam)
//   {
//       LRESULT result = m_accessible.OnGetObject(m_hWnd, wParam, lParam);
//       return result != 0 ? result : Default();
//   }
//
// oleacc is taken at run time: the program imports nothing of it, the object is made at the
// first request only, and a system without oleacc keeps the standard objects (OnGetObject then
// answers 0). Once the window is gone (Disconnect, at the latest in the destructor) the object
// that clients may still hold lets go of the standard object and of the source, and fails
// every call with CO_E_OBJNOTCONNECTED, as the object of a window that is no more.
#ifndef QUILLMOOR_FRAMEWORK_ACCESSIBLE_H
#define QUILLMOOR_FRAMEWORK_ACCESSIBLE_H

#include <windows.h>

#include <string>

class CAccessibleProxy;

// What a window says of itself where the standard object says something else; each function
// returns false to leave the answer to the standard object. Called on the window's thread, only
// while the window exists.
class CAccessibleSource {
public:
    virtual bool GetAccessibleName(std::wstring& name);
    virtual bool GetAccessibleRole(LONG& role);
    virtual bool GetAccessibleValue(std::wstring& value);
    // States (STATE_SYSTEM_...) the window has on top of those the standard object reports.
    virtual LONG GetAccessibleExtraState();
    virtual bool GetAccessibleDefaultAction(std::wstring& action);
    // Carries the default action out, or has it carried out soon, and sets result: S_OK, or
    // why it cannot be done now. A reader waits for the call, so anything that runs a loop of
    // its own (a popup, a box) is to be posted. False: the standard object's.
    virtual bool DoAccessibleDefaultAction(HRESULT& result);

protected:
    ~CAccessibleSource() = default;
};

// String nID of the executable's string table as it is stored (UTF-16), for a reader that takes
// wide text; false when there is none or it is empty.
bool LoadAccessibleText(UINT nID, std::wstring& text);

class CAccessible {
public:
    explicit CAccessible(CAccessibleSource& source) : m_source(source) {}
    ~CAccessible() { Disconnect(); }
    CAccessible(const CAccessible&) = delete;
    CAccessible& operator=(const CAccessible&) = delete;

    // The answer to WM_GETOBJECT for hWnd: the object for OBJID_CLIENT, made at the first
    // request; 0 for any other object id or when there is no oleacc (the window's own
    // procedure answers then).
    LRESULT OnGetObject(HWND hWnd, WPARAM wParam, LPARAM lParam);
    // The window is going: the object stops asking the source. A later request makes a new one.
    void Disconnect();

    // True while an object has been made and not disconnected.
    bool HasObject() const { return m_pProxy != nullptr; }

private:
    CAccessibleSource& m_source;
    CAccessibleProxy* m_pProxy = nullptr;  // our one reference
};

#endif
