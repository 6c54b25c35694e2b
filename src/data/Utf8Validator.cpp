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
// TASTAVOX_UTF8_NO_AVX2 leaves out the 32-byte steps, so that the tests can
// check the 16-byte ones on a processor that has both.
#if !defined(TASTAVOX_UTF8_NO_AVX2)
#define TASTAVOX_UTF8_AVX2 1
#include <immintrin.h>
#endif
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

// The three tables, each the same for every 16 bytes.
alignas(16) constexpr std::uint8_t kByte1High[16] = {kTooLong,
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
alignas(16) constexpr std::uint8_t kByte1Low[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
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
alignas(16) constexpr std::uint8_t kByte2High[16] = {kTooShort,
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

__attribute__((target("ssse3"), always_inline)) inline bool IsZero(__m128i bytes)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())) == 0xFFFF;
}

// The tables and constants of the block check, loaded once per call.
struct Utf8Blocks {
    __attribute__((target("ssse3"))) Utf8Blocks();

    // The high half of each byte, where the tables look it up.
    __attribute__((target("ssse3"), always_inline)) __m128i HighHalves(__m128i block) const
    {
        return _mm_and_si128(_mm_srli_epi16(block, 4), nibble);
    }

    // Nonzero where a byte of input breaks a rule; previous is the block
    // before it (zeros at the start, where a sequence starts), and the
    // halves are those of HighHalves, which each block needs twice.
    __attribute__((target("ssse3"), always_inline)) __m128i Errors(__m128i input, __m128i inputHalves, __m128i previous,
                                                                   __m128i previousHalves) const
    {
        const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
        const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
        const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
        const __m128i high1 = _mm_shuffle_epi8(byte1High, _mm_alignr_epi8(inputHalves, previousHalves, 15));
        const __m128i low1 = _mm_shuffle_epi8(byte1Low, _mm_and_si128(prev1, nibble));
        const __m128i high2 = _mm_shuffle_epi8(byte2High, inputHalves);
        const __m128i pairs = _mm_and_si128(_mm_and_si128(high1, low1), high2);
        const __m128i mustContinue = _mm_and_si128(
            _mm_or_si128(_mm_subs_epu8(prev2, thirdByteAfter), _mm_subs_epu8(prev3, fourthByteAfter)), highBit);
        return _mm_xor_si128(mustContinue, pairs);
    }

    // Nonzero when the last three bytes of block open a sequence that the
    // next block has to go on with.
    __attribute__((target("ssse3"), always_inline)) __m128i OpenAtEnd(__m128i block) const
    {
        return _mm_subs_epu8(block, completeAtEnd);
    }

    __m128i byte1High, byte1Low, byte2High, nibble, completeAtEnd, thirdByteAfter, fourthByteAfter, highBit;
};

__attribute__((target("ssse3"))) Utf8Blocks::Utf8Blocks()
{
    byte1High = _mm_load_si128(reinterpret_cast<const __m128i *>(kByte1High));
    byte1Low = _mm_load_si128(reinterpret_cast<const __m128i *>(kByte1Low));
    byte2High = _mm_load_si128(reinterpret_cast<const __m128i *>(kByte2High));
    nibble = _mm_set1_epi8(0x0F);
    // Above these, the last three bytes of a block open a sequence.
    completeAtEnd = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xEF),
                                  static_cast<char>(0xDF), static_cast<char>(0xBF));
    thirdByteAfter = _mm_set1_epi8(static_cast<char>(0xE0 - 0x80));
    fourthByteAfter = _mm_set1_epi8(static_cast<char>(0xF0 - 0x80));
    highBit = _mm_set1_epi8(static_cast<char>(0x80));
}

// The first bytes of data that lie in whole 16-byte blocks and break no
// rule, a multiple of 16; it ends before the first block with a broken byte.
// data must start where a sequence starts. The last sequence in the checked
// part may still be open.
__attribute__((target("ssse3"))) std::size_t CheckedBlocks(const unsigned char *data, std::size_t size)
{
    const Utf8Blocks blocks;
    __m128i previous = _mm_setzero_si128();
    __m128i previousHalves = previous;
    std::size_t at = 0;
    // Four blocks at a time, their errors gathered and looked at once: a
    // branch per block costs more than its checks. Only a group with an
    // error is gone through again, to end before its first broken block.
    for (; at + 64 <= size; at += 64) {
        const __m128i in0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        const __m128i in1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + 16));
        const __m128i in2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + 16 * 2));
        const __m128i in3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + 16 * 3));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(in0, in1), _mm_or_si128(in2, in3))) == 0) {
            // All ASCII: wrong only when the block before left a sequence open.
            if (!IsZero(blocks.OpenAtEnd(previous)))
                return at;
            previous = in3;
            previousHalves = blocks.HighHalves(in3);
            continue;
        }
        const __m128i halves0 = blocks.HighHalves(in0);
        const __m128i halves1 = blocks.HighHalves(in1);
        const __m128i halves2 = blocks.HighHalves(in2);
        const __m128i halves3 = blocks.HighHalves(in3);
        const __m128i error0 = blocks.Errors(in0, halves0, previous, previousHalves);
        const __m128i error1 = blocks.Errors(in1, halves1, in0, halves0);
        const __m128i error2 = blocks.Errors(in2, halves2, in1, halves1);
        const __m128i error3 = blocks.Errors(in3, halves3, in2, halves2);
        if (!IsZero(_mm_or_si128(_mm_or_si128(error0, error1), _mm_or_si128(error2, error3)))) {
            if (!IsZero(error0))
                return at;
            if (!IsZero(error1))
                return at + 16;
            return at + (IsZero(error2) ? 16 * 3 : 16 * 2);
        }
        previous = in3;
        previousHalves = halves3;
    }
    for (; at + 16 <= size; at += 16) {
        const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        const __m128i halves = blocks.HighHalves(input);
        if (!IsZero(blocks.Errors(input, halves, previous, previousHalves)))
            break;
        previous = input;
        previousHalves = halves;
    }
    return at;
}

bool HasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

#if defined(TASTAVOX_UTF8_AVX2)

// The same checks on 32 bytes at a time, where the processor has AVX2. The
// tables are looked up in each 16-byte half, so they are copied into both.
struct Utf8WideBlocks {
    __attribute__((target("avx2"))) Utf8WideBlocks()
        : byte1High(_mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(kByte1High)))),
          byte1Low(_mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(kByte1Low)))),
          byte2High(_mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(kByte2High)))),
          nibble(_mm256_set1_epi8(0x0F)), thirdByteAfter(_mm256_set1_epi8(static_cast<char>(0xE0 - 0x80))),
          fourthByteAfter(_mm256_set1_epi8(static_cast<char>(0xF0 - 0x80))),
          highBit(_mm256_set1_epi8(static_cast<char>(0x80)))
    {
        alignas(32) std::uint8_t complete[32];
        std::memset(complete, 0xFF, sizeof complete);
        complete[29] = 0xEF;
        complete[30] = 0xDF;
        complete[31] = 0xBF;
        completeAtEnd = _mm256_load_si256(reinterpret_cast<const __m256i *>(complete));
    }

    __attribute__((target("avx2"), always_inline)) __m256i HighHalves(__m256i block) const
    {
        return _mm256_and_si256(_mm256_srli_epi16(block, 4), nibble);
    }

    // As Utf8Blocks::Errors. The byte shifts of AVX2 stay inside each half,
    // so the bytes before the upper half come from the lower one and those
    // before the lower half from the end of the previous block.
    __attribute__((target("avx2"), always_inline)) __m256i Errors(__m256i input, __m256i inputHalves, __m256i previous,
                                                                  __m256i previousHalves) const
    {
        const __m256i before = _mm256_permute2x128_si256(previous, input, 0x21);
        const __m256i halvesBefore = _mm256_permute2x128_si256(previousHalves, inputHalves, 0x21);
        const __m256i prev1 = _mm256_alignr_epi8(input, before, 15);
        const __m256i prev2 = _mm256_alignr_epi8(input, before, 14);
        const __m256i prev3 = _mm256_alignr_epi8(input, before, 13);
        const __m256i high1 = _mm256_shuffle_epi8(byte1High, _mm256_alignr_epi8(inputHalves, halvesBefore, 15));
        const __m256i low1 = _mm256_shuffle_epi8(byte1Low, _mm256_and_si256(prev1, nibble));
        const __m256i high2 = _mm256_shuffle_epi8(byte2High, inputHalves);
        const __m256i pairs = _mm256_and_si256(_mm256_and_si256(high1, low1), high2);
        const __m256i mustContinue = _mm256_and_si256(
            _mm256_or_si256(_mm256_subs_epu8(prev2, thirdByteAfter), _mm256_subs_epu8(prev3, fourthByteAfter)),
            highBit);
        return _mm256_xor_si256(mustContinue, pairs);
    }

    __m256i byte1High, byte1Low, byte2High, nibble, thirdByteAfter, fourthByteAfter, highBit, completeAtEnd;
};

__attribute__((target("avx2"), always_inline)) inline bool IsZero(__m256i bytes)
{
    return _mm256_testz_si256(bytes, bytes) != 0;
}

// As CheckedBlocks, in 32-byte blocks: the result is a multiple of 32.
__attribute__((target("avx2"))) std::size_t CheckedWideBlocks(const unsigned char *data, std::size_t size)
{
    const Utf8WideBlocks blocks;
    __m256i previous = _mm256_setzero_si256();
    __m256i previousHalves = previous;
    std::size_t at = 0;
    for (; at + 64 <= size; at += 64) {
        const __m256i in0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at));
        const __m256i in1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at + 32));
        if (_mm256_movemask_epi8(_mm256_or_si256(in0, in1)) == 0) {
            if (!IsZero(_mm256_subs_epu8(previous, blocks.completeAtEnd)))
                return at;
            previous = in1;
            previousHalves = blocks.HighHalves(in1);
            continue;
        }
        const __m256i halves0 = blocks.HighHalves(in0);
        const __m256i halves1 = blocks.HighHalves(in1);
        const __m256i error0 = blocks.Errors(in0, halves0, previous, previousHalves);
        const __m256i error1 = blocks.Errors(in1, halves1, in0, halves0);
        if (!IsZero(_mm256_or_si256(error0, error1)))
            return IsZero(error0) ? at + 32 : at;
        previous = in1;
        previousHalves = halves1;
    }
    return at;
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

// The front of data that the widest blocks this processor can check were
// found well formed in, a multiple of 16; 0 where it has no such blocks.
std::size_t CheckedPrefix(const unsigned char *data, std::size_t size)
{
#if defined(TASTAVOX_UTF8_AVX2)
    if (HasAvx2())
        return CheckedWideBlocks(data, size);
#endif
    return HasSsse3() ? CheckedBlocks(data, size) : 0;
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
    // Whole vector blocks first. The rules below take over where they stop,
    // from the start of a sequence, so that a broken byte is reported by the
    // very call of Feed in which the byte-by-byte check would report it.
    at = SequenceStartBefore(data, at, at + CheckedPrefix(data + at, size - at));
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
