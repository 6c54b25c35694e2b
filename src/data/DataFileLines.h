#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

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

// The same file as one text with its lines as views into it, for a reader
// that looks at each line once and keeps little of it: a long list then
// costs no string per line. The views stay valid while Text is not changed,
// also when the struct is moved or copied.
struct DataFileText {
    bool Exists = false;
    QString Error;
    QString Text;
    QList<QStringView> Lines;

    bool Read() const { return Exists && Error.isEmpty(); }
};

DataFileText ReadDataFileText(const QString &fileName);
