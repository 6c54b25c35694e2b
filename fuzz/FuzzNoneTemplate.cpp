// The _NONE_ template comes from a data file anyone can write. Any text must
// fill or be refused without a fault, and whatever is filled must read as
// printf would write it, wherever printf understands the template too.

#include "data/NoneTemplate.h"

#include <QByteArray>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kValues[] = {0, 1, -1, 13, 28, 255, 200, 300, 70000, INT_MAX, INT_MIN, 0x1FF};

int ValueOf(std::uint8_t selector)
{
    return kValues[selector % (sizeof kValues / sizeof kValues[0])];
}

// Delphi's argument index and the wider length modifiers have no printf
// counterpart for int arguments; such templates are only run, not compared.
bool PrintfUnderstands(const QByteArray &templ)
{
    for (char c : templ)
        if (c == 0 || c == ':' || c == 'l' || c == 'j' || c == 'z' || c == 't' || static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    const int values[3] = {ValueOf(data[0]), ValueOf(data[1]), ValueOf(data[2])};
    const QByteArray templ(reinterpret_cast<const char *>(data + 3), static_cast<qsizetype>(size - 3));
    const std::optional<QString> filled = FillNoneTemplate(QString::fromLatin1(templ), values[0], values[1], values[2]);
    if (!filled || !PrintfUnderstands(templ))
        return 0;

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
    const int length = std::snprintf(nullptr, 0, templ.constData(), values[0], values[1], values[2]);
    if (length < 0)
        __builtin_trap();
    std::vector<char> expected(static_cast<std::size_t>(length) + 1);
    std::snprintf(expected.data(), expected.size(), templ.constData(), values[0], values[1], values[2]);
#pragma clang diagnostic pop
    if (*filled != QString::fromLatin1(expected.data(), length))
        __builtin_trap();
    return 0;
}
