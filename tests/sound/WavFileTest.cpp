/*
 * Runs the WAV parser over files built byte by byte with the WavBytes.h helpers. Each one is
 * parsed through ParseExact. Table-driven cases state the rate, channels, bits and data length
 * they expect, or expect the file to be refused. Two loops cut or randomly damage one file and
 * check that anything still accepted has one or two channels, 8 or 16 bits, a rate of 1 to 384000
 * and whole frames of data inside the file. ReadWavFile is tried on a real tone, an oversized
 * sparse file, a FIFO, a missing path and a directory. When the source directory is defined, the
 * shipped cues are checked too.
 */
#include "platform/sound/WavFile.h"

#include "WavBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace SoundTest;

namespace {

// Parses from a heap block of exactly the bytes' length: a read past the
// end is then outside the allocation, where the sanitizer build sees it
// (a QByteArray has a terminating zero that would hide one byte).
std::optional<PcmSound> ParseExact(const QByteArray &bytes)
{
    // The block gets at least one byte, so an empty input still has a real allocation. The view
    // passed on keeps the true length, zero in that case.
    std::unique_ptr<char[]> exact(new char[std::size_t(std::max<qsizetype>(bytes.size(), 1))]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    return ParseWav(QByteArrayView(exact.get(), bytes.size()));
}

// Defaults give the 8000 Hz, mono, 16-bit PCM format that most cases expect.
QByteArray Fmt(const FmtFields &f = {})
{
    return Chunk("fmt ", FmtBody(f));
}

// A statedSize of -1 writes the body's real length. Any other value lets a case claim more or
// fewer data bytes than it carries.
QByteArray Data(const QByteArray &frames, std::int64_t statedSize = -1)
{
    return Chunk("data", frames, statedSize);
}

struct Valid {
    std::string name;
    QByteArray bytes;
    int rate;
    int channels;
    int bits;
    // The expected length is always a whole number of frames. For example, Stereo16 has 3 frames ×
    // 2 channels × 2 bytes = 12.
    qsizetype frameBytes; // expected length of Frames
};

// gtest calls this to print a parameter, so failures show the case name instead of a byte dump.
void PrintTo(const Valid &v, std::ostream *os)
{
    *os << v.name;
}

class WavFileValid : public ::testing::TestWithParam<Valid> {};

TEST_P(WavFileValid, Parses)
{
    const Valid &v = GetParam();
    const std::optional<PcmSound> sound = ParseExact(v.bytes);
    ASSERT_TRUE(sound.has_value());
    EXPECT_EQ(sound->SampleRate, v.rate);
    EXPECT_EQ(sound->Channels, v.channels);
    EXPECT_EQ(sound->BitsPerSample, v.bits);
    EXPECT_EQ(sound->Frames.size(), v.frameBytes);
}

FmtFields Stereo16(std::uint32_t rate)
{
    FmtFields f;
    f.channels = 2;
    f.rate = rate;
    return f;
}

FmtFields Mono8()
{
    FmtFields f;
    f.bits = 8;
    return f;
}

// An 18-byte fmt body: the 16 standard bytes plus a cbSize of zero, so the parser must skip the
// extra field.
QByteArray Fmt18()
{
    QByteArray body = FmtBody({});
    PutU16(body, 0); // cbSize
    return Chunk("fmt ", body);
}

// The third value in each lambda pair is the test-name generator, so every name must be unique and
// a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Wav, WavFileValid,
    ::testing::Values(
        Valid{"Mono16", Riff(Fmt() + Data(Frames16(4))), 8000, 1, 16, 8},
        Valid{"Stereo16", Riff(Fmt(Stereo16(44100)) + Data(Frames16(3, 2))), 44100, 2, 16, 12},
        Valid{"Mono8", Riff(Fmt(Mono8()) + Data(QByteArray(5, '\x80'))), 8000, 1, 8, 5},
        Valid{"HighestRate", Riff(Fmt(Stereo16(384000)) + Data(Frames16(2, 2))), 384000, 2, 16, 8},
        Valid{"FmtWithExtraSize", Riff(Fmt18() + Data(Frames16(4))), 8000, 1, 16, 8},
        Valid{"ExtensiblePcm", Riff(Chunk("fmt ", ExtensibleFmtBody(Stereo16(48000), 1)) + Data(Frames16(2, 2))), 48000,
              2, 16, 8},
        // Other chunks anywhere before the data, odd-sized ones padded.
        Valid{"ChunksAround",
              Riff(Chunk("LIST", QByteArray(7, 'x')) + Fmt() + Chunk("fact", QByteArray(4, '\0')) + Data(Frames16(4)) +
                   Chunk("id3 ", QByteArray(3, 'y'))),
              8000, 1, 16, 8},
        // A cut-off file (or one whose data size was never filled in) plays
        // what is there, in whole frames.
        Valid{"DataLongerThanFile", Riff(Fmt() + Data(Frames16(4), 1000)), 8000, 1, 16, 8},
        Valid{"DataSizeUnset", Riff(Fmt() + Data(Frames16(4), 0xFFFFFFFF)), 8000, 1, 16, 8},
        Valid{"DataCutInsideFrame", Riff(Fmt(Stereo16(8000)) + Chunk("data", Frames16(3, 2).left(11), 12, false)), 8000,
              2, 16, 8},
        Valid{"DataNotWholeFrames", Riff(Fmt() + Chunk("data", Frames16(4) + QByteArray(1, 'z'))), 8000, 1, 16, 8},
        // Only the stated data length is sound, not what follows it.
        Valid{"DataShorterThanBody", Riff(Fmt() + Data(Frames16(4), 4)), 8000, 1, 16, 4},
        Valid{"RiffSizeZero", Riff(Fmt() + Data(Frames16(4)), 0), 8000, 1, 16, 8},
        Valid{"RiffSizeHuge", Riff(Fmt() + Data(Frames16(4)), 0xFFFFFFFF), 8000, 1, 16, 8}),
    [](const ::testing::TestParamInfo<Valid> &info) { return info.param.name; });

// No expectations beyond the bytes: the only check is that ParseExact returns nothing.
struct Invalid {
    std::string name;
    QByteArray bytes;
};

void PrintTo(const Invalid &v, std::ostream *os)
{
    *os << v.name;
}

class WavFileInvalid : public ::testing::TestWithParam<Invalid> {};

TEST_P(WavFileInvalid, IsRefused)
{
    EXPECT_FALSE(ParseExact(GetParam().bytes).has_value());
}

// Starts from the valid defaults and changes just one field, so each refusal comes from that field
// alone.
FmtFields With(void (*change)(FmtFields &))
{
    FmtFields f;
    change(f);
    return f;
}

// Boundary cases are taken one step past the limit the valid table accepts. ShorterThanHeader is
// 11 bytes, one less than the 12-byte RIFF header. RateTooHigh is 384001, against HighestRate at
// 384000. Bits12 sets blockAlign to 2, so only the bit depth is wrong. HugeChunkBeforeData states
// 0xFFFFFFF8, which plus its 8-byte header is 2^32 and so wraps to zero in 32-bit arithmetic.
// ExtensibleTooShort cuts the 40-byte extensible body to 30 bytes. DataSizeZeroWithBytesAfter
// shows that a stated length of zero wins over the 8 bytes that follow.
INSTANTIATE_TEST_SUITE_P(
    Wav, WavFileInvalid,
    ::testing::Values(
        Invalid{"Empty", QByteArray()}, Invalid{"ShorterThanHeader", QByteArray("RIFF\x04\x00\x00\x00WAV", 11)},
        Invalid{"HeaderOnly", Riff(QByteArray())},
        Invalid{"NotRiff", QByteArray("RIFX") + Riff(Fmt() + Data(Frames16(4))).mid(4)},
        Invalid{"NotWave", Riff(Fmt() + Data(Frames16(4))).replace(8, 4, "AVI ")},
        Invalid{"NoFmt", Riff(Data(Frames16(4)))}, Invalid{"DataBeforeFmt", Riff(Data(Frames16(4)) + Fmt())},
        Invalid{"NoData", Riff(Fmt())}, Invalid{"ChunkHeaderCut", Riff(Fmt()) + QByteArray("data\x08\x00", 6)},
        Invalid{"FmtTooShort", Riff(Chunk("fmt ", FmtBody({}).left(14)) + Data(Frames16(4)))},
        Invalid{"FmtLongerThanFile", Riff(Chunk("fmt ", FmtBody({}), 0x7FFFFFF0))},
        Invalid{"FmtCutShort", Riff(Chunk("fmt ", FmtBody({}).left(10), 16))},
        Invalid{"HugeChunkBeforeFmt", Riff(Chunk("LIST", QByteArray(8, 'x'), 0xFFFFFFFF) + Fmt() + Data(Frames16(4)))},
        Invalid{"HugeChunkBeforeData", Riff(Fmt() + Chunk("LIST", QByteArray(8, 'x'), 0xFFFFFFF8) + Data(Frames16(4)))},
        Invalid{"Float", Riff(Fmt(With([](FmtFields &f) { f.tag = 3, f.bits = 32; })) + Data(Frames16(4)))},
        Invalid{"Compressed", Riff(Fmt(With([](FmtFields &f) { f.tag = 0x55; })) + Data(Frames16(4)))},
        Invalid{"ExtensibleFloat", Riff(Chunk("fmt ", ExtensibleFmtBody({}, 3)) + Data(Frames16(4)))},
        Invalid{"ExtensibleTooShort", Riff(Chunk("fmt ", ExtensibleFmtBody({}, 1).left(30)) + Data(Frames16(4)))},
        Invalid{"NoChannels", Riff(Fmt(With([](FmtFields &f) { f.channels = 0; })) + Data(Frames16(4)))},
        Invalid{"ThreeChannels", Riff(Fmt(With([](FmtFields &f) { f.channels = 3; })) + Data(Frames16(4, 3)))},
        Invalid{"Bits24", Riff(Fmt(With([](FmtFields &f) { f.bits = 24; })) + Data(QByteArray(12, '\0')))},
        Invalid{"Bits12", Riff(Fmt(With([](FmtFields &f) { f.bits = 12, f.blockAlign = 2; })) + Data(Frames16(4)))},
        Invalid{"RateZero", Riff(Fmt(With([](FmtFields &f) { f.rate = 0; })) + Data(Frames16(4)))},
        Invalid{"RateTooHigh", Riff(Fmt(With([](FmtFields &f) { f.rate = 384001; })) + Data(Frames16(4)))},
        Invalid{"RateHuge", Riff(Fmt(With([](FmtFields &f) { f.rate = 0xFFFFFFFF; })) + Data(Frames16(4)))},
        Invalid{"BlockAlignWrong", Riff(Fmt(With([](FmtFields &f) { f.blockAlign = 3; })) + Data(Frames16(4)))},
        Invalid{"BlockAlignZero", Riff(Fmt(With([](FmtFields &f) { f.blockAlign = 0; })) + Data(Frames16(4)))},
        Invalid{"DataEmpty", Riff(Fmt() + Data(QByteArray()))},
        Invalid{"DataLessThanAFrame", Riff(Fmt() + Chunk("data", QByteArray(1, 'a'), 1, false))},
        Invalid{"DataSizeZeroWithBytesAfter", Riff(Fmt() + Data(Frames16(4), 0))}),
    [](const ::testing::TestParamInfo<Invalid> &info) { return info.param.name; });

// Every cut of a file with chunks on both sides of fmt either parses to
// whole frames of the file's own data or is refused.
TEST(WavFile, EveryTruncationIsSafe)
{
    // Six stereo 16-bit frames make 24 data bytes, with 4 bytes per frame.
    const QByteArray frames = Frames16(6, 2);
    // Layout: RIFF header 12, LIST 8+5+1 pad to byte 26, fmt 24 to 50, data header 8 to 58, frames
    // to 82, junk 12 to 94. Cutting at 63 leaves 5 data bytes, so at most one 4-byte frame may
    // come out.
    const QByteArray full = Riff(Chunk("LIST", QByteArray(5, 'x')) + Fmt(Stereo16(22050)) + Data(frames) +
                                 Chunk("junk", QByteArray(3, 'j')));
    // The bound is inclusive, so the uncut file is parsed too, along with the empty cut at n = 0.
    for (qsizetype n = 0; n <= full.size(); ++n) {
        const std::optional<PcmSound> sound = ParseExact(full.left(n));
        if (!sound)
            continue;
        EXPECT_EQ(sound->Frames.size() % 4, 0) << "cut at " << n;
        // A prefix check: the frames must be the file's own data in order, never bytes from the
        // LIST or fmt chunks.
        EXPECT_TRUE(frames.startsWith(sound->Frames)) << "cut at " << n;
        EXPECT_GT(sound->Frames.size(), 0) << "cut at " << n;
    }
    // Guards against a parser that refuses everything, which would pass the loop trivially.
    EXPECT_TRUE(ParseExact(full).has_value());
}

// Random damage to the header region: whatever comes out stays inside the
// file and describes whole frames of a format the player accepts.
TEST(WavFile, DamagedHeadersAreSafe)
{
    // Layout: RIFF 12, LIST 14 to 26, fmt 24 to 50, data header 8 to 58, then 32 frame bytes, 90
    // in all.
    const QByteArray original = Riff(Chunk("LIST", QByteArray(6, 'x')) + Fmt(Stereo16(44100)) + Data(Frames16(8, 2)));
    // A fixed seed, so every run damages the same bytes and a failure can be repeated.
    std::mt19937 random(20240611);
    // Bytes 0 to 63 cover every header and the first 6 data bytes.
    std::uniform_int_distribution<int> position(0, 63);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> count(1, 4);
    for (int round = 0; round < 20000; ++round) {
        QByteArray damaged = original;
        for (int i = count(random); i > 0; --i)
            damaged[position(random)] = char(byte(random));
        const std::optional<PcmSound> sound = ParseExact(damaged);
        if (!sound)
            continue;
        ASSERT_TRUE(sound->Channels == 1 || sound->Channels == 2);
        ASSERT_TRUE(sound->BitsPerSample == 8 || sound->BitsPerSample == 16);
        ASSERT_GE(sound->SampleRate, 1);
        ASSERT_LE(sound->SampleRate, 384000);
        ASSERT_GT(sound->Frames.size(), 0);
        ASSERT_EQ(sound->Frames.size() % sound->BytesPerFrame(), 0);
        // At least the 12-byte RIFF header and an 8-byte data chunk header precede the frames, so
        // data can be at most the file size less 20.
        ASSERT_LE(sound->Frames.size(), damaged.size() - 20);
    }
}

TEST(WavFile, ReadsFileAndRefusesWhatIsNoCue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("good.wav"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 50 ms at 8000 Hz is 8000 × 50 / 1000 = 400 frames, the count checked below.
        f.write(ToneWav(440, 50, 8000));
    }
    const std::optional<PcmSound> sound = ReadWavFile(good);
    ASSERT_TRUE(sound.has_value());
    EXPECT_EQ(sound->FrameCount(), 400);

    // Larger than any cue: refused without being read, however valid its
    // start (a sparse file, so it costs no disk space).
    const QString huge = dir.filePath(QStringLiteral("huge.wav"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The data size 0xFFFFFFFF is accepted elsewhere, so only the file's size can cause the
        // refusal.
        f.write(Riff(Fmt() + Data(QByteArray(), 0xFFFFFFFF)));
        ASSERT_TRUE(f.resize(kMaxWavFileBytes + 1));
    }
    EXPECT_FALSE(ReadWavFile(huge).has_value());

    // Nobody ever writes to it: opening it for reading would wait forever.
    const QString pipe = dir.filePath(QStringLiteral("pipe.wav"));
    // mode 0600 limits the FIFO to the test user. Opening it with nobody writing would block, so
    // ReadWavFile must refuse it by file type before opening.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(ReadWavFile(pipe).has_value());

    EXPECT_FALSE(ReadWavFile(dir.filePath(QStringLiteral("missing.wav"))).has_value());
    // A directory path must be refused, not read.
    EXPECT_FALSE(ReadWavFile(dir.path()).has_value());
}

#ifdef TASTAVOX_SOURCE_DIR
// The cues we ship: short, at the level the others play at, without a click
// at either end, and each one different.
TEST(ShippedCues, AreShortCleanAndDistinct)
{
    // Each cue's frames are compared with all those before it, so any two equal cues fail.
    const char *names[] = {"Starten.wav", "Stoppen.wav", "Falsch.wav", "Richtig.wav", "Timeout.wav"};
    std::vector<QByteArray> seen;
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral(TASTAVOX_SOURCE_DIR "/Sounds/") + QString::fromLatin1(name);
        const std::optional<PcmSound> sound = ReadWavFile(path);
        ASSERT_TRUE(sound.has_value());
        // Mono 16-bit is what makes the int16_t view below match one sample per frame.
        EXPECT_EQ(sound->BitsPerSample, 16);
        EXPECT_EQ(sound->Channels, 1);
        const double seconds = double(sound->FrameCount()) / sound->SampleRate;
        EXPECT_GE(seconds, 0.1);
        EXPECT_LE(seconds, 0.5);
        const auto *samples = reinterpret_cast<const std::int16_t *>(sound->Frames.constData());
        const qsizetype n = sound->FrameCount();
        int peak = 0;
        for (qsizetype i = 0; i < n; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        // A peak of 0 gives log10(0), minus infinity, and fails the lower bound. With the bounds
        // here the peak must lie between about 14600 and 18400.
        const double peakDb = 20 * std::log10(peak / 32768.0);
        EXPECT_GT(peakDb, -7.0);
        EXPECT_LT(peakDb, -5.0);
        // 330 of 32768 is about 1 % of full scale, near -40 dB, so a cue must start and end almost
        // at zero.
        EXPECT_LT(std::abs(int(samples[0])), 330);
        EXPECT_LT(std::abs(int(samples[n - 1])), 330);
        for (const QByteArray &other : seen)
            EXPECT_NE(other, sound->Frames);
        seen.push_back(sound->Frames);
    }
}
#endif

} // namespace
