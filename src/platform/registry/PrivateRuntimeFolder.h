#pragma once

#include <QString>

// The user's runtime folder for locks and short-lived keys: $XDG_RUNTIME_DIR,
// or, when that is unset or unfit, Qt's stand-in <temp>/runtime-<user>,
// which is made 0700 when missing. A folder is taken only when its path is
// absolute, it belongs to this user and others have no access to it, as the
// XDG rules ask: in a folder others can write to, they could put their own
// file where ours is expected. Empty when no such folder can be had; then there is nothing to
// fall back on, and the caller goes without.
QString PrivateRuntimeFolder();

// Whether folder is one that PrivateRuntimeFolder() would take.
bool IsPrivateFolder(const QString &folder);
