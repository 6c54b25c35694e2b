/*
 * Checks that the data file reader turns a file in any of four encodings into the same list of
 * lines. It also checks that the text reader's line views agree with those lines and stay inside
 * the text they came with. Each case is written into the fixture's temporary folder by Write, read
 * with ReadDataFileLines, then read again with ReadDataFileText. A missing file and a folder of
 * the file's name are told apart by Exists and Read, and both readers give the same message for
 * the folder.
 */
#include "data/DataFileLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DataFileLinesTest : public ::testing::Test {
protected:
    // Writes the bytes under name in the temporary folder, truncating any earlier file of that
    // name, and returns the full path the readers take.
    QString Write(const QString &name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return file.fileName();
    }
    // Builds UTF-16 little-endian bytes behind a byte order mark: each code unit goes low byte
    // first, so 'A' (0x0041) gives 0x41 then 0x00.
    static QByteArray Utf16Le(const QString &text)
    {
        QByteArray bytes("\xFF\xFE", 2);
        for (QChar c : text) {
            bytes.append(static_cast<char>(c.unicode() & 0xFF));
            bytes.append(static_cast<char>(c.unicode() >> 8));
        }
        return bytes;
    }
    QTemporaryDir dir;
};

TEST_F(DataFileLinesTest, ReadsAnyEncodingIntoLines)
{
    // The same two lines four times: a one-byte encoding with CR LF, UTF-8 with a byte order mark
    // and LF, UTF-16 with a bare CR and no final break, and RTF with \par. Each must give exactly
    // these two lines, so a trailing break adds no empty line.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"ansi.txt", QByteArray("; Name=\xC4rger\r\n_A_ = A\r\n")},
        {"utf8bom.txt", QByteArray("\xEF\xBB\xBF; Name=\xC3\x84rger\n_A_ = A\n")},
        {"utf16.txt", Utf16Le(QStringLiteral("; Name=Ärger\r_A_ = A"))},
        {"rtf.txt", QByteArray("{\\rtf1\\ansi ; Name=\\'c4rger\\par _A_ = A\\par}")},
    };
    for (const auto &c : cases) {
        const DataFileLines file = ReadDataFileLines(Write(QString::fromLatin1(c.name), c.bytes));
        EXPECT_TRUE(file.Exists) << c.name;
        EXPECT_TRUE(file.Read()) << c.name;
        EXPECT_TRUE(file.Error.isEmpty()) << c.name;
        EXPECT_EQ(file.Lines, QStringList({QStringLiteral("; Name=Ärger"), QStringLiteral("_A_ = A")})) << c.name;

        // The views name the same lines, and they point into the text that
        // came with them, also after the result was moved.
        DataFileText moved = ReadDataFileText(dir.filePath(QString::fromLatin1(c.name)));
        // All checks below use only the moved-to object, so they pass only if its views still
        // point into its own Text after the move.
        const DataFileText text = std::move(moved);
        EXPECT_TRUE(text.Exists) << c.name;
        EXPECT_TRUE(text.Read()) << c.name;
        ASSERT_EQ(text.Lines.size(), file.Lines.size()) << c.name;
        const QStringView whole = text.Text;
        for (qsizetype i = 0; i < text.Lines.size(); ++i) {
            EXPECT_EQ(text.Lines[i], file.Lines[i]) << c.name;
            // Start and end of each view must lie within Text, so a view into a copy or into freed
            // storage fails here.
            EXPECT_GE(text.Lines[i].data(), whole.data()) << c.name;
            EXPECT_LE(text.Lines[i].data() + text.Lines[i].size(), whole.data() + whole.size()) << c.name;
        }
    }
}

TEST_F(DataFileLinesTest, MissingAndUnreadableAreToldApart)
{
    // A file that is not there gives Exists and Read both false, and no lines.
    const DataFileLines missing = ReadDataFileLines(dir.filePath(QStringLiteral("fehlt.txt")));
    EXPECT_FALSE(missing.Exists);
    EXPECT_FALSE(missing.Read());
    EXPECT_TRUE(missing.Lines.isEmpty());

    // A folder exists but cannot be read: the reader's own message.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ordner.txt")));
    const DataFileLines folder = ReadDataFileLines(dir.filePath(QStringLiteral("ordner.txt")));
    EXPECT_TRUE(folder.Exists);
    EXPECT_FALSE(folder.Read());
    EXPECT_EQ(folder.Error, QStringLiteral("FileTextType konnte nicht ermittelt werden."));
    EXPECT_TRUE(folder.Lines.isEmpty());

    const DataFileText missingText = ReadDataFileText(dir.filePath(QStringLiteral("fehlt.txt")));
    EXPECT_FALSE(missingText.Exists);
    EXPECT_FALSE(missingText.Read());
    EXPECT_TRUE(missingText.Lines.isEmpty());
    const DataFileText folderText = ReadDataFileText(dir.filePath(QStringLiteral("ordner.txt")));
    EXPECT_TRUE(folderText.Exists);
    EXPECT_FALSE(folderText.Read());
    EXPECT_EQ(folderText.Error, folder.Error);
    EXPECT_TRUE(folderText.Lines.isEmpty());
}

} // namespace
