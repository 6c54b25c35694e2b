// TextFile.h: reading and writing the data files as Windows-1252, UTF-8 (with or without mark), UTF-16 or RTF.

#pragma once

#include "settings/DatenC.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>

// How a data file is encoded. The numbers are the ones callers pass.
enum TFileTextType : int {
    fttNone = 0,    // undetermined: file missing or unreadable
    fttAnsi = 1,    // Windows-1252 (also: empty file)
    fttUnicode = 2, // UTF-16
    fttRtf = 3,     // RTF document
    fttUtf8 = 4,    // UTF-8 without byte-order mark
    fttUtf8Bom = 5, // UTF-8 with byte-order mark
};

// Every reading and writing failure of this module. The message is German
// where a user may see it.
class TextFileError : public std::runtime_error {
public:
    explicit TextFileError(const QString &message);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

const char *FileTextTypeName(TFileTextType type);

// The largest data file the readers take. The lists are written by hand: the
// shipped ones have a few KB each, and a catalogue of every key of every
// keyboard with a long description for each would still stay well below
// 1 MB. A larger file is a wrong file (a log, a dump, a copy gone astray);
// it is refused before it is read, so that it can neither hold the program
// for seconds nor fill its memory.
constexpr qint64 kMaxDataFileSize = qint64(4) << 20;

// Detection from the file's first 64 KiB (and a streamed UTF-8 check of the
// rest). Never throws; every failure is fttNone.
TFileTextType FileTextType(const QString &fileName);

// Detection of bytes already in memory, by the same rules.
TFileTextType FileTextTypeOfBytes(const QByteArray &bytes);

// Reads the whole file once and decodes it. Throws TextFileError, also for a
// file larger than kMaxDataFileSize.
QString LoadTextFile(const QString &fileName);
QString LoadTextFile(const QString &fileName, TFileTextType &detectedType);

// Decodes bytes in memory by the rules of LoadTextFile; fttNone is an error.
QString DecodeText(const QByteArray &bytes, TFileTextType type);

// Only the complete lines of about the first maxBytes (at least 64 KiB) of a
// file, decoded as LoadTextFile would decode them: the encoding is decided on
// the whole file, whose rest is only validated, never decoded. The whole
// text when the file is no longer. Throws TextFileError like LoadTextFile.
QString LoadTextFileStart(const QString &fileName, qsizetype maxBytes);

// Fallback reader for files with a UTF-8 mark. Throws TextFileError.
QString LoadUtf8OrAnsi(const QString &fileName);
QString DecodeUtf8OrAnsi(const QByteArray &bytes);

// Writes the text in the given type; font is used for fttRtf only.
// Throws TextFileError when the file cannot be written.
void SaveTextFile(const QString &fileName, const QString &text, TFileTextType type, const TDisplayFont *font = nullptr);
