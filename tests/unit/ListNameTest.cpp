// The list name is read from the front of a file only: the menus ask every
// numbered list for it, and a stray large file must not hold them.

#include "data/ListName.h"

#include "data/TextFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ListNameTest : public ::testing::Test {
protected:
    QString Write(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("Shortcuts1.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

// Lines of 100 bytes up to the given size.
QByteArray Filler(qsizetype size)
{
    QByteArray line(98, 'x');
    line += "\r\n";
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += line;
    return bytes;
}

TEST_F(ListNameTest, NameIsFoundInTheFrontOfTheFileOnly)
{
    const QByteArray name("; Name=Textverarbeitung\r\n");
    const QByteArray entry("_STRG_+_C_ = Kopieren\r\n");
    const struct {
        const char *what;
        QByteArray bytes;
        const char *expected;
    } cases[] = {
        {"name line first", name + entry, "Textverarbeitung"},
        {"name line after other lines", entry + entry + name, "Textverarbeitung"},
        {"name line first in a long file", name + Filler(3 << 20), "Textverarbeitung"},
        {"name line last in a short utf-8 file",
         "\xEF\xBB\xBF" + Filler(60000) +
             "; Name=Gr\xC3\xBC\xC3\x9F"
             "e\r\n",
         "Grüße"},
        {"name line only after the first 64 KiB", Filler(70000) + name, "Vorgabe"},
        {"name line cut by the end of the first 64 KiB", Filler(65500) + QByteArray(18, 'y') + "\r\n" + name,
         "Vorgabe"},
        {"name line first in a file above the size limit", name + Filler(kMaxDataFileSize), "Vorgabe"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ListenNameLesen(Write(c.bytes), QStringLiteral("Vorgabe")), QString::fromUtf8(c.expected));
    }
}

} // namespace
