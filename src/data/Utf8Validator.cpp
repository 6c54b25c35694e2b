#include "data/Utf8Validator.h"

#include <bit>
#include <cstring>

// TASTAVOX_UTF8_PORTABLE leaves out the x86 vector steps, so that the tests
// can check the word-wise path that other processors take.
#if defined(__SSE2__) && !defined(TASTAVOX_UTF8_PORTABLE)
#define TASTAVOX_UTF8_SSE2 1
#include <emmintrin.h>
#endif
#if defined(TASTAVOX_UTF8_SSE2) && defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#define TASTAVOX_UTF8_SSSE3 1
#include <tmmintrin.h>
#endif

namespace {

// The first byte from at on that is 0x80 or above, or size. Data files are
// mostly ASCII, so whole runs are skipped many bytes at a time.
inline std::size_t SkipAscii(const unsigned char *data, std::size_t at, std::size_t size)
{
#if defined(TASTAVOX_UTF8_SSE2)
    while (at + 16 <= size) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
        if (high != 0)
            return at + static_cast<std::size_t>(std::countr_zero(high));
        at += 16;
    }
#endif
    while (at + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, data + at, sizeof word);
        const std::uint64_t high = word & 0x8080808080808080u;
        if (high != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return at + static_cast<std::size_t>(std::countr_zero(high) / 8);
            else
                return at + static_cast<std::size_t>(std::countl_zero(high) / 8);
        }
        at += 8;
    }
    while (at < size && data[at] < 0x80)
        ++at;
    return at;
}

// Length of the sequence that starts with the non-ASCII byte p[0], or 0 when
// it is not well formed; p[0..3] must be readable. The ranges of the second
// byte after E0, ED, F0 and F4 are what rules out overlong forms, surrogates
// and code points above U+10FFFF, so this accepts exactly what the
// byte-by-byte check accepts.
inline int SequenceLength(const unsigned char *p)
{
    const unsigned lead = p[0];
    auto continuation = [](unsigned b) { return (b & 0xC0) == 0x80; };
    if (lead < 0xE0)
        return lead >= 0xC2 && continuation(p[1]) ? 2 : 0;
    if (lead < 0xF0) {
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : 0xBF;
        return p[1] >= low && p[1] <= high && continuation(p[2]) ? 3 : 0;
    }
    if (lead > 0xF4)
        return 0;
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= low && p[1] <= high && continuation(p[2]) && continuation(p[3]) ? 4 : 0;
}

#if defined(TASTAVOX_UTF8_SSSE3)

// Byte-pair checks, 16 bytes at a time: each byte is looked up in three
// tables, by the high and low half of the byte before it and by its own high
// half; a bit set in all three names a broken pair. A continuation byte
// must follow the lead of a three- or four-byte sequence at distance two or
// three, which the pair tables cannot see, so that is checked apart.
enum : std::uint8_t {
    kTooShort = 1 << 0,     // a lead not followed by a continuation
    kTooLong = 1 << 1,      // a continuation after ASCII
    kOverlong3 = 1 << 2,    // E0 80..9F
    kTooLarge = 1 << 3,     // F4 90..BF, F5..FF 90..BF
    kSurrogate = 1 << 4,    // ED A0..BF
    kOverlong2 = 1 << 5,    // C0 or C1 as a lead
    kTooLarge1000 = 1 << 6, // F5..FF 80..8F
    kOverlong4 = 1 << 6,    // F0 80..8F
    kTwoConts = 1 << 7,     // a continuation after a continuation
    kCarry = kTooShort | kTooLong | kTwoConts,
};

// The first bytes of data that lie in whole 16-byte blocks and break no
// rule, a multiple of 16; it ends before the first block with a broken byte.
// data must start where a sequence starts. The last sequence in the checked
// part may still be open.
__attribute__((target("ssse3"))) std::size_t CheckedBlocks(const unsigned char *data, std::size_t size)
{
    alignas(16) static constexpr std::uint8_t kByte1High[16] = {kTooLong,
                                                                kTooLong,
                                                                kTooLong,
                                                                kTooLong,
                                                                kTooLong,
                                                                kTooLong,
                                                                kTooLong,
                                                                kTooLong,
                                                                kTwoConts,
                                                                kTwoConts,
                                                                kTwoConts,
                                                                kTwoConts,
                                                                kTooShort | kOverlong2,
                                                                kTooShort,
                                                                kTooShort | kOverlong3 | kSurrogate,
                                                                kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
    constexpr std::uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
    alignas(16) static constexpr std::uint8_t kByte1Low[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                                               kCarry | kOverlong2,
                                                               kCarry,
                                                               kCarry,
                                                               kCarry | kTooLarge,
                                                               kLarge,
                                                               kLarge,
                                                               kLarge,
                                                               kLarge,
                                                               kLarge,
                                                               kLarge,
                                                               kLarge,
                                                               kLarge,
                                                               kLarge | kSurrogate,
                                                               kLarge,
                                                               kLarge};
    constexpr std::uint8_t kCont = kTooLong | kOverlong2 | kTwoConts;
    alignas(16) static constexpr std::uint8_t kByte2High[16] = {kTooShort,
                                                                kTooShort,
                                                                kTooShort,
                                                                kTooShort,
                                                                kTooShort,
                                                                kTooShort,
                                                                kTooShort,
                                                                kTooShort,
                                                                kCont | kOverlong3 | kTooLarge1000 | kOverlong4,
                                                                kCont | kOverlong3 | kTooLarge,
                                                                kCont | kSurrogate | kTooLarge,
                                                                kCont | kSurrogate | kTooLarge,
                                                                kTooShort,
                                                                kTooShort,
                                                                kTooShort,
                                                                kTooShort};
    const __m128i byte1High = _mm_load_si128(reinterpret_cast<const __m128i *>(kByte1High));
    const __m128i byte1Low = _mm_load_si128(reinterpret_cast<const __m128i *>(kByte1Low));
    const __m128i byte2High = _mm_load_si128(reinterpret_cast<const __m128i *>(kByte2High));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i zero = _mm_setzero_si128();
    // Above these, the last three bytes of a block open a sequence that the
    // next block has to go on with.
    const __m128i completeAtEnd =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xEF),
                      static_cast<char>(0xDF), static_cast<char>(0xBF));
    const __m128i thirdByteAfter = _mm_set1_epi8(static_cast<char>(0xE0 - 0x80));
    const __m128i fourthByteAfter = _mm_set1_epi8(static_cast<char>(0xF0 - 0x80));
    const __m128i highBit = _mm_set1_epi8(static_cast<char>(0x80));

    __m128i previous = zero;
    __m128i previousOpen = zero;
    std::size_t at = 0;
    for (; at + 16 <= size; at += 16) {
        const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        __m128i error;
        if (_mm_movemask_epi8(input) == 0) {
            error = previousOpen;
        } else {
            const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
            const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
            const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
            const __m128i high1 = _mm_shuffle_epi8(byte1High, _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble));
            const __m128i low1 = _mm_shuffle_epi8(byte1Low, _mm_and_si128(prev1, nibble));
            const __m128i high2 = _mm_shuffle_epi8(byte2High, _mm_and_si128(_mm_srli_epi16(input, 4), nibble));
            const __m128i pairs = _mm_and_si128(_mm_and_si128(high1, low1), high2);
            const __m128i mustContinue = _mm_and_si128(
                _mm_or_si128(_mm_subs_epu8(prev2, thirdByteAfter), _mm_subs_epu8(prev3, fourthByteAfter)), highBit);
            error = _mm_xor_si128(mustContinue, pairs);
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(error, zero)) != 0xFFFF)
            break;
        previous = input;
        previousOpen = _mm_subs_epu8(input, completeAtEnd);
    }
    return at;
}

bool HasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// Where a sequence that runs on past end starts at the latest, when the bytes
// from start to end are well formed save for such a sequence: at the last
// lead byte among the three before end, else at end.
std::size_t SequenceStartBefore(const unsigned char *data, std::size_t start, std::size_t end)
{
    for (std::size_t back = 1; back <= 3 && back <= end - start; ++back)
        if (data[end - back] >= 0xC0)
            return end - back;
    return end;
}

#endif

} // namespace

bool Utf8Validator::Step(unsigned char b)
{
    if (FExpected == 0) {
        if (b < 0x80)
            return true;
        if (b >= 0xC2 && b <= 0xDF) {
            FExpected = 1;
            FMinimum = 0x80;
            FCodePoint = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            FExpected = 2;
            FMinimum = 0x800;
            FCodePoint = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            FExpected = 3;
            FMinimum = 0x10000;
            FCodePoint = b & 0x07;
        } else {
            return false;
        }
        return true;
    }
    if (b < 0x80 || b > 0xBF)
        return false;
    FCodePoint = (FCodePoint << 6) | (b & 0x3F);
    if (--FExpected == 0)
        return FCodePoint >= FMinimum && (FCodePoint < 0xD800 || FCodePoint > 0xDFFF) && FCodePoint <= 0x10FFFF;
    return true;
}

bool Utf8Validator::Feed(const unsigned char *data, std::size_t size)
{
    if (FFailed)
        return false;
    std::size_t at = 0;
    // A sequence that the previous block left open is finished byte by byte.
    while (FExpected != 0 && at < size) {
        if (!Step(data[at++])) {
            FFailed = true;
            return false;
        }
    }
#if defined(TASTAVOX_UTF8_SSSE3)
    // Whole 16-byte blocks first. The rules below take over where they stop,
    // from the start of a sequence, so that a broken byte is reported by the
    // very call of Feed in which the byte-by-byte check would report it.
    if (HasSsse3())
        at = SequenceStartBefore(data, at, at + CheckedBlocks(data + at, size - at));
#endif
    // Sequences that lie whole in this call's bytes are checked at once: a
    // bad one fails here, as it would byte by byte. Only the last three bytes
    // may open a sequence that the next call finishes.
    while (at + 4 <= size) {
        at = SkipAscii(data, at, size);
        while (at + 4 <= size && data[at] >= 0x80) {
            const int length = SequenceLength(data + at);
            if (length == 0) {
                FFailed = true;
                return false;
            }
            at += static_cast<std::size_t>(length);
        }
    }
    for (; at < size; ++at) {
        if (!Step(data[at])) {
            FFailed = true;
            return false;
        }
    }
    return true;
}

bool IsWellFormedUtf8(const char *data, std::size_t size)
{
    Utf8Validator validator;
    return validator.Feed(reinterpret_cast<const unsigned char *>(data), size) && validator.Finish();
}
