#include "data/TextFile.h"

#include "data/RtfRef.h"
#include "data/TextUtils.h"
#include "data/Utf8Validator.h"
#include "data/Windows1252.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr qsizetype kSampleSize = 65536;

const QString kTypeUnknown = QStringLiteral("FileTextType konnte nicht ermittelt werden.");

bool StartsWith(const QByteArray &bytes, std::initializer_list<unsigned char> prefix)
{
    if (bytes.size() < static_cast<qsizetype>(prefix.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char b : prefix)
        if (static_cast<unsigned char>(bytes[i++]) != b)
            return false;
    return true;
}

bool HasHighByte(const QByteArray &bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// Steps that need only the sample; fttNone means "look at the whole file".
TFileTextType TypeFromSample(const QByteArray &sample, bool &checkUtf8)
{
    checkUtf8 = false;
    if (sample.isEmpty())
        return fttAnsi;
    if (sample.size() >= 4 && StartsWith(sample, {0x7B, 0x5C, 0x72, 0x74}))
        return fttRtf;
    if (StartsWith(sample, {0xEF, 0xBB, 0xBF}))
        return fttUtf8Bom;
    if (StartsWith(sample, {0xFF, 0xFE}) || StartsWith(sample, {0xFE, 0xFF}))
        return fttUnicode;

    const qsizetype n = sample.size();
    qsizetype zeros = 0, evenZeros = 0, oddZeros = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (sample[i] == 0) {
            ++zeros;
            (i % 2 == 0 ? evenZeros : oddZeros)++;
        }
    }
    if (n >= 32 && zeros > n / 10 && (evenZeros > (7 * zeros) / 10 || oddZeros > (7 * zeros) / 10))
        return fttUnicode;

    if (HasHighByte(sample)) {
        checkUtf8 = true;
        return fttNone;
    }
    return fttAnsi;
}

QString DecodeUtf8Strict(const char *data, qsizetype size)
{
    if (!IsWellFormedUtf8(data, static_cast<std::size_t>(size)))
        throw TextFileError(QStringLiteral("Die Datei enthält ungültige UTF-8-Zeichen."));
    return QString::fromUtf8(data, size);
}

QString DecodeUtf16(const QByteArray &bytes)
{
    bool bigEndian = false;
    qsizetype start = 0;
    if (StartsWith(bytes, {0xFF, 0xFE})) {
        start = 2;
    } else if (StartsWith(bytes, {0xFE, 0xFF})) {
        bigEndian = true;
        start = 2;
    }
    // A dangling odd byte at the end cannot form a character and is dropped.
    const qsizetype units = (bytes.size() - start) / 2;
    QString text(units, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData()) + start;
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned lo = in[2 * i + (bigEndian ? 1 : 0)];
        const unsigned hi = in[2 * i + (bigEndian ? 0 : 1)];
        out[i] = static_cast<char16_t>(lo | (hi << 8));
    }
    return text;
}

QByteArray ReadAll(const QString &fileName)
{
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        throw TextFileError(QStringLiteral("Die Datei konnte nicht geöffnet werden: ") + fileName);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TextFileError(QStringLiteral("Die Datei konnte nicht gelesen werden: ") + fileName);
    return bytes;
}

} // namespace

TextFileError::TextFileError(const QString &message) : std::runtime_error(message.toStdString()), FMessage(message) {}

const char *FileTextTypeName(TFileTextType type)
{
    switch (type) {
    case fttNone: return "fttNone";
    case fttAnsi: return "fttAnsi";
    case fttUnicode: return "fttUnicode";
    case fttRtf: return "fttRtf";
    case fttUtf8: return "fttUtf8";
    case fttUtf8Bom: return "fttUtf8Bom";
    }
    return "fttNone";
}

TFileTextType FileTextType(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists() || !info.isFile())
        return fttNone;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fttNone;
    const QByteArray sample = file.read(kSampleSize);
    if (file.error() != QFileDevice::NoError)
        return fttNone;

    bool checkUtf8 = false;
    const TFileTextType type = TypeFromSample(sample, checkUtf8);
    if (!checkUtf8)
        return type;

    // The whole file is validated again from its start, in blocks, so that a
    // large file is never held in memory for detection.
    if (!file.seek(0))
        return fttNone;
    Utf8Validator validator;
    QByteArray block(kSampleSize, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(block.data(), kSampleSize);
        if (got < 0)
            return fttNone;
        if (got == 0)
            break;
        if (!validator.Feed(reinterpret_cast<const unsigned char *>(block.constData()), static_cast<std::size_t>(got)))
            return fttAnsi;
    }
    return validator.Finish() ? fttUtf8 : fttAnsi;
}

TFileTextType FileTextTypeOfBytes(const QByteArray &bytes)
{
    bool checkUtf8 = false;
    const TFileTextType type = TypeFromSample(bytes.left(kSampleSize), checkUtf8);
    if (!checkUtf8)
        return type;
    return IsWellFormedUtf8(bytes.constData(), static_cast<std::size_t>(bytes.size())) ? fttUtf8 : fttAnsi;
}

QString DecodeText(const QByteArray &bytes, TFileTextType type)
{
    switch (type) {
    case fttNone:
        throw TextFileError(kTypeUnknown);
    case fttUnicode:
        return DecodeUtf16(bytes);
    case fttRtf: {
        TRtfRef rtf;
        rtf.LoadRtf(bytes);
        return rtf.Text();
    }
    case fttUtf8:
        return DecodeUtf8Strict(bytes.constData(), bytes.size());
    case fttUtf8Bom:
        try {
            return DecodeUtf8Strict(bytes.constData() + 3, bytes.size() - 3);
        } catch (const TextFileError &) {
            return DecodeUtf8OrAnsi(bytes);
        }
    case fttAnsi:
        break;
    }
    return DecodeWindows1252(bytes);
}

QString LoadTextFile(const QString &fileName, TFileTextType &detectedType)
{
    detectedType = FileTextType(fileName);
    if (detectedType == fttNone)
        throw TextFileError(kTypeUnknown);
    return DecodeText(ReadAll(fileName), detectedType);
}

QString LoadTextFile(const QString &fileName)
{
    TFileTextType ignored;
    return LoadTextFile(fileName, ignored);
}

QString DecodeUtf8OrAnsi(const QByteArray &bytes)
{
    const qsizetype skip = (bytes.size() > 2 && StartsWith(bytes, {0xEF, 0xBB, 0xBF})) ? 3 : 0;
    try {
        return DecodeUtf8Strict(bytes.constData() + skip, bytes.size() - skip);
    } catch (const TextFileError &) {
        // Windows-1252 maps every byte, so this fallback cannot fail.
        return DecodeWindows1252(bytes.constData() + skip, bytes.size() - skip);
    }
}

QString LoadUtf8OrAnsi(const QString &fileName)
{
    return DecodeUtf8OrAnsi(ReadAll(fileName));
}

void SaveTextFile(const QString &fileName, const QString &text, TFileTextType type, const TDisplayFont *font)
{
    QByteArray bytes;
    switch (type) {
    case fttRtf: {
        TRtfRef rtf;
        if (font)
            rtf.SetFont(*font);
        rtf.SetLines(SplitLines(text));
        bytes = rtf.SaveRtf();
        break;
    }
    case fttUnicode: {
        bytes.append("\xFF\xFE", 2);
        for (QChar c : text) {
            bytes.append(static_cast<char>(c.unicode() & 0xFF));
            bytes.append(static_cast<char>(c.unicode() >> 8));
        }
        break;
    }
    case fttUtf8:
        bytes = text.toUtf8();
        break;
    case fttUtf8Bom:
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        break;
    case fttNone:
    case fttAnsi:
        bytes = EncodeWindows1252(text);
        break;
    }

    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw TextFileError(QStringLiteral("Die Datei konnte nicht geschrieben werden: ") + fileName + QStringLiteral(" (")
                            + file.errorString() + QStringLiteral(")"));
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw TextFileError(QStringLiteral("Die Datei konnte nicht geschrieben werden: ") + fileName + QStringLiteral(" (")
                            + file.errorString() + QStringLiteral(")"));
}
