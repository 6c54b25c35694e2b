// Braille through a real brltty whose "display" is this test: brltty's
// Virtual driver (-b vr) talks a line protocol over a socket and reports
// every text it would put on the cells as a "Visual" line.
#include "ServiceHelpers.h"
#include "platform/brlapi/BrlapiDisplay.h"
#include "speech/ScreenReaderDriverSpeechd.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <sys/types.h>

using namespace ScreenReaderTest;

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char *Name, const QByteArray &Value) : FName(Name), FHad(qEnvironmentVariableIsSet(Name))
    {
        FOld = qgetenv(Name);
        qputenv(Name, Value);
    }
    ~ScopedEnv()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char *FName;
    bool FHad;
    QByteArray FOld;
};

// A BrlAPI host number nobody uses on this machine. brltty holds a lock file
// with its pid beside the socket while it serves; one that ended without
// tidying up leaves both behind, and then blocks the number for good.
int FreeBrlapiHost()
{
    for (int Host = 40; Host < 100; ++Host) {
        const QString Lock = QStringLiteral("/var/lib/BrlAPI/.%1").arg(Host);
        QFile LockFile(Lock);
        if (!LockFile.open(QIODevice::ReadOnly))
            return Host;
        const QByteArray Pid = LockFile.readAll().trimmed();
        if (!Pid.isEmpty() && !QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(Pid))) {
            QFile::remove(Lock);
            QFile::remove(QStringLiteral("/var/lib/BrlAPI/%1").arg(Host));
            return Host;
        }
    }
    return -1;
}

// "Visual" lines carry the text as a quoted string with \" \\ and \Xhh.
QString Unquote(const QByteArray &Quoted)
{
    QByteArray Bytes;
    for (qsizetype I = 1; I < Quoted.size() - 1; ++I) {
        if (Quoted[I] == '\\' && I + 1 < Quoted.size() - 1) {
            const char Next = Quoted[++I];
            if ((Next == 'X' || Next == 'x') && I + 2 < Quoted.size()) {
                Bytes += char(Quoted.mid(I + 1, 2).toInt(nullptr, 16));
                I += 2;
            } else {
                Bytes += Next;
            }
        } else {
            Bytes += Quoted[I];
        }
    }
    return QString::fromUtf8(Bytes);
}

class Brltty {
public:
    static constexpr int Cells = 40;

    ~Brltty() { Quit(); }

    ::testing::AssertionResult Start()
    {
        const QString Program = QStandardPaths::findExecutable(QStringLiteral("brltty"), {"/usr/bin", "/bin", "/sbin"});
        if (Program.isEmpty())
            return ::testing::AssertionFailure() << "brltty is missing: run scripts/install-deps";
        if (!FFolder.isValid())
            return ::testing::AssertionFailure() << "no temporary folder";
        if (FHost < 0)
            FHost = FreeBrlapiHost();
        if (FHost < 0)
            return ::testing::AssertionFailure() << "no free BrlAPI host number in /var/lib/BrlAPI";
        const QString Socket = FFolder.filePath(QStringLiteral("vr.sock"));
        QFile::remove(Socket);
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        EndWithParent(FProcess);
        FProcess.start(Program, {QStringLiteral("-n"), QStringLiteral("-e"), QStringLiteral("-Z"), QStringLiteral("-b"),
                                 QStringLiteral("vr"), QStringLiteral("-d"), QStringLiteral("server:") + Socket,
                                 QStringLiteral("-x"), QStringLiteral("no"), QStringLiteral("-s"), QStringLiteral("no"),
                                 QStringLiteral("-A"), QStringLiteral("auth=none,host=:%1").arg(FHost),
                                 QStringLiteral("-f"), QStringLiteral("/dev/null"), QStringLiteral("-F"),
                                 QStringLiteral("/dev/null"), QStringLiteral("-W"), FFolder.path(),
                                 QStringLiteral("-U"), FFolder.path(), QStringLiteral("-l"), QStringLiteral("warning"),
                                 // brltty holds its start message for seconds
                                 // and answers BrlAPI only afterwards.
                                 QStringLiteral("-M"), QStringLiteral("10")});
        if (!FProcess.waitForStarted(10000))
            return ::testing::AssertionFailure() << "cannot start brltty";
        if (!WaitUntil([&] { return QFileInfo::exists(Socket) || FProcess.state() != QProcess::Running; }, 20000) ||
            FProcess.state() != QProcess::Running)
            return ::testing::AssertionFailure()
                   << "brltty did not offer its virtual display: " << FProcess.readAll().constData();
        // On a busy machine the socket file can be there a moment before
        // brltty listens on it, and a connection is refused: tried again.
        const bool Connected = WaitUntil(
            [&] {
                FDisplay.abort();
                FDisplay.connectToServer(Socket);
                return FDisplay.waitForConnected(1000);
            },
            20000);
        if (!Connected)
            return ::testing::AssertionFailure() << "cannot connect to brltty's virtual display";
        FDisplay.write("cells " + QByteArray::number(Cells) + "\n");
        FDisplay.flush();
        // brltty greets with its start message once the display is in use,
        // and its API answers from then on.
        if (!WaitUntil([&] { return !Visuals().isEmpty(); }))
            return ::testing::AssertionFailure()
                   << "brltty never wrote to the display: " << FProcess.readAll().constData();
        FHostEnv = std::make_unique<ScopedEnv>("BRLAPI_HOST", ":" + QByteArray::number(FHost));
        // Its API keeps a client waiting while the start message is still
        // up, for about a second: longer than a display waits for an answer.
        BrlapiDisplay Probe;
        if (!WaitUntil([&] { return Probe.Show(QStringLiteral("bereit")); }, 20000))
            return ::testing::AssertionFailure() << "brltty's API never answered";
        return ::testing::AssertionSuccess();
    }

    void Quit()
    {
        Resume();
        FDisplay.abort();
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.terminate();
            if (!FProcess.waitForFinished(10000)) {
                FProcess.kill();
                FProcess.waitForFinished(10000);
            }
        }
    }

    // Texts the display was given, oldest first.
    QStringList Visuals()
    {
        FPending += FDisplay.readAll();
        qsizetype End;
        while ((End = FPending.indexOf('\n')) >= 0) {
            const QByteArray Line = FPending.left(End).trimmed();
            FPending.remove(0, End + 1);
            if (Line.startsWith("Visual "))
                FVisuals << Unquote(Line.mid(7).trimmed());
        }
        return FVisuals;
    }

    QString Shown() { return Visuals().isEmpty() ? QString() : FVisuals.constLast(); }

    bool WaitForShown(const QString &Text)
    {
        return WaitUntil([&] { return Shown() == Text.leftJustified(Cells, QLatin1Char(' '), true); });
    }

    int Host() const { return FHost; }

    // brltty stopped in its tracks: connections stay open, nothing answers.
    void Pause() { ::kill(pid_t(FProcess.processId()), SIGSTOP); }
    void Resume() { ::kill(pid_t(FProcess.processId()), SIGCONT); }

private:
    QTemporaryDir FFolder;
    int FHost = -1;
    QProcess FProcess;
    QLocalSocket FDisplay;
    QByteArray FPending;
    QStringList FVisuals;
    std::unique_ptr<ScopedEnv> FHostEnv;
};

} // namespace

TEST(Braille, TextReachesTheDisplayUnchanged)
{
    Brltty Display;
    ASSERT_TRUE(Display.Start());
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    const QStringList Texts = {QStringLiteral("Drücke \"Strg\"+\"C\""), QStringLiteral("Richtig. ÄÖÜ ß \\ '")};
    for (const QString &Text : Texts) {
        EXPECT_TRUE(Driver.Braille(Text));
        EXPECT_TRUE(Display.WaitForShown(Text)) << "display shows: " << Display.Shown().toStdString();
    }
}

TEST(Braille, LongTextFillsTheCells)
{
    Brltty Display;
    ASSERT_TRUE(Display.Start());
    BrlapiDisplay Api;
    const QString Long = QStringLiteral("Shortcuts prüfen: Führe aus: Kopieren in die Zwischenablage");
    EXPECT_TRUE(Api.Show(Long));
    EXPECT_EQ(Api.Width(), unsigned(Brltty::Cells));
    EXPECT_TRUE(Display.WaitForShown(Long.left(Brltty::Cells))) << Display.Shown().toStdString();
}

// A screen reader holding the display gets it back once the text is
// released: its next text is shown, which it would not be under ours.
TEST(Braille, ReleaseHandsTheDisplayBack)
{
    Brltty Display;
    ASSERT_TRUE(Display.Start());
    BrlapiDisplay ScreenReader;
    ASSERT_TRUE(ScreenReader.Show(QStringLiteral("Orca Fokus")));
    ASSERT_TRUE(Display.WaitForShown(QStringLiteral("Orca Fokus")));

    BrlapiDisplay Api;
    ASSERT_TRUE(Api.Show(QStringLiteral("Tastavox")));
    ASSERT_TRUE(Display.WaitForShown(QStringLiteral("Tastavox")));
    Api.Release();
    EXPECT_TRUE(ScreenReader.Show(QStringLiteral("Orca weiter")));
    EXPECT_TRUE(Display.WaitForShown(QStringLiteral("Orca weiter"))) << Display.Shown().toStdString();

    // Taken again on the next text.
    EXPECT_TRUE(Api.Show(QStringLiteral("wieder")));
    EXPECT_TRUE(Display.WaitForShown(QStringLiteral("wieder")));
}

TEST(Braille, NoBrlttyMeansFalse)
{
    const int Host = FreeBrlapiHost();
    ASSERT_GE(Host, 0);
    ScopedEnv Nowhere("BRLAPI_HOST", ":" + QByteArray::number(Host));
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    EXPECT_FALSE(Driver.Braille(QStringLiteral("Hallo")));
    EXPECT_FALSE(Driver.Display().IsConnected());
}

// brltty going away under an open connection must not end the program
// (SIGPIPE, BrlAPI's exception handler); it is found again when it is back.
TEST(Braille, BrlttyQuittingAndComingBack)
{
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    int Host = -1;
    {
        Brltty Display;
        ASSERT_TRUE(Display.Start());
        Host = Display.Host();
        ASSERT_TRUE(Driver.Braille(QStringLiteral("eins")));
        ASSERT_TRUE(Display.WaitForShown(QStringLiteral("eins")));
        Display.Quit();
        ScopedEnv Same("BRLAPI_HOST", ":" + QByteArray::number(Host));
        EXPECT_FALSE(Driver.Braille(QStringLiteral("zwei")));
        EXPECT_FALSE(Driver.Braille(QStringLiteral("drei")));
    }
    Brltty Again;
    ASSERT_TRUE(Again.Start());
    EXPECT_TRUE(Driver.Braille(QStringLiteral("vier")));
    EXPECT_TRUE(Again.WaitForShown(QStringLiteral("vier")));
}

// Output speaks and brailles; either one succeeding is enough.
TEST(Braille, OutputIsTrueWhenOnlyOneOfSpeechAndBrailleWorks)
{
    ASSERT_TRUE(SpeechDispatcherConfigured());
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    {
        Brltty Display;
        ASSERT_TRUE(Display.Start());
        ScopedEnv NoSpeech("SPEECHD_ADDRESS", "unix_socket:" + Folder.filePath(QStringLiteral("none")).toLocal8Bit());
        TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
        EXPECT_FALSE(Driver.Speak(QStringLiteral("nur Braille"), false));
        EXPECT_TRUE(Driver.Output(QStringLiteral("nur Braille"), false));
        EXPECT_TRUE(Display.WaitForShown(QStringLiteral("nur Braille")));
    }
    {
        const int Host = FreeBrlapiHost();
        ASSERT_GE(Host, 0);
        ScopedEnv NoBraille("BRLAPI_HOST", ":" + QByteArray::number(Host));
        TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
        EXPECT_FALSE(Driver.Braille(QStringLiteral("nur Sprache")));
        EXPECT_TRUE(Driver.Output(QStringLiteral("nur Sprache"), false));
    }
    {
        const int Host = FreeBrlapiHost();
        ScopedEnv NoBraille("BRLAPI_HOST", ":" + QByteArray::number(Host));
        ScopedEnv NoSpeech("SPEECHD_ADDRESS", "unix_socket:" + Folder.filePath(QStringLiteral("none")).toLocal8Bit());
        TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
        EXPECT_FALSE(Driver.Output(QStringLiteral("nichts"), false));
    }
}

// BrlAPI waits for brltty without a limit. A brltty that stops answering
// must not hold the caller (the main thread, while the keyboard is ours):
// the text is refused in time, later texts at once, and the newest one is
// shown when brltty answers again, then handed back after the hold.
TEST(Braille, ABrlttyThatStopsAnsweringHoldsNobody)
{
    Brltty Display;
    ASSERT_TRUE(Display.Start());
    BrlapiDisplay ScreenReader;
    ASSERT_TRUE(ScreenReader.Show(QStringLiteral("Orca Fokus")));
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    // Connected, and handed back at once (no hold running), so that the next
    // text has to ask brltty for the display and wait for its answer.
    ASSERT_TRUE(Driver.Display().Show(QStringLiteral("eins")));
    ASSERT_TRUE(Display.WaitForShown(QStringLiteral("eins")));
    Driver.Display().Release();
    ASSERT_TRUE(ScreenReader.Show(QStringLiteral("Orca weiter")));
    ASSERT_TRUE(Display.WaitForShown(QStringLiteral("Orca weiter")));

    Display.Pause();
    QElapsedTimer Waited;
    Waited.start();
    EXPECT_FALSE(Driver.Braille(QStringLiteral("zwei")));
    EXPECT_FALSE(Driver.Braille(QStringLiteral("drei")));
    // Without a bound these calls never come back; the limit only tells a
    // hang from an answer.
    EXPECT_LT(Waited.elapsed(), 5000);

    Display.Resume();
    EXPECT_TRUE(Display.WaitForShown(QStringLiteral("drei"))) << Display.Shown().toStdString();
    // The screen reader writes on while ours is shown; it is seen once the
    // hold is over.
    const QString Again = QStringLiteral("Orca wieder").leftJustified(Brltty::Cells, QLatin1Char(' '), true);
    EXPECT_TRUE(WaitUntil([&] { return ScreenReader.Show(QStringLiteral("Orca wieder")) && Display.Shown() == Again; },
                          3 * TScreenReaderDriverSpeechd::BrailleHoldMs))
        << Display.Shown().toStdString();
    EXPECT_TRUE(Driver.Braille(QStringLiteral("vier")));
    EXPECT_TRUE(Display.WaitForShown(QStringLiteral("vier")));
}

// A BrlAPI socket whose server never answers the greeting: the connection
// is refused in time, and the driver ends without waiting for it.
TEST(Braille, ASilentBrlapiServerHoldsNobody)
{
    const int Host = FreeBrlapiHost();
    ASSERT_GE(Host, 0);
    const QString Socket = QStringLiteral("/var/lib/BrlAPI/%1").arg(Host);
    QLocalServer::removeServer(Socket);
    QLocalServer Silent;
    ASSERT_TRUE(Silent.listen(Socket)) << Silent.errorString().toStdString();
    ScopedEnv There("BRLAPI_HOST", ":" + QByteArray::number(Host));
    QElapsedTimer Waited;
    Waited.start();
    {
        TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
        EXPECT_FALSE(Driver.Braille(QStringLiteral("Hallo")));
        EXPECT_FALSE(Driver.Braille(QStringLiteral("noch einmal")));
        EXPECT_FALSE(Driver.Display().IsConnected());
    }
    // Without a bound the first call never comes back.
    EXPECT_LT(Waited.elapsed(), 5000);
    Silent.close();
    QLocalServer::removeServer(Socket);
}
