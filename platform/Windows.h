// The window system the suite's programs are written against, in one include:
// types, windows and messages, drawing, memory, the common dialogs, the
// window objects of the class library, and the platform's plumbing.
#pragma once

#include "platform/CommDlg.h"
#include "platform/OWL.h"
#include "platform/Platform.h"
#include "platform/WinBase.h"
#include "platform/WinDef.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
