// How long the voice dialog takes from being filled to being on screen with
// as many voices as speech-dispatcher's espeak-ng module lists (about
// 13,400: every language with every variant). Goal: median at most 200 ms.
//
// BM_VoiceDialogOpens lists the voices from a recording voice object, so it
// measures the dialog alone. BM_VoiceDialogOpensWithTheSpeechServer asks the
// real speech-dispatcher as well; run it under scripts/test-services:
//
//   scripts/test-services build/release/bin/BenchVoiceDialog
//
// Under scripts/test-services the dialog is shown on Xvfb with the AT-SPI
// bridge on, as a screen reader user meets it; elsewhere without a display
// on Qt's offscreen platform.

#include "FakeVoices.h"
#include "settings/StimmeDlgC.h"
#include "speech/ZkSpeech.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace SpeechTest;

constexpr int kVoiceCount = 13400;

QApplication &App()
{
    static int argc = 1;
    static char name[] = "BenchVoiceDialog";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

// Descriptions as speech-dispatcher gives them: language, then variant.
QList<ServerVoiceInfo> ManyVoices()
{
    QList<ServerVoiceInfo> voices;
    voices.reserve(kVoiceCount);
    for (int i = 0; i < kVoiceCount; ++i) {
        const QString description = QStringLiteral("Language %1 (x%1, espeak-ng) + Variant %2")
                                        .arg(i / 100, 3, 10, QLatin1Char('0'))
                                        .arg(i % 100, 2, 10, QLatin1Char('0'));
        voices.append(ServerVoice(QStringLiteral("voice%1").arg(i), description));
    }
    return voices;
}

// Fills the dialog from a record whose voice is near the end of the list,
// shows it and lets it paint; the time to hide it is not counted.
void OpenAndClose(benchmark::State &state, const TStimmeDlg::TSpeechFactory &speech, const QString &stored)
{
    TEinstellungen settings;
    settings.Stimme = stored;
    for (auto _ : state) {
        TStimmeDlg dialog({}, nullptr, speech);
        dialog.SetEinstellungen(settings);
        dialog.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(dialog.findChild<QListWidget *>(QStringLiteral("Lv1Stimmen"))->count());
        state.PauseTiming();
        dialog.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_VoiceDialogOpens(benchmark::State &state)
{
    App();
    const QList<ServerVoiceInfo> voices = ManyVoices();
    OpenAndClose(
        state,
        [&voices] {
            return std::make_unique<TSpeech>(
                [&voices] { return std::make_unique<FakeStreamEventVoice>(voices); },
                [] { return std::make_unique<FakeCompletionVoice>(QList<LocalVoiceInfo>{}); });
        },
        voices.at(kVoiceCount - 10).Description);
    state.counters["voices"] = kVoiceCount;
}
BENCHMARK(BM_VoiceDialogOpens)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_VoiceDialogOpensWithTheSpeechServer(benchmark::State &state)
{
    App();
    if (qEnvironmentVariableIsEmpty("SPEECHD_ADDRESS")) {
        state.SkipWithError("SPEECHD_ADDRESS is not set: run under scripts/test-services");
        return;
    }
    TSpeech probe;
    state.counters["voices"] = double(probe.Tokens().size());
    OpenAndClose(state, {}, QStringLiteral("eSpeak NG German (de)"));
}
BENCHMARK(BM_VoiceDialogOpensWithTheSpeechServer)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One arrow key in the list with the real speech server: the next voice is
// selected and says its name. Goal: answers at once.
void BM_NextVoiceWithTheSpeechServer(benchmark::State &state)
{
    App();
    if (qEnvironmentVariableIsEmpty("SPEECHD_ADDRESS")) {
        state.SkipWithError("SPEECHD_ADDRESS is not set: run under scripts/test-services");
        return;
    }
    TStimmeDlg dialog({}, nullptr);
    TEinstellungen settings;
    settings.Stimme = QStringLiteral("German (de, espeak-ng)");
    dialog.SetEinstellungen(settings);
    dialog.show();
    QCoreApplication::processEvents();
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("Lv1Stimmen"));
    list->setFocus();
    int step = 0;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, (step++ / 5) % 2 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(list, &press);
        // The test of the new row plays from a zero timer.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    dialog.hide();
}
BENCHMARK(BM_NextVoiceWithTheSpeechServer)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
