#include "platform/sound/WavFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdint>

namespace {

// The highest rate a PulseAudio stream accepts.
constexpr std::uint32_t kMaxRate = 384000;

constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_PCM after its first two bytes (which hold kFormatPcm).
constexpr unsigned char kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint16_t U16(const char *p)
{
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    return std::uint16_t(b[0] | (b[1] << 8));
}

std::uint32_t U32(const char *p)
{
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}

bool IdIs(const char *p, const char (&id)[5])
{
    return std::equal(p, p + 4, id);
}

struct Format {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    int blockAlign = 0;
};

std::optional<Format> ParseFmt(const char *body, std::uint32_t size)
{
    if (size < 16)
        return std::nullopt;
    std::uint16_t tag = U16(body);
    if (tag == kFormatExtensible) {
        if (size < 40 || U16(body + 16) < 22)
            return std::nullopt;
        const auto *guid = reinterpret_cast<const unsigned char *>(body + 24);
        if (U16(body + 24) != kFormatPcm || !std::equal(guid + 2, guid + 16, kPcmGuidTail))
            return std::nullopt;
        tag = kFormatPcm;
    }
    if (tag != kFormatPcm)
        return std::nullopt;
    Format f;
    f.channels = U16(body + 2);
    const std::uint32_t rate = U32(body + 4);
    f.blockAlign = U16(body + 12);
    f.bits = U16(body + 14);
    if (f.channels < 1 || f.channels > 2 || rate < 1 || rate > kMaxRate || (f.bits != 8 && f.bits != 16) ||
        f.blockAlign != f.channels * f.bits / 8)
        return std::nullopt;
    f.rate = int(rate);
    return f;
}

} // namespace

std::optional<PcmSound> ParseWav(QByteArrayView bytes)
{
    const char *const data = bytes.data();
    const std::uint64_t end = std::uint64_t(bytes.size());
    if (end < 12 || !IdIs(data, "RIFF") || !IdIs(data + 8, "WAVE"))
        return std::nullopt;
    // The RIFF size is not checked: writers that stream often leave it (and
    // the data size) wrong, and the chunk walk below is bounded by the
    // bytes themselves.
    std::optional<Format> format;
    std::uint64_t pos = 12;
    while (end - pos >= 8) {
        const char *header = data + pos;
        const std::uint64_t size = U32(header + 4);
        const std::uint64_t bodyPos = pos + 8;
        const std::uint64_t available = end - bodyPos;
        if (IdIs(header, "data")) {
            if (!format)
                return std::nullopt;
            // A data chunk that claims more than there is was cut short
            // (or written before its length was known): play what is there.
            std::uint64_t length = std::min(size, available);
            length -= length % std::uint64_t(format->blockAlign);
            if (length == 0)
                return std::nullopt;
            PcmSound sound;
            sound.SampleRate = format->rate;
            sound.Channels = format->channels;
            sound.BitsPerSample = format->bits;
            sound.Frames = QByteArray(data + bodyPos, qsizetype(length));
            return sound;
        }
        if (size > available)
            return std::nullopt;
        if (IdIs(header, "fmt ")) {
            format = ParseFmt(data + bodyPos, std::uint32_t(size));
            if (!format)
                return std::nullopt;
        }
        // Chunks are padded to an even length; a missing final pad byte
        // simply ends the walk.
        pos = bodyPos + size + (size & 1);
        if (pos > end)
            break;
    }
    return std::nullopt;
}

std::optional<PcmSound> ReadWavFile(const QString &path)
{
    // Opening a named pipe would wait for a writer; a device may never end.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Checked again after reading: the file may grow meanwhile.
    if (file.size() > kMaxWavFileBytes)
        return std::nullopt;
    const QByteArray bytes = file.read(kMaxWavFileBytes + 1);
    if (bytes.size() > kMaxWavFileBytes)
        return std::nullopt;
    return ParseWav(bytes);
}
