#pragma once

#include <cstddef>
#include <cstdint>

// Well-formed UTF-8 as RFC 3629 defines it, checked byte by byte so that a
// file can be validated in blocks: no overlong forms, no surrogates, nothing
// above U+10FFFF.
class Utf8Validator {
public:
    // False as soon as a byte breaks the rules; the validator then stays failed.
    // Whatever the block borders, a block fails exactly when the byte-by-byte
    // check would fail on one of its bytes.
    bool Feed(const unsigned char *data, std::size_t size);
    // True when everything fed so far was well formed and no sequence is open.
    bool Finish() const { return !FFailed && FExpected == 0; }

private:
    // The byte-by-byte check of one byte; false when it breaks the rules.
    bool Step(unsigned char b);

    int FExpected = 0;
    std::uint32_t FCodePoint = 0;
    std::uint32_t FMinimum = 0;
    bool FFailed = false;
};

bool IsWellFormedUtf8(const char *data, std::size_t size);
