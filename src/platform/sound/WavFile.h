#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// Uncompressed PCM as a RIFF/WAVE file holds it, ready for a sound server.
struct PcmSound {
    int SampleRate = 0;
    int Channels = 0;      // 1 or 2
    int BitsPerSample = 0; // 8 (unsigned) or 16 (signed, little-endian)
    QByteArray Frames;     // whole frames only, interleaved, as stored

    int BytesPerFrame() const { return Channels * BitsPerSample / 8; }
    qsizetype FrameCount() const { return BytesPerFrame() > 0 ? Frames.size() / BytesPerFrame() : 0; }
};

// Files larger than this are not cues; refusing them keeps a stray file
// from being read into memory.
constexpr qint64 kMaxWavFileBytes = 16 * 1024 * 1024;

// The sound of a RIFF/WAVE file's bytes, or nothing when they are not a
// PCM WAV with 8 or 16 bits, one or two channels and at least one frame.
// Never reads outside `bytes`.
std::optional<PcmSound> ParseWav(QByteArrayView bytes);

// Reads and parses a file of at most kMaxWavFileBytes.
std::optional<PcmSound> ReadWavFile(const QString &path);
