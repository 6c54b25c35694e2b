#include "data/Utf8Validator.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Index of the byte at which the byte-by-byte check fails.
constexpr int kWellFormed = -1;

struct SequenceCase {
    const char *name;
    std::string bytes;
    // kWellFormed, the index of the breaking byte, or the length for the
    // front of a sequence: the byte after it breaks it, or the end does.
    int failsAt;
};

const SequenceCase kSequences[] = {
    {"a umlaut", "\xC3\xA4", kWellFormed},
    {"lowest two-byte U+0080", "\xC2\x80", kWellFormed},
    {"highest two-byte U+07FF", "\xDF\xBF", kWellFormed},
    {"lowest three-byte U+0800", "\xE0\xA0\x80", kWellFormed},
    {"euro sign", "\xE2\x82\xAC", kWellFormed},
    {"last before the surrogates U+D7FF", "\xED\x9F\xBF", kWellFormed},
    {"first after the surrogates U+E000", "\xEE\x80\x80", kWellFormed},
    {"U+FFFF", "\xEF\xBF\xBF", kWellFormed},
    {"lowest four-byte U+10000", "\xF0\x90\x80\x80", kWellFormed},
    {"musical note U+1F3B5", "\xF0\x9F\x8E\xB5", kWellFormed},
    {"highest U+10FFFF", "\xF4\x8F\xBF\xBF", kWellFormed},
    {"lone continuation 80", "\x80", 0},
    {"lone continuation BF", "\xBF", 0},
    {"overlong lead C0", "\xC0\x80", 0},
    {"overlong lead C1", "\xC1\xBF", 0},
    {"overlong three-byte zero", "\xE0\x80\x80", 2},
    {"overlong three-byte U+07FF", "\xE0\x9F\xBF", 2},
    {"overlong four-byte U+FFFF", "\xF0\x8F\xBF\xBF", 3},
    {"first surrogate", "\xED\xA0\x80", 2},
    {"last surrogate", "\xED\xBF\xBF", 2},
    {"U+110000", "\xF4\x90\x80\x80", 3},
    {"lead F5", "\xF5\x80\x80\x80", 0},
    {"lead F8", "\xF8\x88\x80\x80\x80", 0},
    {"byte FF", "\xFF", 0},
    {"ascii where a continuation belongs",
     "\xC3"
     "A",
     1},
    {"lead where a continuation belongs", "\xE2\x82\xC3\xA4", 2},
    {"front of a two-byte sequence", "\xC3", 1},
    {"front of a three-byte sequence", "\xE2\x82", 2},
    {"front of a four-byte sequence", "\xF0\x9F\x8E", 3},
    {"four-byte lead and two continuations", "\xF4\x8F\xBF", 3},
};

// ASCII of every kind, NUL and DEL included.
std::string Ascii(std::size_t length, std::size_t seed)
{
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += static_cast<char>((seed + 37 * i) % 128);
    return text;
}

const unsigned char *Bytes(const std::string &text)
{
    return reinterpret_cast<const unsigned char *>(text.data());
}

// Feeds text in two blocks cut at split and checks each answer against the
// index of the first breaking byte (npos: none; text.size(): the end, as an
// open sequence).
void ExpectInTwoBlocks(const std::string &text, std::size_t split, std::size_t failIndex)
{
    Utf8Validator validator;
    EXPECT_EQ(validator.Feed(Bytes(text), split), failIndex >= split) << "first block, split at " << split;
    EXPECT_EQ(validator.Feed(Bytes(text) + split, text.size() - split), failIndex >= text.size())
        << "second block, split at " << split;
    EXPECT_EQ(validator.Finish(), failIndex == std::string::npos) << "split at " << split;
}

void ExpectByteByByte(const std::string &text, std::size_t failIndex)
{
    Utf8Validator validator;
    for (std::size_t i = 0; i < text.size(); ++i)
        ASSERT_EQ(validator.Feed(Bytes(text) + i, 1), i < failIndex) << "byte " << i;
    EXPECT_EQ(validator.Finish(), failIndex == std::string::npos);
}

TEST(Utf8Validator, EverySequenceAtEveryOffsetAndBlockBorder)
{
    for (const SequenceCase &c : kSequences) {
        SCOPED_TRACE(c.name);
        // Offsets and tails around the 8- and 16-byte strides, in both
        // directions, so that a sequence starts, straddles and ends at each
        // border of a stride and of the buffer.
        for (std::size_t before = 0; before <= 40; ++before) {
            for (std::size_t after : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 20}) {
                const std::string text = Ascii(before, before) + c.bytes + Ascii(after, after + 1);
                const std::size_t failIndex = c.failsAt == kWellFormed ? std::string::npos : before + c.failsAt;
                SCOPED_TRACE(testing::Message() << before << " bytes before, " << after << " after");
                const bool wellFormed = failIndex == std::string::npos;
                EXPECT_EQ(IsWellFormedUtf8(text.data(), text.size()), wellFormed);
                for (std::size_t split = 0; split <= text.size(); ++split)
                    ExpectInTwoBlocks(text, split, failIndex);
            }
        }
        ExpectByteByByte(Ascii(21, 3) + c.bytes + Ascii(2, 5),
                         c.failsAt == kWellFormed ? std::string::npos : 21 + c.failsAt);
    }
}

// Filler of exactly length bytes: ASCII, or two-byte sequences (with one
// ASCII byte where the length is odd), so that the vector steps take both
// their ASCII shortcut and their full checks around the sequence.
std::string Filler(std::size_t length, bool ascii, std::size_t seed)
{
    if (ascii)
        return Ascii(length, seed);
    std::string text = length % 2 ? "a" : "";
    for (std::size_t i = 0; i < length / 2; ++i)
        text += (seed + i) % 2 ? "\xC3\xA4" : "\xDF\xBF";
    return text;
}

// The vector steps check 16 or 32 bytes at a time and look at 64 bytes
// before they decide: every sequence at every offset through the first two
// such groups, in ASCII and in non-ASCII text, cut where the blocks end.
TEST(Utf8Validator, EverySequenceAtEveryOffsetAroundTheVectorGroups)
{
    for (const SequenceCase &c : kSequences) {
        SCOPED_TRACE(c.name);
        for (const bool ascii : {true, false}) {
            for (std::size_t before = 0; before <= 136; ++before) {
                const std::string text = Filler(before, ascii, before) + c.bytes + Filler(150 - before, ascii, 1);
                const std::size_t failIndex = c.failsAt == kWellFormed ? std::string::npos : before + c.failsAt;
                SCOPED_TRACE(testing::Message() << before << " bytes before, ascii " << ascii);
                EXPECT_EQ(IsWellFormedUtf8(text.data(), text.size()), failIndex == std::string::npos);
                for (std::size_t split : {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 80, 96, 127, 128, 129})
                    ExpectInTwoBlocks(text, split, failIndex);
            }
        }
    }
}

// Text without ASCII between its sequences, and the same text with one byte
// broken: the break is found at that very byte, in whichever block holds it.
TEST(Utf8Validator, BrokenByteInARunOfSequencesFailsWhereItIs)
{
    std::string text;
    for (int round = 0; round < 3; ++round)
        for (const SequenceCase &c : kSequences)
            if (c.failsAt == kWellFormed)
                text += c.bytes;
    ExpectByteByByte(text, std::string::npos);
    for (std::size_t split = 0; split <= text.size(); ++split)
        ExpectInTwoBlocks(text, split, std::string::npos);

    for (std::size_t broken = 0; broken < text.size(); broken += 3) {
        std::string damaged = text;
        damaged[broken] = '\xFF'; // never part of well-formed text
        SCOPED_TRACE(testing::Message() << "byte " << broken << " broken");
        EXPECT_FALSE(IsWellFormedUtf8(damaged.data(), damaged.size()));
        for (std::size_t split = 0; split <= damaged.size(); split += 5)
            ExpectInTwoBlocks(damaged, split, broken);
    }
}

TEST(Utf8Validator, StaysFailedAndAcceptsNothingAfterwards)
{
    Utf8Validator validator;
    const std::string bad = "ok \xC0\x80";
    const std::string good = "Gr\xC3\xBC\xC3\x9F"
                             "e";
    EXPECT_FALSE(validator.Feed(Bytes(bad), bad.size()));
    EXPECT_FALSE(validator.Feed(Bytes(good), good.size()));
    EXPECT_FALSE(validator.Feed(Bytes(good), 0));
    EXPECT_FALSE(validator.Finish());

    Utf8Validator empty;
    EXPECT_TRUE(empty.Feed(nullptr, 0));
    EXPECT_TRUE(empty.Finish());
    EXPECT_TRUE(IsWellFormedUtf8("", 0));
}

// Long blocks of ASCII with one sequence somewhere: the wide skip over ASCII
// must stop at it wherever it lies.
TEST(Utf8Validator, SequenceInsideLongAsciiIsChecked)
{
    const std::string ascii = Ascii(200, 11);
    for (const char *sequence : {"\xC3\xA4", "\xC0\x80", "\xE2\x82", "\x80"}) {
        const bool wellFormed = std::string(sequence) == "\xC3\xA4";
        for (std::size_t at = 0; at <= ascii.size(); ++at) {
            const std::string text = ascii.substr(0, at) + sequence + ascii.substr(at);
            EXPECT_EQ(IsWellFormedUtf8(text.data(), text.size()), wellFormed) << "at " << at;
        }
    }
}

} // namespace
