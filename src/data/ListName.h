#pragma once

#include <QString>

// The list name a key description file or shortcut list gives itself in its
// first line that, trimmed, begins with "; Name=" (exactly so): the trimmed
// rest of that line. Default when the file is missing or unreadable, has no
// such line, or the first one names nothing.
QString ListenNameLesen(const QString &FileName, const QString &Default);
