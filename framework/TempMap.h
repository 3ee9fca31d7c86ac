// CTempMap: the wrappers FromHandle makes for handles that belong to someone else (a window we
// do not own, the system menu, a control's font). One wrapper a handle, alive until the
// outermost message is done (DeleteTempObjects); then each lets go of its handle without
// closing it, and is deleted.
//
//   static CTempMap<CMenu, HMENU, &CMenu::m_hMenu> s_menus;
//   CMenu* pMenu = s_menus.FromHandle(hMenu);
#ifndef QUILLMOOR_FRAMEWORK_TEMPMAP_H
#define QUILLMOOR_FRAMEWORK_TEMPMAP_H

#include <windows.h>

#include <map>
#include <memory>

template <class T, class Handle, Handle T::*pHandle>
class CTempMap {
public:
    // The wrapper of h, made at the first request; nullptr for a null handle.
    T* FromHandle(Handle h)
    {
        if (h == NULL)
            return nullptr;
        std::unique_ptr<T>& slot = m_map[h];
        if (!slot) {
            slot.reset(new T);
            slot.get()->*pHandle = h;
        }
        return slot.get();
    }

    // Borrowed handles are never closed here: each wrapper forgets its handle first.
    void DeleteAll()
    {
        for (auto& kv : m_map)
            kv.second.get()->*pHandle = NULL;
        m_map.clear();
    }

private:
    std::map<Handle, std::unique_ptr<T>> m_map;
};

#endif
