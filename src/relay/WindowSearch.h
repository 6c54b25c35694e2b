// Finding the running instance's window by the end of its title.
#pragma once

#include "ui/TopLevelWindows.h"

#include <QString>
#include <QtGlobal>

// Titles are looked at up to this many characters, as far as they are read.
constexpr int kWindowTitleLimit = 260;

// The first window, topmost first, whose title (cut to kWindowTitleLimit
// characters) contains text, with its first occurrence ending exactly at
// the title's end; case counts. 0 when there is none or text is empty.
quintptr FindWindowByTitleEnd(const QString &text, TTopLevelWindowList &windows);
// The same over the desktop the application runs on.
quintptr FindWindowByTitleEnd(const QString &text);
