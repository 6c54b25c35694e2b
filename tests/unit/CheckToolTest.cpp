// Runs the list authors' checker as they would, on files written here.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ToolResult {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

ToolResult RunTool(const QStringList &args)
{
    QProcess tool;
    tool.start(QStringLiteral(TASTAVOX_CHECK_TOOL), args);
    EXPECT_TRUE(tool.waitForFinished(30000));
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, tool.readAllStandardOutput(),
            tool.readAllStandardError()};
}

class CheckToolTest : public ::testing::Test {
protected:
    QString Write(const QString &name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    QTemporaryDir dir;
};

TEST_F(CheckToolTest, TypeNamesTheDetectedEncoding)
{
    const struct {
        QByteArray bytes;
        const char *type;
    } cases[] = {
        {QByteArray(), "fttAnsi\n"},
        {QByteArray("\xEF\xBB\xBF_A_ = A"), "fttUtf8Bom\n"},
        {QByteArray("_AE_ = \xC3\x84"), "fttUtf8\n"},
        {QByteArray("{\\rtf1 x}"), "fttRtf\n"},
        {QByteArray("\xFF\xFE_\0", 4), "fttUnicode\n"},
    };
    for (const auto &c : cases) {
        const ToolResult result = RunTool({QStringLiteral("--type"), Write(QStringLiteral("f.txt"), c.bytes)});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, QByteArray(c.type));
    }
    const ToolResult missing = RunTool({QStringLiteral("--type"), dir.filePath(QStringLiteral("fehlt.txt"))});
    EXPECT_EQ(missing.out, QByteArray("fttNone\n"));
}

TEST_F(CheckToolTest, TextPrintsOneUtf8LinePerLine)
{
    const QString ansi = Write(QStringLiteral("ansi.txt"), QByteArray("_AE_ = \xC4\r\n\r\r\n_SZ_ = \xDF\x80"));
    const ToolResult result = RunTool({QStringLiteral("--text"), ansi});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, QByteArray("_AE_ = \xC3\x84\n\n\n_SZ_ = \xC3\x9F\xE2\x82\xAC\n"));

    const QString rtf =
        Write(QStringLiteral("r.rtf"),
              QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Gr\\'fc\\'dfe\\par Stra\\u223?e\\par}"));
    EXPECT_EQ(RunTool({QStringLiteral("--text"), rtf}).out, QByteArray("Gr\xC3\xBC\xC3\x9F"
                                                                       "e\nStra\xC3\x9F"
                                                                       "e\n"));
}

TEST_F(CheckToolTest, UnreadableFileAndUsageErrors)
{
    const ToolResult missing = RunTool({QStringLiteral("--text"), dir.filePath(QStringLiteral("fehlt.txt"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, QByteArray("FileTextType konnte nicht ermittelt werden.\n"));
    EXPECT_TRUE(missing.out.isEmpty());

    EXPECT_EQ(RunTool({}).exitCode, 2);
    EXPECT_EQ(RunTool({QStringLiteral("--type")}).exitCode, 2);
    EXPECT_EQ(RunTool({QStringLiteral("--bogus"), QStringLiteral("x")}).exitCode, 2);
}

TEST_F(CheckToolTest, CataloguesAreLoadedWithTheProgramsOwnLoaders)
{
    const QString names = Write(QStringLiteral("KeyNames.txt"), QByteArray("_STRGL_ 4 = 0x1D,0xA2,0\n"
                                                                           "_C_ 1 = 0x2E | 0x99\n"
                                                                           "_ESC_ 4 = 0x01\n"));
    const QString text = Write(QStringLiteral("KeyText3.txt"), QByteArray("; Name=Kurz\n_C_ = C wie C\xC3\xA4sar\n"));
    const QString good = Write(QStringLiteral("Shortcuts.txt"), QByteArray("_STRG_+_C_ = Kopieren\n"));
    const QString bad =
        Write(QStringLiteral("Shortcuts2.txt"), QByteArray("_STRG_+_C_ = Kopieren\n_strg_+_q_ = Beenden\n"));

    const ToolResult result = RunTool({names, text, good, bad});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(
        QString::fromUtf8(result.out),
        names + QStringLiteral(": 4 Einträge\n") + text +
            QStringLiteral(": 1 Einträge\nfehlt: _STRGL_\nfehlt: _ESC_\n") + good + QStringLiteral(": 1 Einträge\n") +
            bad +
            QStringLiteral(": Fehler in Zeile 2: Die Tastenkennung \"_Q_\" ist in KeyNames.txt nicht vorhanden.\n"));

    EXPECT_EQ(RunTool({names, good}).exitCode, 0);

    const QString missing = dir.filePath(QStringLiteral("Shortcuts9.txt"));
    const ToolResult notFound = RunTool({missing});
    EXPECT_EQ(notFound.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(notFound.out),
              missing + QStringLiteral(": Die Shortcutdatei wurde nicht gefunden:\n") + missing + u'\n');

    const QString empty = Write(QStringLiteral("KeyNames2.txt"), QByteArray("; nichts\n"));
    EXPECT_EQ(RunTool({empty}).exitCode, 1);

    EXPECT_EQ(RunTool({Write(QStringLiteral("liste.txt"), QByteArray("x"))}).exitCode, 2);
}

TEST_F(CheckToolTest, FaultyNoneTemplateIsReportedForEachAlternative)
{
    Write(QStringLiteral("KeyNames.txt"), QByteArray("_C_ 1 = 0x2E\n"));
    const QString faulty =
        Write(QStringLiteral("KeyText1.txt"), QByteArray("_C_ = C\n_NONE_ = Taste {%d|%s|%1:x} von %2:d\n"));
    const ToolResult bad = RunTool({faulty});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(bad.out),
              faulty + QStringLiteral(": 2 Einträge\nfehlerhafte Vorlage: _NONE_ = Taste %s von %2:d (erlaubt sind nur "
                                      "ganze Zahlen wie %d oder %x, höchstens drei)\n"));

    const QString good =
        Write(QStringLiteral("KeyText2.txt"), QByteArray("_C_ = C\n_NONE_ = Taste {%d|%1:X|%-4u} %%\n"));
    const ToolResult fine = RunTool({good});
    EXPECT_EQ(fine.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(fine.out), good + QStringLiteral(": 2 Einträge\n"));
}

} // namespace
