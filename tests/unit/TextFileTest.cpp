#include "data/TextFile.h"

#include "data/Windows1252.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

class TextFileTest : public ::testing::Test {
protected:
    QString Write(const QByteArray &bytes, const QString &name = QStringLiteral("datei.txt"))
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    static QByteArray Utf16Le(const QString &text)
    {
        QByteArray bytes;
        for (QChar c : text) {
            bytes.append(static_cast<char>(c.unicode() & 0xFF));
            bytes.append(static_cast<char>(c.unicode() >> 8));
        }
        return bytes;
    }
    static QByteArray Utf16Be(const QString &text)
    {
        QByteArray bytes;
        for (QChar c : text) {
            bytes.append(static_cast<char>(c.unicode() >> 8));
            bytes.append(static_cast<char>(c.unicode() & 0xFF));
        }
        return bytes;
    }
    QTemporaryDir dir;
};

struct DecodeCase {
    const char *name;
    QByteArray bytes;
    TFileTextType type;
    QString text;
};

QByteArray Bytes(const char *s)
{
    return QByteArray(s);
}
QByteArray Bytes(const char *s, int n)
{
    return QByteArray(s, n);
}

TEST_F(TextFileTest, DetectsAndDecodesEveryEncoding)
{
    const QString german = QStringLiteral("Grüße, Äpfel & Öl – 5 € „gut“");
    const QByteArray asciiPrefix(70000, 'a');
    const QString utf16Long = QStringLiteral("Taste Ä = 0x28, Taste Ö = 0x27\r\n");

    const DecodeCase cases[] = {
        {"empty file", QByteArray(), fttAnsi, QString()},
        {"plain ascii", Bytes("_ESC_ 4 = 1,27,0\r\n"), fttAnsi, QStringLiteral("_ESC_ 4 = 1,27,0\r\n")},
        {"ansi umlauts and 0x80-0x9F",
         Bytes("Gr\xFC\xDF"
               "e \x80 \x84gut\x93 \x85 \x96"),
         fttAnsi, QStringLiteral("Grüße € „gut“ … –")},
        {"ansi undefined bytes keep their code point", Bytes("\x81\x8D\x8F\x90\x9D\xFF"), fttAnsi,
         QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D) + QChar(0xFF)},
        {"utf-8 without mark", german.toUtf8(), fttUtf8, german},
        {"utf-8 four-byte sequence", Bytes("Note \xF0\x9F\x8E\xB5"), fttUtf8, QStringLiteral("Note 🎵")},
        {"utf-8 with mark", Bytes("\xEF\xBB\xBF") + german.toUtf8(), fttUtf8Bom, german},
        {"utf-8 mark then invalid bytes falls back to ansi without the mark",
         Bytes("\xEF\xBB\xBF"
               "Gr\xFC\xDF"
               "e"),
         fttUtf8Bom, QStringLiteral("Grüße")},
        {"rtf header", Bytes("{\\rtf1\\ansi Hallo\\par Welt}"), fttRtf, QStringLiteral("Hallo\r\nWelt")},
        {"rtf after a utf-8 mark is text", Bytes("\xEF\xBB\xBF{\\rtf1 Hallo}"), fttUtf8Bom,
         QStringLiteral("{\\rtf1 Hallo}")},
        {"utf-16 le with mark", Bytes("\xFF\xFE", 2) + Utf16Le(german), fttUnicode, german},
        {"utf-16 be with mark", Bytes("\xFE\xFF", 2) + Utf16Be(german), fttUnicode, german},
        {"utf-16 le without mark by its zero bytes", Utf16Le(utf16Long), fttUnicode, utf16Long},
        {"short utf-16 without mark is never utf-16", Utf16Le(QStringLiteral("Hallo")), fttAnsi,
         QString::fromLatin1(Utf16Le(QStringLiteral("Hallo")))},
        {"ascii sample then utf-8 later is ansi", asciiPrefix + Bytes("\xC3\xBC"), fttAnsi,
         QString::fromLatin1(asciiPrefix) + QStringLiteral("Ã¼")},
        {"one invalid sequence makes the whole file ansi", Bytes("\xC3\xBC ok \xC3"), fttAnsi,
         QStringLiteral("Ã¼ ok Ã")},
        {"overlong form is not utf-8", Bytes("a\xC0\x80"), fttAnsi, QStringLiteral("aÀ€")},
        {"encoded surrogate is not utf-8", Bytes("\xED\xA0\x80"), fttAnsi, QStringLiteral("í\u00A0€")},
        {"above U+10FFFF is not utf-8", Bytes("\xF4\x90\x80\x80"), fttAnsi, QStringLiteral("ô\u0090€€")},
        {"truncated sequence at the end is not utf-8", Bytes("ok \xE2\x82"), fttAnsi, QStringLiteral("ok â‚")},
    };
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(c.bytes);
        EXPECT_EQ(FileTextType(path), c.type);
        TFileTextType detected = fttNone;
        EXPECT_EQ(LoadTextFile(path, detected), c.text);
        EXPECT_EQ(detected, c.type);
        EXPECT_EQ(FileTextTypeOfBytes(c.bytes), c.type);
    }
}

TEST_F(TextFileTest, InvalidUtf8AfterTheFirstBlockIsFoundByTheStreamedCheck)
{
    QByteArray bytes = QStringLiteral("ü").toUtf8() + QByteArray(65536 * 2, 'x') + QByteArray("\xFF");
    EXPECT_EQ(FileTextType(Write(bytes)), fttAnsi);
    bytes.chop(1);
    EXPECT_EQ(FileTextType(Write(bytes)), fttUtf8);
}

TEST_F(TextFileTest, MissingOrUnreadableFileIsNoneAndLoadingSaysSo)
{
    for (const QString &path : {dir.filePath(QStringLiteral("fehlt.txt")), dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(FileTextType(path), fttNone);
        try {
            LoadTextFile(path);
            FAIL() << "no error raised";
        } catch (const TextFileError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("FileTextType konnte nicht ermittelt werden."));
        }
    }
}

TEST_F(TextFileTest, LoadUtf8OrAnsiDropsTheMarkOnlyWhenThereIsMore)
{
    struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {Bytes("\xEF\xBB\xBF"
               "Stra\xC3\x9F"
               "e"),
         QStringLiteral("Straße")},
        {Bytes("\xEF\xBB\xBF"
               "Stra\xDF"
               "e"),
         QStringLiteral("Straße")},
        {Bytes("\xEF\xBB\xBF"), QString()},
        {Bytes("\xEF\xBB"), QStringLiteral("ï»")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LoadUtf8OrAnsi(Write(c.bytes)), c.text) << c.bytes.toHex().toStdString();
}

TEST_F(TextFileTest, TextTooShortForItsMarkDecodesWithoutSkipping)
{
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray(), QString()},
        {Bytes("\xEF"), QStringLiteral("ï")},
        {Bytes("\xEF\xBB"), QStringLiteral("ï»")},
        {Bytes("\xEF\xBB\xBF"), QString()},
        {Bytes("\xC3\xA4"), QStringLiteral("ä")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        // A caller may name the type; the bytes may still lack the mark. They
        // lie in a buffer of exactly their size, so that a read past them is
        // a read off the heap.
        const std::unique_ptr<char[]> exact(new char[c.bytes.size()]);
        std::memcpy(exact.get(), c.bytes.constData(), c.bytes.size());
        EXPECT_EQ(DecodeText(QByteArray::fromRawData(exact.get(), c.bytes.size()), fttUtf8Bom), c.text);
        if (c.bytes.size() < 3) {
            const QString path = Write(c.bytes);
            TFileTextType detected = fttNone;
            EXPECT_EQ(LoadTextFile(path, detected), c.text);
            EXPECT_EQ(LoadUtf8OrAnsi(path), c.text);
        }
    }
}

// Another program rewrites the file all the time, between a marked text and
// the first bytes of a mark, while it is loaded again and again: every load
// gives the text of one version (or of one half-written), never a crash.
TEST_F(TextFileTest, FileRewrittenWhileItIsLoadedGivesTheTextOfOneVersion)
{
    const QString path = Write(QByteArray());
    const QString longText = QStringLiteral("_ESC_ = Escape, die Taste oben links\r\n").repeated(4);
    const QByteArray versions[] = {Bytes("\xEF\xBB\xBF") + longText.toUtf8(), Bytes("\xEF\xBB"), Bytes("\xEF")};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; !done.load(); ++i) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(versions[i % 3]);
        }
    });
    int unexpected = 0;
    for (int i = 0; i < 3000; ++i) {
        try {
            const QString text = LoadTextFile(path);
            if (text != QStringLiteral("ï") && text != QStringLiteral("ï»") && !longText.startsWith(text))
                ++unexpected;
        } catch (const TextFileError &) {
            ++unexpected;
        }
    }
    done = true;
    writer.join();
    EXPECT_EQ(unexpected, 0);
}

TEST_F(TextFileTest, FileAboveTheSizeLimitIsRefusedBeforeItIsRead)
{
    const QString atLimit = Write(QByteArray(kMaxDataFileSize, 'a'), QStringLiteral("grenze.txt"));
    EXPECT_EQ(LoadTextFile(atLimit).size(), kMaxDataFileSize);

    const QString tooLarge = Write(QByteArray(kMaxDataFileSize + 1, 'a'), QStringLiteral("gross.txt"));
    const QString message = QStringLiteral("Die Datei ist zu groß: ") + tooLarge + QStringLiteral(" (mehr als 4 MB).");
    for (const auto &read : {+[](const QString &p) { LoadTextFile(p); }, +[](const QString &p) { LoadUtf8OrAnsi(p); },
                             +[](const QString &p) { LoadTextFileStart(p, 100); }}) {
        try {
            read(tooLarge);
            ADD_FAILURE() << "no error raised";
        } catch (const TextFileError &e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    // Detection holds only a block at a time and still names the type.
    EXPECT_EQ(FileTextType(tooLarge), fttAnsi);
}

// The lines of a text that end within it: what a reader can say about a file
// of which it has seen only the front.
QString CompleteLines(const QString &text)
{
    return text.left(text.lastIndexOf(u'\n') + 1);
}

TEST_F(TextFileTest, StartOfAFileIsItsCompleteLinesDecodedAsTheWholeFileWouldBe)
{
    const QString german = QStringLiteral("; Name=Grüße €\r\n_A_ = Ä\r\n");
    QString longText = german;
    while (longText.size() < 100000)
        longText += QString(98, u'x') + QStringLiteral("\r\n"); // 64 KiB end inside a line
    const QByteArray utf8 = longText.toUtf8();
    const QByteArray mark("\xEF\xBB\xBF");
    const QByteArray fault("\xFF");

    const struct {
        const char *name;
        QByteArray bytes;
        QString start;
    } cases[] = {
        {"short file is whole", german.toUtf8(), german},
        {"short file ends without a break", Bytes("a\r\nb"), QStringLiteral("a\r\nb")},
        {"utf-8", utf8, CompleteLines(QString::fromUtf8(utf8.left(65536)))},
        {"utf-8 made ansi by a fault after the start", utf8 + fault,
         CompleteLines(DecodeWindows1252(utf8.left(65536)))},
        {"utf-8 with mark", mark + utf8, CompleteLines(QString::fromUtf8(utf8.left(65536 - 3)))},
        {"utf-8 mark then a fault after the start", mark + utf8 + fault,
         CompleteLines(DecodeWindows1252(utf8.left(65536 - 3)))},
        {"ansi", EncodeWindows1252(longText), CompleteLines(longText.left(65536))},
        {"utf-16 with mark", Bytes("\xFF\xFE", 2) + Utf16Le(longText), CompleteLines(longText.left(32767))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadTextFileStart(Write(c.bytes), 100), c.start);
    }

    // RTF is cut anywhere in its markup: the start still holds only whole
    // paragraphs, the same as the whole document has.
    const QString rtf = Write("{\\rtf1\\ansi " + EncodeWindows1252(longText).replace("\r\n", "\\par ") + "}");
    const QString start = LoadTextFileStart(rtf, 100);
    EXPECT_TRUE(LoadTextFile(rtf).startsWith(start));
    EXPECT_TRUE(start.endsWith(QStringLiteral("\r\n")));
    EXPECT_GT(start.size(), 60000);
}

TEST_F(TextFileTest, SavedTextReadsBackInEveryType)
{
    const QString text = QStringLiteral("Erste Zeile: Grüße € „gut“\r\nZweite {Zeile} mit \\ und\ttab");
    const TDisplayFont font;
    for (TFileTextType type : {fttAnsi, fttUnicode, fttRtf, fttUtf8, fttUtf8Bom}) {
        SCOPED_TRACE(FileTextTypeName(type));
        const QString path = dir.filePath(QStringLiteral("gespeichert.txt"));
        SaveTextFile(path, text, type, &font);
        TFileTextType detected = fttNone;
        EXPECT_EQ(LoadTextFile(path, detected), text);
        EXPECT_EQ(detected, type);
    }
}

TEST_F(TextFileTest, SavingReplacesALongerFileAndMarksAsStated)
{
    const QString path = Write(QByteArray(1000, 'x'));
    SaveTextFile(path, QStringLiteral("Ä"), fttUtf8Bom);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF\xC3\x84"));
    SaveTextFile(path, QStringLiteral("Ä€"), fttAnsi);
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xC4\x80"));
    SaveTextFile(path, QStringLiteral("Ä"), fttUnicode);
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xFF\xFE\xC4\x00", 4));
}

TEST_F(TextFileTest, SavingIntoAMissingFolderRaises)
{
    EXPECT_THROW(SaveTextFile(dir.filePath(QStringLiteral("fehlt/datei.txt")), QStringLiteral("x"), fttAnsi),
                 TextFileError);
}

} // namespace
