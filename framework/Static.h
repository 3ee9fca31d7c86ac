// CStatic: a static control of a dialog.
#ifndef QUILLMOOR_FRAMEWORK_STATIC_H
#define QUILLMOOR_FRAMEWORK_STATIC_H

#include "framework/Wnd.h"

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
};

#endif
