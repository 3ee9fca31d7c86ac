// Everything of the framework in one include.
#ifndef QUILLMOOR_FRAMEWORK_FRAMEWORK_H
#define QUILLMOOR_FRAMEWORK_FRAMEWORK_H

#include "framework/Object.h"
#include "framework/CmdTarget.h"
#include "framework/String.h"
#include "framework/Types.h"
#include "framework/WinApp.h"
#include "framework/Wnd.h"
#include "framework/Dialog.h"
#include "framework/Button.h"
#include "framework/ListBox.h"
#include "framework/Static.h"
#include "framework/Menu.h"
#include "framework/Gdi.h"
#include "framework/Accessible.h"
#include "framework/AccessibleNames.h"

#endif
