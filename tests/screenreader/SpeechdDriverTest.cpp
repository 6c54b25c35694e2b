// The speech-dispatcher screen reader driver against the real daemon and
// the PulseAudio null sink of scripts/test-services.
#include "ServiceHelpers.h"
#include "platform/speechd/SpeechdProtectedClients.h"
#include "platform/speechd/SpeechdScreenReaderClient.h"
#include "speech/ScreenReaderDriverSpeechd.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace ScreenReaderTest;

namespace {

const QString LongText = QStringLiteral(
    "Dies ist ein langer Text, den ein Bildschirmleser vorliest. Er dauert viele Sekunden, damit man hören kann, "
    "ob er abgebrochen wird oder bis zum Ende weiterläuft. Eins, zwei, drei, vier, fünf, sechs, sieben, acht, neun, "
    "zehn, elf, zwölf, dreizehn, vierzehn, fünfzehn, sechzehn, siebzehn, achtzehn, neunzehn, zwanzig. "
    "Und noch einmal von vorn: eins, zwei, drei, vier, fünf, sechs, sieben, acht, neun, zehn.");

// waitForFinished is false for a process that has already ended.
bool Ends(QProcess &Process, int DeadlineMs)
{
    return Process.state() == QProcess::NotRunning || Process.waitForFinished(DeadlineMs) ||
           Process.state() == QProcess::NotRunning;
}

// Sets an environment variable for one test and puts the old value back.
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

class SpeechdDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SessionBusPresent());
        ASSERT_TRUE(SpeechDispatcherConfigured());
        ASSERT_TRUE(SetDesktopScreenReaderSwitch(true)) << "the AT-SPI bus launcher does not answer";
        ASSERT_TRUE(Sink.Start());
    }
    void TearDown() override
    {
        SetDesktopScreenReaderSwitch(false);
        // Nothing a test left speaking carries into the next one.
        SpeechdScreenReaderClient Cleaner;
        Cleaner.CancelAll(true);
        Sink.WaitForSilence(300);
        if (FOwnVoiceId > 0)
            SpeechdProtectedClients::Unprotect(FOwnVoiceId);
    }

    // A connection standing in for Tastavox's own voice, registered as one
    // until the test ends.
    void ConnectAsOwnVoice(SpeechdScreenReaderClient &Voice)
    {
        ASSERT_TRUE(Voice.Connect());
        FOwnVoiceId = Voice.ClientId();
        SpeechdProtectedClients::Protect(FOwnVoiceId);
    }

    SinkRecorder Sink;
    int FOwnVoiceId = 0;
};

} // namespace

TEST_F(SpeechdDriver, ActiveWithTheDesktopSwitchAndSpeechDispatcher)
{
    // Asked afresh on every call: these cases change the signs between calls.
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true, 0);
    EXPECT_TRUE(Driver.IsActive());
    ASSERT_TRUE(SetDesktopScreenReaderSwitch(false));
    EXPECT_FALSE(Driver.IsActive());
}

TEST_F(SpeechdDriver, OverrideDecidesAlone)
{
    // Asked afresh on every call: these cases change the signs between calls.
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true, 0);
    {
        ScopedEnv Off("TASTAVOX_SCREENREADER", "off");
        EXPECT_FALSE(Driver.IsActive());
    }
    ASSERT_TRUE(SetDesktopScreenReaderSwitch(false));
    {
        ScopedEnv On("TASTAVOX_SCREENREADER", "on");
        EXPECT_TRUE(Driver.IsActive());
    }
    EXPECT_FALSE(Driver.IsActive());
}

// Orca started without the desktop switch (by hand, or another desktop's
// autostart) counts when it belongs to this session; one of another session
// does not.
TEST_F(SpeechdDriver, OrcaProcessOfThisSessionCounts)
{
    ASSERT_TRUE(SetDesktopScreenReaderSwitch(false));
    // Asked afresh on every call: these cases change the signs between calls.
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true, 0);
    ASSERT_FALSE(Driver.IsActive());

    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Orca = Folder.filePath(QStringLiteral("orca"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sleep"), Orca));

    QProcess Foreign;
    QProcessEnvironment Elsewhere = QProcessEnvironment::systemEnvironment();
    Elsewhere.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    Foreign.setProcessEnvironment(Elsewhere);
    Foreign.start(Orca, {QStringLiteral("60")});
    ASSERT_TRUE(Foreign.waitForStarted());
    EXPECT_FALSE(Driver.IsActive());

    QProcess Ours;
    Ours.start(Orca, {QStringLiteral("60")});
    ASSERT_TRUE(Ours.waitForStarted());
    EXPECT_TRUE(Driver.IsActive());
    Ours.kill();
    Ours.waitForFinished();
    EXPECT_FALSE(Driver.IsActive());
    Foreign.kill();
    Foreign.waitForFinished();
}

TEST_F(SpeechdDriver, SpeakIsHeard)
{
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    ASSERT_TRUE(Driver.IsActive());
    const qsizetype Before = Sink.Mark();
    EXPECT_TRUE(Driver.Speak(QStringLiteral("Drücke die Taste Eingabe."), true));
    EXPECT_TRUE(Sink.WaitForSound(Before)) << "nothing reached the null sink";
}

TEST_F(SpeechdDriver, SpeakRunsOnAConnectionOfItsOwn)
{
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    SpeechdScreenReaderClient Other;
    ASSERT_TRUE(Driver.IsActive());
    ASSERT_TRUE(Other.Connect());
    EXPECT_GT(Driver.SpeechClient().ClientId(), 0);
    EXPECT_NE(Driver.SpeechClient().ClientId(), Other.ClientId());
}

TEST_F(SpeechdDriver, TextsWithDotsAndLinesAreSpokenAndTheConnectionStaysUsable)
{
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    ASSERT_TRUE(Driver.IsActive());
    const int Id = Driver.SpeechClient().ClientId();
    EXPECT_TRUE(Driver.Speak(QStringLiteral(".\n..\nPunkt.\r\nZeile \"zwei\"\r."), false));
    EXPECT_TRUE(Driver.Speak(QStringLiteral("weiter"), false));
    EXPECT_EQ(Driver.SpeechClient().ClientId(), Id);
}

// Another client (here spd-say, standing for a screen reader) is cut off by
// Silence.
TEST_F(SpeechdDriver, SilenceCutsAnotherClient)
{
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    ASSERT_TRUE(Driver.IsActive());
    QProcess ScreenReader;
    const qsizetype Before = Sink.Mark();
    ScreenReader.start(QStringLiteral("spd-say"), {QStringLiteral("-w"), QStringLiteral("-l"), QStringLiteral("de"),
                                                   QStringLiteral("-N"), QStringLiteral("screenreader"), LongText});
    ASSERT_TRUE(ScreenReader.waitForStarted());
    ASSERT_TRUE(Sink.WaitForSound(Before)) << "the other client was never heard";

    EXPECT_TRUE(Driver.Silence());
    EXPECT_TRUE(Sink.WaitForSilence(500, 5000)) << "the other client kept speaking after Silence";
    EXPECT_TRUE(Ends(ScreenReader, 5000)) << "spd-say -w did not see its text end";
}

// Silencing cuts Tastavox's own voice too, so the voice speaks after it.
// While the voice is connected the silence is over before it returns: the
// voice's next text, sent at once over its own connection, is never
// cancelled with the rest (the daemon serves its connections in no fixed
// order). Tried several times, as a race would show only now and then.
TEST_F(SpeechdDriver, TheVoiceSpeaksRightAfterASilence)
{
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    ASSERT_TRUE(Driver.IsActive());
    SpeechdScreenReaderClient Voice;
    ASSERT_NO_FATAL_FAILURE(ConnectAsOwnVoice(Voice));

    qsizetype Before = Sink.Mark();
    ASSERT_TRUE(Voice.Speak(LongText));
    ASSERT_TRUE(Sink.WaitForSound(Before));
    EXPECT_TRUE(Driver.Silence());
    EXPECT_TRUE(Sink.WaitForSilence(500, 5000)) << "the voice's old text went on";

    for (int Round = 0; Round < 5; ++Round) {
        EXPECT_TRUE(Driver.Silence());
        Before = Sink.Mark();
        ASSERT_TRUE(Voice.Speak(QStringLiteral("Weiter.")));
        EXPECT_TRUE(Sink.WaitForSound(Before, 3000)) << "the text after silence " << Round << " was cancelled";
        EXPECT_TRUE(Sink.WaitForSilence(300, 10000));
    }
}

// A daemon that has served many clients (a desktop session's) stays
// answering through silences made while the voice is connected, with
// nothing read in between: the voice's next text is taken and heard.
TEST_F(SpeechdDriver, SilencesKeepALongRunningDaemonAnswering)
{
    for (int I = 0; I < 400; ++I) {
        SpeechdScreenReaderClient Passing;
        ASSERT_TRUE(Passing.Connect()) << "client " << I;
    }
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    ASSERT_TRUE(Driver.IsActive());
    SpeechdScreenReaderClient Voice;
    ASSERT_NO_FATAL_FAILURE(ConnectAsOwnVoice(Voice));

    for (int I = 0; I < 5; ++I)
        EXPECT_TRUE(Driver.Silence());
    // Time for the daemon to work through all it was sent, and to answer.
    QThread::msleep(500);
    const qsizetype Before = Sink.Mark();
    EXPECT_TRUE(Voice.Speak(QStringLiteral("Weiter."))) << "the daemon stopped answering";
    EXPECT_TRUE(Sink.WaitForSound(Before, 3000));
    EXPECT_TRUE(Sink.WaitForSilence(300, 10000));
}

// Without a voice of ours connected, Silence sends its cancel without
// waiting for the reply, which is taken later: however many are still
// unread, the next text gets its own reply, on the same connection, and is
// heard. With a voice connected each silence waits for its reply.
TEST_F(SpeechdDriver, SilencesLeaveTheConnectionInStep)
{
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    ASSERT_TRUE(Driver.IsActive());
    const int Id = Driver.SpeechClient().ClientId();
    SpeechdScreenReaderClient Voice;
    ASSERT_TRUE(Voice.Connect());
    for (const bool Spared : {false, true, false}) {
        if (Spared)
            SpeechdProtectedClients::Protect(Voice.ClientId());
        for (int I = 0; I < 5; ++I)
            EXPECT_TRUE(Driver.Silence());
        SpeechdProtectedClients::Unprotect(Voice.ClientId());
        const qsizetype Before = Sink.Mark();
        EXPECT_TRUE(Driver.Speak(QStringLiteral("Weiter."), false));
        EXPECT_TRUE(Sink.WaitForSound(Before)) << "spared: " << Spared;
        EXPECT_EQ(Driver.SpeechClient().ClientId(), Id) << "the connection was opened again; spared: " << Spared;
        EXPECT_TRUE(Sink.WaitForSilence(300, 10000));
    }
}

// A screen reader that connected after the driver is cut off too.
TEST_F(SpeechdDriver, SilenceReachesClientsThatCameLater)
{
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    ASSERT_TRUE(Driver.IsActive());
    std::vector<std::unique_ptr<SpeechdScreenReaderClient>> Crowd;
    for (int I = 0; I < 5; ++I) {
        Crowd.push_back(std::make_unique<SpeechdScreenReaderClient>());
        ASSERT_TRUE(Crowd.back()->Connect());
    }
    const qsizetype Before = Sink.Mark();
    ASSERT_TRUE(Crowd.back()->Speak(LongText));
    ASSERT_TRUE(Sink.WaitForSound(Before));
    EXPECT_TRUE(Driver.Silence());
    EXPECT_TRUE(Sink.WaitForSilence(500, 5000));
}

TEST_F(SpeechdDriver, InterruptingSpeechCutsTheOtherClientFirst)
{
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    ASSERT_TRUE(Driver.IsActive());
    QProcess ScreenReader;
    const qsizetype Before = Sink.Mark();
    ScreenReader.start(QStringLiteral("spd-say"),
                       {QStringLiteral("-w"), QStringLiteral("-P"), QStringLiteral("message"), LongText});
    ASSERT_TRUE(ScreenReader.waitForStarted());
    ASSERT_TRUE(Sink.WaitForSound(Before));
    // A message of priority "message" is not cut by later text: only the
    // interrupt can stop it.
    EXPECT_TRUE(Driver.Speak(QStringLiteral("Kurz."), true));
    EXPECT_TRUE(Ends(ScreenReader, 5000)) << "the screen reader's message survived the interrupt";
}

// The screen reader's next message (Orca 43 speaks with priority
// "message") wins: what the driver was saying is dropped, not resumed.
TEST_F(SpeechdDriver, ScreenReadersNextMessageCutsTheDriversText)
{
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    ASSERT_TRUE(Driver.IsActive());
    const qsizetype Before = Sink.Mark();
    ASSERT_TRUE(Driver.Speak(LongText, false));
    ASSERT_TRUE(Sink.WaitForSound(Before));
    QProcess ScreenReader;
    ScreenReader.start(QStringLiteral("spd-say"), {QStringLiteral("-w"), QStringLiteral("-P"),
                                                   QStringLiteral("message"), QStringLiteral("Fokus")});
    ASSERT_TRUE(ScreenReader.waitForStarted());
    ASSERT_TRUE(Ends(ScreenReader, 10000));
    EXPECT_TRUE(Sink.WaitForSilence(500, 5000)) << "the driver's text went on after the screen reader spoke";
}

TEST_F(SpeechdDriver, EmptyTextsAreFalse)
{
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    EXPECT_FALSE(Driver.Speak(QString(), true));
    EXPECT_FALSE(Driver.Braille(QString()));
    EXPECT_FALSE(Driver.Output(QString(), true));
    EXPECT_FALSE(Driver.SpeechClient().IsConnected());
}

TEST_F(SpeechdDriver, NoDaemonMeansFalse)
{
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    ScopedEnv Nowhere("SPEECHD_ADDRESS", "unix_socket:" + Folder.filePath(QStringLiteral("none.sock")).toLocal8Bit());
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    EXPECT_FALSE(Driver.IsActive());
    EXPECT_FALSE(Driver.Speak(QStringLiteral("Hallo"), true));
    EXPECT_FALSE(Driver.Silence());
}

// A daemon that accepts the connection but never answers costs a timeout,
// not a hang.
TEST_F(SpeechdDriver, SilentDaemonMeansFalse)
{
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QByteArray Path = Folder.filePath(QStringLiteral("mute.sock")).toLocal8Bit();
    const int Listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(Listener, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::strncpy(Address.sun_path, Path.constData(), sizeof(Address.sun_path) - 1);
    ASSERT_EQ(::bind(Listener, reinterpret_cast<sockaddr *>(&Address), sizeof(Address)), 0);
    ASSERT_EQ(::listen(Listener, 4), 0);

    ScopedEnv Mute("SPEECHD_ADDRESS", "unix_socket:" + Path);
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    EXPECT_FALSE(Driver.IsActive());
    EXPECT_FALSE(Driver.IsActive());
    EXPECT_FALSE(Driver.Speak(QStringLiteral("Hallo"), false));
    EXPECT_FALSE(Driver.Silence());
    // Once it timed out, the mute daemon is not tried again at once.
    int Attempts = 0;
    while (::accept4(Listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC) >= 0)
        ++Attempts;
    EXPECT_EQ(Attempts, 1);
    ::close(Listener);
}

TEST_F(SpeechdDriver, ReconnectsAfterItsConnectionWasLost)
{
    TScreenReaderDriverSpeechd Driver(QStringLiteral("Speech Dispatcher"), true, true);
    ASSERT_TRUE(Driver.IsActive());
    const int First = Driver.SpeechClient().ClientId();
    Driver.SpeechClient().Disconnect();
    EXPECT_TRUE(Driver.IsActive());
    EXPECT_NE(Driver.SpeechClient().ClientId(), First);
    EXPECT_TRUE(Driver.Speak(QStringLiteral("wieder verbunden"), false));
}
