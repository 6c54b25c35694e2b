// Writing a file into a folder that other users share (the temporary folder).
#pragma once

#include <QByteArray>
#include <QString>

// Replaces fileName with a new file of exactly these bytes, readable and
// writable by this user only. The bytes go into a new file of ours beside it
// (created exclusively, never through a link), which is then renamed over
// fileName: a symbolic link planted at fileName is replaced, not followed,
// and a file of another user is never written into (in a sticky folder such
// as /tmp the rename is refused). False when the file could not be written;
// then nothing of ours is left behind.
bool ReplaceFileInSharedFolder(const QString &fileName, const QByteArray &bytes);
