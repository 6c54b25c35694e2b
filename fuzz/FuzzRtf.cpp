#include "data/RtfRef.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

// Any bytes must read without a fault; whatever text comes out must survive
// being written by our writer and read back, character for character.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray document =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    TRtfRef reader;
    reader.LoadRtf(document);
    const QString text = reader.Text();

    TRtfRef writer;
    if (size > 0 && (data[0] & 1)) {
        // Vary the font by the input so that charsets with other code pages
        // (Cyrillic, Japanese double-byte, symbol) are written too.
        static const std::int32_t charsets[] = {0, 1, 2, 128, 161, 204, 238};
        TDisplayFont font;
        font.Charset = charsets[(data[0] >> 1) % (sizeof charsets / sizeof charsets[0])];
        font.Color = (data[0] & 0x80) ? clWindowText : static_cast<TColor>(0x00102030);
        font.Bold = data[0] & 0x10;
        writer.SetFont(font);
    }
    writer.SetLines(text.split(QStringLiteral("\r\n")));
    const QByteArray written = writer.SaveRtf();

    TRtfRef again;
    again.LoadRtf(written);
    if (again.Text() != text)
        __builtin_trap();
    return 0;
}
