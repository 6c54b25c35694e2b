#pragma once

#include <QString>

// The list name a key description file or shortcut list gives itself in its
// first line that, trimmed, begins with "; Name=" (exactly so): the trimmed
// rest of that line. Default when the file is missing, unreadable or too
// large, has no such line among the lines of its first 64 KiB, or the first
// one names nothing.
QString ListenNameLesen(const QString &FileName, const QString &Default);
