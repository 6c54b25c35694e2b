#pragma once

#include <QString>
#include <QStringList>

// A data file read whole with the text-file reader, in any of its encodings,
// and split into lines by the shared rules; or why it could not be.
struct DataFileLines {
    // Something exists under the name (it may still be a folder or unreadable).
    bool Exists = false;
    // The reader's German message when the file exists but could not be read.
    QString Error;
    QStringList Lines;

    bool Read() const { return Exists && Error.isEmpty(); }
};

DataFileLines ReadDataFileLines(const QString &fileName);
