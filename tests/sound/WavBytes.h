#pragma once

// Builds RIFF/WAVE files byte by byte, including broken ones, and sine
// tones to play.

#include <QByteArray>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace SoundTest {

inline void PutU16(QByteArray &b, std::uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

inline void PutU32(QByteArray &b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

struct FmtFields {
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 8000;
    std::uint16_t bits = 16;
    std::int32_t blockAlign = -1; // -1: channels * bits / 8
};

// The 16 bytes every fmt chunk starts with.
inline QByteArray FmtBody(const FmtFields &f)
{
    QByteArray b;
    const std::uint16_t align =
        f.blockAlign >= 0 ? std::uint16_t(f.blockAlign) : std::uint16_t(f.channels * f.bits / 8);
    PutU16(b, f.tag);
    PutU16(b, f.channels);
    PutU32(b, f.rate);
    PutU32(b, f.rate * align);
    PutU16(b, align);
    PutU16(b, f.bits);
    return b;
}

// A fmt body of WAVE_FORMAT_EXTENSIBLE with the given sub-format tag.
inline QByteArray ExtensibleFmtBody(FmtFields f, std::uint16_t subFormat)
{
    f.tag = 0xFFFE;
    QByteArray b = FmtBody(f);
    PutU16(b, 22);     // cbSize
    PutU16(b, f.bits); // valid bits
    PutU32(b, f.channels == 1 ? 0x4 : 0x3);
    PutU16(b, subFormat);
    const unsigned char tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.append(reinterpret_cast<const char *>(tail), 14);
    return b;
}

// A chunk: id, the stated size (the body's own unless given) and the body,
// padded to even length unless told not to.
inline QByteArray Chunk(const char *id, const QByteArray &body, std::int64_t statedSize = -1, bool pad = true)
{
    QByteArray b(id, 4);
    PutU32(b, statedSize >= 0 ? std::uint32_t(statedSize) : std::uint32_t(body.size()));
    b += body;
    if (pad && body.size() % 2)
        b.append('\0');
    return b;
}

// "RIFF" <size> "WAVE" and the chunks; the RIFF size is right unless given.
inline QByteArray Riff(const QByteArray &chunks, std::int64_t statedSize = -1)
{
    QByteArray b("RIFF");
    PutU32(b, statedSize >= 0 ? std::uint32_t(statedSize) : std::uint32_t(4 + chunks.size()));
    b += "WAVE";
    b += chunks;
    return b;
}

inline QByteArray Frames16(int count, int channels = 1)
{
    QByteArray b;
    for (int i = 0; i < count * channels; ++i)
        PutU16(b, std::uint16_t(i * 1000));
    return b;
}

// A sine tone as a complete WAV file; 16 bits or 8 bits, mono or stereo,
// with 5 ms fades so that its edges do not click.
inline QByteArray ToneWav(double frequency, int ms, int rate = 48000, int channels = 1, int bits = 16,
                          double amplitude = 0.5)
{
    const int frames = rate * ms / 1000;
    const int fade = rate * 5 / 1000;
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        double gain = amplitude;
        if (i < fade)
            gain *= double(i) / fade;
        if (frames - 1 - i < fade)
            gain *= double(frames - 1 - i) / fade;
        const double v = gain * std::sin(2 * std::numbers::pi * frequency * i / rate);
        for (int c = 0; c < channels; ++c) {
            if (bits == 8)
                data.append(char(std::uint8_t(std::lround(128 + 127 * v))));
            else
                PutU16(data, std::uint16_t(std::int16_t(std::lround(32767 * v))));
        }
    }
    FmtFields f;
    f.channels = std::uint16_t(channels);
    f.rate = std::uint32_t(rate);
    f.bits = std::uint16_t(bits);
    return Riff(Chunk("fmt ", FmtBody(f)) + Chunk("data", data));
}

} // namespace SoundTest
