// The validator's wide steps against a plain byte-at-a-time check: the same
// verdict for the whole input, and the same answer from every block when the
// input is fed in blocks cut where the first bytes say.

#include "data/Utf8Validator.h"

#include <cstddef>
#include <cstdint>

namespace {

// Index of the first byte that breaks the rules, size when the input ends
// inside a sequence, size + 1 when it is well formed.
std::size_t FirstBreak(const std::uint8_t *data, std::size_t size)
{
    int expected = 0;
    std::uint32_t codePoint = 0, minimum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        if (expected == 0) {
            if (b < 0x80)
                continue;
            if (b >= 0xC2 && b <= 0xDF) {
                expected = 1, minimum = 0x80, codePoint = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                expected = 2, minimum = 0x800, codePoint = b & 0x0F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                expected = 3, minimum = 0x10000, codePoint = b & 0x07;
            } else {
                return i;
            }
            continue;
        }
        if (b < 0x80 || b > 0xBF)
            return i;
        codePoint = (codePoint << 6) | (b & 0x3F);
        if (--expected == 0 &&
            (codePoint < minimum || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF))
            return i;
    }
    return expected == 0 ? size + 1 : size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the block lengths, a short one and one that
    // may hold several groups of the vector steps; the rest is the text.
    const std::size_t blockA = data[0] % 40 + 1, blockB = data[1] % 200 + 1;
    data += 2;
    size -= 2;
    const std::size_t firstBreak = FirstBreak(data, size);

    if (IsWellFormedUtf8(reinterpret_cast<const char *>(data), size) != (firstBreak > size))
        __builtin_trap();

    Utf8Validator validator;
    std::size_t at = 0;
    for (int n = 0; at < size; ++n) {
        const std::size_t length = n % 2 == 0 ? blockA : blockB;
        const std::size_t end = at + length < size ? at + length : size;
        if (validator.Feed(data + at, end - at) != (firstBreak >= end))
            __builtin_trap();
        at = end;
    }
    if (validator.Finish() != (firstBreak > size))
        __builtin_trap();
    return 0;
}
