#include "data/TextFile.h"

#include "data/RtfRef.h"
#include "data/TextUtils.h"
#include "data/Utf8Validator.h"
#include "data/Windows1252.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

constexpr qsizetype kSampleSize = 65536;

const QString kTypeUnknown = QStringLiteral("FileTextType konnte nicht ermittelt werden.");

bool StartsWith(QByteArrayView bytes, std::initializer_list<unsigned char> prefix)
{
    if (bytes.size() < static_cast<qsizetype>(prefix.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char b : prefix)
        if (static_cast<unsigned char>(bytes[i++]) != b)
            return false;
    return true;
}

bool HasHighByte(QByteArrayView bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// Steps that need only the sample; fttNone means "look at the whole file".
TFileTextType TypeFromSample(QByteArrayView sample, bool &checkUtf8)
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

QString TooLarge(const QString &fileName)
{
    return QStringLiteral("Die Datei ist zu groß: %1 (mehr als %2 MB).").arg(fileName).arg(kMaxDataFileSize >> 20);
}

// Opens only plain files: a folder, a device or a pipe is no data file.
bool OpenForReading(QFile &file, const QString &fileName)
{
    return QFileInfo(fileName).isFile() && file.open(QIODevice::ReadOnly);
}

// Appends up to maxBytes from the file's current position. False on a read
// error.
bool ReadUpTo(QFile &file, QByteArray &bytes, qint64 maxBytes)
{
    while (maxBytes > 0) {
        const qsizetype before = bytes.size();
        const qint64 want = std::min<qint64>(maxBytes, kSampleSize);
        bytes.resize(before + want);
        const qint64 got = file.read(bytes.data() + before, want);
        bytes.resize(before + std::max<qint64>(got, 0));
        if (got < 0)
            return false;
        if (got == 0)
            break;
        maxBytes -= got;
    }
    return true;
}

// The whole file, read once: the type is decided on the very bytes that are
// decoded, so a file rewritten meanwhile can never pair the type of one
// version with the bytes of another. The size is checked before and while
// reading, so a file that grows after the check is cut off at the limit too.
// False when the file cannot be opened or read.
bool ReadWhole(const QString &fileName, QByteArray &bytes)
{
    QFile file(fileName);
    if (!OpenForReading(file, fileName))
        return false;
    if (file.size() > kMaxDataFileSize)
        throw TextFileError(TooLarge(fileName));
    bytes.reserve(file.size() + kSampleSize);
    if (!ReadUpTo(file, bytes, kMaxDataFileSize + 1))
        return false;
    if (bytes.size() > kMaxDataFileSize)
        throw TextFileError(TooLarge(fileName));
    return true;
}

// Keeps only complete lines: the text after the last line break may be the
// front of a longer line.
QString CompleteLines(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] != u'\r' && text[end - 1] != u'\n')
        --end;
    return text.left(end);
}

} // namespace

TextFileError::TextFileError(const QString &message) : std::runtime_error(message.toStdString()), FMessage(message) {}

const char *FileTextTypeName(TFileTextType type)
{
    switch (type) {
    case fttNone:
        return "fttNone";
    case fttAnsi:
        return "fttAnsi";
    case fttUnicode:
        return "fttUnicode";
    case fttRtf:
        return "fttRtf";
    case fttUtf8:
        return "fttUtf8";
    case fttUtf8Bom:
        return "fttUtf8Bom";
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

    // The sample is validated as it is, the rest streams in blocks after it,
    // so that a large file is never held in memory for detection.
    Utf8Validator validator;
    if (!validator.Feed(reinterpret_cast<const unsigned char *>(sample.constData()),
                        static_cast<std::size_t>(sample.size())))
        return fttAnsi;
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
    const TFileTextType type =
        TypeFromSample(QByteArrayView(bytes).first(std::min(bytes.size(), kSampleSize)), checkUtf8);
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
        // The type may come from the caller: without the mark in front there
        // is nothing to skip.
        if (!StartsWith(bytes, {0xEF, 0xBB, 0xBF}))
            return DecodeUtf8OrAnsi(bytes);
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
    detectedType = fttNone;
    QByteArray bytes;
    if (!ReadWhole(fileName, bytes))
        throw TextFileError(kTypeUnknown);
    detectedType = FileTextTypeOfBytes(bytes);
    return DecodeText(bytes, detectedType);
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
    QByteArray bytes;
    if (!ReadWhole(fileName, bytes))
        throw TextFileError(QStringLiteral("Die Datei konnte nicht gelesen werden: ") + fileName);
    return DecodeUtf8OrAnsi(bytes);
}

QString LoadTextFileStart(const QString &fileName, qsizetype maxBytes)
{
    QFile file(fileName);
    if (!OpenForReading(file, fileName))
        throw TextFileError(kTypeUnknown);
    if (file.size() > kMaxDataFileSize)
        throw TextFileError(TooLarge(fileName));
    QByteArray head;
    if (!ReadUpTo(file, head, std::max(maxBytes, kSampleSize)))
        throw TextFileError(kTypeUnknown);

    bool checkUtf8 = false;
    TFileTextType type = TypeFromSample(QByteArrayView(head).first(std::min(head.size(), kSampleSize)), checkUtf8);
    // Whether UTF-8 holds is a property of the whole file, so the rest is
    // still validated, in blocks and without decoding it; any other type is
    // known from the sample, and one more block tells whether there is more.
    const bool utf8Matters = checkUtf8 || type == fttUtf8Bom;
    const qsizetype markSize = type == fttUtf8Bom ? 3 : 0;
    Utf8Validator validator;
    bool valid = validator.Feed(reinterpret_cast<const unsigned char *>(head.constData()) + markSize,
                                static_cast<std::size_t>(head.size() - markSize));
    bool complete = true;
    qint64 total = head.size();
    QByteArray block(kSampleSize, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(block.data(), kSampleSize);
        if (got < 0)
            throw TextFileError(kTypeUnknown);
        if (got == 0)
            break;
        complete = false;
        total += got;
        if (total > kMaxDataFileSize)
            throw TextFileError(TooLarge(fileName));
        if (!utf8Matters || !valid)
            break;
        valid =
            validator.Feed(reinterpret_cast<const unsigned char *>(block.constData()), static_cast<std::size_t>(got));
    }
    if (complete)
        return DecodeText(head, FileTextTypeOfBytes(head));
    if (utf8Matters && valid)
        valid = validator.Finish(); // the loop above read to the end
    if (checkUtf8)
        type = valid ? fttUtf8 : fttAnsi;

    // Only the front is decoded: the cut may split a character or an RTF
    // group, and what it damages lies after the last line break.
    QString text;
    switch (type) {
    case fttUtf8:
        text = QString::fromUtf8(head);
        break;
    case fttUtf8Bom:
        text = valid ? QString::fromUtf8(head.constData() + markSize, head.size() - markSize)
                     : DecodeWindows1252(head.constData() + markSize, head.size() - markSize);
        break;
    default:
        text = DecodeText(head, type);
        break;
    }
    return CompleteLines(text);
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
        throw TextFileError(QStringLiteral("Die Datei konnte nicht geschrieben werden: ") + fileName +
                            QStringLiteral(" (") + file.errorString() + QStringLiteral(")"));
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw TextFileError(QStringLiteral("Die Datei konnte nicht geschrieben werden: ") + fileName +
                            QStringLiteral(" (") + file.errorString() + QStringLiteral(")"));
}
