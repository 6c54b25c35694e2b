// Type detection and decoding from raw bytes: never crashes, never reads past
// the buffer, and the line split of any decoded text holds no break characters.

#include "data/TextFile.h"
#include "data/TextUtils.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const TFileTextType type = FileTextTypeOfBytes(bytes);
    if (type == fttNone)
        __builtin_trap(); // bytes in memory are always readable
    QString text;
    try {
        text = DecodeText(bytes, type);
    } catch (const TextFileError &) {
        __builtin_trap(); // a detected type always decodes (UTF-8 with mark falls back)
    }
    for (const QString &line : SplitLines(text))
        if (line.contains(u'\r') || line.contains(u'\n') || line.contains(QChar(0)))
            __builtin_trap();
    DecodeUtf8OrAnsi(bytes);
    // A caller may name any type for any bytes, a marked type for bytes
    // without the mark included; the fuzzer's own buffer has exactly their
    // size, so any read past them is caught.
    const QByteArray exact =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (TFileTextType named : {fttAnsi, fttUnicode, fttRtf, fttUtf8Bom}) {
        try {
            DecodeText(exact, named);
        } catch (const TextFileError &) {
            __builtin_trap(); // only fttUtf8 and fttNone may refuse
        }
    }
    return 0;
}
