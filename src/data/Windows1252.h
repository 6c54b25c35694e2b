#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252 stands for the system ANSI code page. Every byte decodes; the
// five bytes the code page leaves undefined map to the same code points, as
// the Windows converter does.
QString DecodeWindows1252(const char *data, qsizetype size);
inline QString DecodeWindows1252(const QByteArray &bytes) { return DecodeWindows1252(bytes.constData(), bytes.size()); }

// Characters without a byte in the code page become '?'.
QByteArray EncodeWindows1252(const QString &text);

// The byte for one UTF-16 unit, or -1 when the code page has none.
int Windows1252ByteOf(char16_t unit);
