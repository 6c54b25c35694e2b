#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252 stands for the system ANSI code page. Every byte decodes; the
// five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// map to the same code points, as the Windows converter does.
char16_t Windows1252Unit(unsigned char byte);
QString DecodeWindows1252(const char *data, qsizetype size);
inline QString DecodeWindows1252(const QByteArray &bytes)
{
    return DecodeWindows1252(bytes.constData(), bytes.size());
}

// Characters without a byte in the code page become '?'.
QByteArray EncodeWindows1252(const QString &text);

// The byte for one UTF-16 unit, or -1 when the code page has none. Control
// characters and the five undefined bytes round-trip.
int Windows1252ByteOf(char16_t unit);

// The same for printable characters only: control characters (C0, DEL and
// the whole C1 range, the five undefined bytes included) have no byte here.
// For a fallback byte that a reader without Unicode shows as a character.
int Windows1252PrintableByteOf(char16_t unit);
