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

// Warnings for the keys that stop a mode, each on a line of its own.
const QString kNoSpace = QStringLiteral(
    "Warnung: keine Taste mit den Codes von Leertaste (Scancode 57, Tastencode 32), die mit Strg die Tasten-Modi "
    "beendet.\n");
const QString kNoLeftCtrl = QStringLiteral("Warnung: keine Taste mit den Codes von Strg links (Scancode 29, Tastencode "
                                           "162), die mit der Leertaste die Tasten-Modi beendet.\n");
const QString kNoRightCtrl =
    QStringLiteral("Warnung: keine Taste mit den Codes von Strg rechts (Scancode 29, "
                   "Tastencode 163, erweitert), die mit der Leertaste die Tasten-Modi beendet.\n");
const QString kNoAlt = QStringLiteral(
    "Warnung: keine Taste mit den Codes von Alt (Scancode 56, Tastencode 164), die mit F4 das Programm beendet.\n");
const QString kNoF4 = QStringLiteral(
    "Warnung: keine Taste mit den Codes von F4 (Scancode 62, Tastencode 115), die mit Alt das Programm beendet.\n");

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
    const QString absent = dir.filePath(QStringLiteral("fehlt.txt"));
    const ToolResult missing = RunTool({QStringLiteral("--type"), absent});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, QByteArray("fttNone\n"));
    EXPECT_EQ(QString::fromUtf8(missing.err), QStringLiteral("Die Datei wurde nicht gefunden: ") + absent + u'\n');

    const ToolResult folder = RunTool({QStringLiteral("--type"), dir.path()});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_EQ(folder.out, QByteArray("fttNone\n"));
    EXPECT_EQ(folder.err, QByteArray("FileTextType konnte nicht ermittelt werden.\n"));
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
        names + QStringLiteral(": 4 Einträge\n") + kNoSpace + kNoRightCtrl + kNoAlt + kNoF4 + text +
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

TEST_F(CheckToolTest, StopKeysAreLookedForByTheirCodesAndWarningsKeepTheExitCode)
{
    const QString stopKeys = QStringLiteral("_SPACE_ 1 = 0x39,0x20,0\n"
                                            "_CTRL1_ 4 = 0x1D,0xA2,0\n"
                                            "_CTRL2_ 4 = 0x1D,0xA3,1\n"
                                            "_MENU_ 4 = 0x38,0xA4,0\n"
                                            "_FUNKTION4_ 4 = 0x3E,0x73,0\n");
    const QString escapeMissing = QStringLiteral(
        "Warnung: keine Taste mit den Codes von Escape (Scancode 1, Tastencode 27), die lange gehalten die "
        "Shortcut-Modi beendet.\n");
    const struct {
        const char *what;
        QString catalogue;
        QString warnings;
    } cases[] = {
        {"every stop key, under any name but escape's", QStringLiteral("_ESC_ 4 = 0x01,0x1B,0\n") + stopKeys,
         QString()},
        {"escape by its scan code alone", QStringLiteral("_ESC_ 4 = 1\n") + stopKeys, QString()},
        {"escape by its virtual-key code alone", QStringLiteral("_ESC_ 0 = 0,0x1B\n") + stopKeys, QString()},
        {"no escape", stopKeys, escapeMissing},
        {"escape with the extended flag is another key", QStringLiteral("_ESC_ 4 = 1,0x1B,1\n") + stopKeys,
         escapeMissing},
        {"nothing at all", QStringLiteral("_A_ 1 = 0x1E,0x41,0\n"),
         escapeMissing + kNoSpace + kNoLeftCtrl + kNoRightCtrl + kNoAlt + kNoF4},
        {"an earlier line takes the codes of escape",
         QStringLiteral("; Kopf\n_X_ 0 = 0,27\n_ESC_ 4 = 1,27,0\n") + stopKeys,
         QStringLiteral("Warnung: die Codes von Escape (Scancode 1, Tastencode 27) gehören schon zu _X_ in Zeile 2, "
                        "nicht zu _ESC_ in Zeile 3: Escape wird unter diesem Namen angesagt.\n")},
        {"escape under another name only", QStringLiteral("_ESCAPE_ 4 = 1,27,0\n") + stopKeys,
         QStringLiteral("Warnung: die Codes von Escape (Scancode 1, Tastencode 27) gehören zu _ESCAPE_ in Zeile 1, "
                        "nicht zu _ESC_: Escape wird unter diesem Namen angesagt.\n")},
        {"an earlier line takes the codes of F4", QStringLiteral("_ESC_ 4 = 1\n_FUNK_ 4 = 0x3E\n") + stopKeys,
         QStringLiteral("Warnung: die Codes von F4 (Scancode 62, Tastencode 115) gehören schon zu _FUNK_ in Zeile 2, "
                        "nicht zu _FUNKTION4_ in Zeile 7.\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString names = Write(QStringLiteral("KeyNames.txt"), c.catalogue.toUtf8());
        const ToolResult result = RunTool({names});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(QString::fromUtf8(result.out).section(u'\n', 1), c.warnings);
    }
}

TEST_F(CheckToolTest, FileAboveTheSizeLimitIsReportedNotRead)
{
    const QString large = Write(QStringLiteral("KeyText4.txt"), QByteArray("_A_ = A\n") + QByteArray(4 << 20, ' '));
    const ToolResult result = RunTool({large});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(result.out),
              large + QStringLiteral(": Die Datei ist zu groß: ") + large + QStringLiteral(" (mehr als 4 MB).\n"));
    const ToolResult text = RunTool({QStringLiteral("--text"), large});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(text.err),
              QStringLiteral("Die Datei ist zu groß: ") + large + QStringLiteral(" (mehr als 4 MB).\n"));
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
