#include "data/Windows1252.h"

#include <gtest/gtest.h>

namespace {

// The table serves two callers that want different answers for control
// characters: the ANSI writer keeps every byte it can round-trip, the RTF
// writer's fallback byte must be a printable one.
TEST(Windows1252, BytesForRoundTripAndForPrintableFallback)
{
    const struct {
        char16_t unit;
        int byte;
        int printableByte;
    } cases[] = {
        {u'\n', 0x0A, -1},    {0x001F, 0x1F, -1},   {u' ', 0x20, 0x20},   {u'A', 0x41, 0x41},   {0x007F, 0x7F, -1},
        {0x0080, -1, -1},     {0x0081, 0x81, -1},   {0x008D, 0x8D, -1},   {0x008F, 0x8F, -1},   {0x0090, 0x90, -1},
        {0x009D, 0x9D, -1},   {0x009F, -1, -1},     {0x00A0, 0xA0, 0xA0}, {0x00E4, 0xE4, 0xE4}, {0x00FF, 0xFF, 0xFF},
        {0x20AC, 0x80, 0x80}, {0x201A, 0x82, 0x82}, {0x0178, 0x9F, 0x9F}, {0x0100, -1, -1},     {0x4E2D, -1, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Windows1252ByteOf(c.unit), c.byte) << std::hex << static_cast<int>(c.unit);
        EXPECT_EQ(Windows1252PrintableByteOf(c.unit), c.printableByte) << std::hex << static_cast<int>(c.unit);
    }
}

TEST(Windows1252, EveryByteDecodesAndEncodesBackToItself)
{
    for (int b = 0; b < 256; ++b) {
        const char16_t unit = Windows1252Unit(static_cast<unsigned char>(b));
        EXPECT_EQ(Windows1252ByteOf(unit), b) << b;
        const char byte = static_cast<char>(b);
        EXPECT_EQ(DecodeWindows1252(&byte, 1), QString(QChar(unit))) << b;
    }
}

// Text is decoded many bytes at a time: each byte at every place of a
// block and of the rest behind the last whole block decodes as on its own.
TEST(Windows1252, EveryByteAtEveryOffsetDecodesAsOnItsOwn)
{
    for (int length : {1, 15, 16, 17, 31, 32, 33, 47}) {
        for (int at = 0; at < length; ++at) {
            for (int b = 0; b < 256; ++b) {
                QByteArray bytes(length, 'a');
                bytes[at] = static_cast<char>(b);
                bytes[length - 1 - at] = static_cast<char>(255 - b);
                QString expected;
                for (const char c : bytes)
                    expected += QChar(Windows1252Unit(static_cast<unsigned char>(c)));
                ASSERT_EQ(DecodeWindows1252(bytes), expected) << "length " << length << ", byte " << b << " at " << at;
            }
        }
    }
}

} // namespace
