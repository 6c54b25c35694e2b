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
    return 0;
}
