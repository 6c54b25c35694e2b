// What a user hears: how long after a request the voice becomes audible at
// the sound server, and how long the old text goes on after SpeakReplace.
// Needs the services of scripts/test-services (PulseAudio with its null sink,
// speech-dispatcher):
//
//   scripts/test-services build/bin/BenchSpeech
//
// Each iteration is one measurement on the sink's monitor; the reported time
// is their mean, with median_ms and p95_ms as counters.

#include "SinkRecorder.h"
#include "SpeechTexts.h"
#include "speech/ZkSpeech.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace SpeechTest;

// A single sample above this (about -36 dBFS) counts as audible; the null
// sink is digitally silent otherwise.
constexpr int AudibleSample = 500;
// Silence that lasts this long after a replace means the old text is gone;
// espeak-ng's pauses between words are far shorter.
constexpr int GoneForMs = 300;

QCoreApplication &App()
{
    static int argc = 1;
    static char name[] = "BenchSpeech";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    return *app;
}

// Everything a measurement needs, made once: the speech-dispatcher voice
// list alone takes a noticeable time to fetch.
struct Rig {
    SinkRecorder Sink{5};
    TSpeech Speech;
    bool Ready = false;
    QString Problem;

    Rig()
    {
        App();
        Problem = Sink.Start();
        Ready = Problem.isEmpty();
    }

    bool Select(const QString &description)
    {
        TEinstellungen settings;
        settings.Stimme = description;
        SetStimme(Speech, settings);
        // speech-dispatcher's list comes behind the call; the voice is taken
        // when it is there.
        const double until = NowMs() + 15000;
        while (Speech.TokenDescription() != description && !Speech.AwaitedVoice().isEmpty() && NowMs() < until)
            Pump(20);
        if (Speech.TokenDescription() != description) {
            Problem = QStringLiteral("voice not available: ") + description;
            return false;
        }
        return true;
    }

    // Polls the recorder closely, so that arrival times stay precise.
    void Pump(int forMs)
    {
        const double until = NowMs() + forMs;
        do {
            Sink.Poll(1);
            QCoreApplication::processEvents();
        } while (NowMs() < until);
    }

    bool PumpUntil(const std::function<bool()> &done, int deadlineMs)
    {
        const double until = NowMs() + deadlineMs;
        while (!done()) {
            if (NowMs() > until)
                return false;
            Sink.Poll(1);
            QCoreApplication::processEvents();
        }
        return true;
    }

    std::optional<double> FirstAudibleAfter(double fromMs) const
    {
        const std::vector<qint16> &samples = Sink.Samples();
        for (std::size_t i = Sink.IndexAt(fromMs); i < samples.size(); ++i) {
            if (std::abs(samples[i]) > AudibleSample)
                return Sink.TimeOf(i);
        }
        return std::nullopt;
    }

    // First moment after fromMs from which the sink stays silent for
    // GoneForMs.
    std::optional<double> SilentFrom(double fromMs) const
    {
        const std::vector<qint16> &samples = Sink.Samples();
        const std::size_t span = std::size_t(SinkRecorder::Rate) * GoneForMs / 1000;
        std::size_t quietRun = 0;
        for (std::size_t i = Sink.IndexAt(fromMs); i < samples.size(); ++i) {
            quietRun = std::abs(samples[i]) > AudibleSample ? 0 : quietRun + 1;
            if (quietRun >= span)
                return Sink.TimeOf(i + 1 - span);
        }
        return std::nullopt;
    }

    bool WaitQuiet()
    {
        Speech.Stop();
        return PumpUntil([&] { return SilentFrom(NowMs() - 400).has_value(); }, 10000);
    }
};

Rig &TheRig()
{
    static Rig *rig = new Rig;
    return *rig;
}

void Report(benchmark::State &state, std::vector<double> values)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    state.counters["median_ms"] = values[values.size() / 2];
    state.counters["p95_ms"] = values[std::min(values.size() - 1, (values.size() * 95 + 99) / 100 - 1)];
    state.counters["max_ms"] = values.back();
}

void SpeakToFirstSound(benchmark::State &state, const QString &voice, const QString &text)
{
    Rig &rig = TheRig();
    if (!rig.Ready || !rig.Select(voice)) {
        state.SkipWithError(rig.Problem.toStdString().c_str());
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        if (!rig.WaitQuiet()) {
            state.SkipWithError("the sink did not fall silent");
            return;
        }
        rig.Pump(100);
        const double asked = NowMs();
        rig.Speech.SpeakReplace(text);
        std::optional<double> heard;
        if (!rig.PumpUntil([&] { return (heard = rig.FirstAudibleAfter(asked)).has_value(); }, 5000)) {
            state.SkipWithError("nothing audible at the sink");
            return;
        }
        latencies.push_back(*heard - asked);
        state.SetIterationTime((*heard - asked) / 1000.0);
    }
    rig.WaitQuiet();
    Report(state, latencies);
}

void ReplaceToSilence(benchmark::State &state, const QString &voice)
{
    Rig &rig = TheRig();
    if (!rig.Ready || !rig.Select(voice)) {
        state.SkipWithError(rig.Problem.toStdString().c_str());
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        if (!rig.WaitQuiet()) {
            state.SkipWithError("the sink did not fall silent");
            return;
        }
        const double asked = NowMs();
        rig.Speech.SpeakReplace(LongText());
        std::optional<double> heard;
        if (!rig.PumpUntil([&] { return (heard = rig.FirstAudibleAfter(asked)).has_value(); }, 5000)) {
            state.SkipWithError("nothing audible at the sink");
            return;
        }
        // Replace in the middle of a sound, not in a pause between words.
        rig.Pump(400);
        rig.PumpUntil(
            [&] {
                const std::vector<qint16> &samples = rig.Sink.Samples();
                const std::size_t recent = std::size_t(SinkRecorder::Rate) * 5 / 1000;
                if (samples.size() < recent)
                    return false;
                for (std::size_t i = samples.size() - recent; i < samples.size(); ++i) {
                    if (std::abs(samples[i]) > AudibleSample)
                        return true;
                }
                return false;
            },
            2000);
        const double replaced = NowMs();
        // An empty text: the replacing text's own sound cannot be mistaken
        // for the old one's. The cut is the same either way.
        rig.Speech.SpeakReplace(QString());
        std::optional<double> gone;
        if (!rig.PumpUntil([&] { return (gone = rig.SilentFrom(replaced)).has_value(); }, 5000)) {
            state.SkipWithError("the old text did not stop");
            return;
        }
        latencies.push_back(*gone - replaced);
        state.SetIterationTime(std::max(0.0, *gone - replaced) / 1000.0);
    }
    rig.WaitQuiet();
    Report(state, latencies);
}

void SetStimmeFromStoredDescription(benchmark::State &state, const QString &voice)
{
    Rig &rig = TheRig();
    if (!rig.Ready) {
        state.SkipWithError(rig.Problem.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        TSpeech speech;
        TEinstellungen settings;
        settings.Stimme = voice;
        SetStimme(speech, settings);
        if (settings.Stimme.isEmpty()) {
            state.SkipWithError("voice not available");
            return;
        }
    }
}

const QString InProcess = QStringLiteral("eSpeak NG German (de)");
const QString Server = QStringLiteral("German (de, espeak-ng)");

BENCHMARK_CAPTURE(SpeakToFirstSound, espeak_ng, InProcess, ShortText())
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// A key echo is one letter; how long its voice is silent before the first
// sound depends on the sound (a vowel at once, a plosive after its closure).
BENCHMARK_CAPTURE(SpeakToFirstSound, espeak_ng_letter_a, InProcess, QStringLiteral("a"))
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SpeakToFirstSound, espeak_ng_letter_j, InProcess, QStringLiteral("j"))
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SpeakToFirstSound, espeak_ng_letter_k, InProcess, QStringLiteral("k"))
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SpeakToFirstSound, espeak_ng_letter_t, InProcess, QStringLiteral("t"))
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SpeakToFirstSound, espeak_ng_letter_s, InProcess, QStringLiteral("s"))
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SpeakToFirstSound, espeak_ng_letter_m, InProcess, QStringLiteral("m"))
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SpeakToFirstSound, speech_dispatcher, Server, ShortText())
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReplaceToSilence, espeak_ng, InProcess)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReplaceToSilence, speech_dispatcher, Server)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Start-up: a new facade finds the stored voice (speech-dispatcher is asked
// for its voice list either way).
BENCHMARK_CAPTURE(SetStimmeFromStoredDescription, espeak_ng, InProcess)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SetStimmeFromStoredDescription, speech_dispatcher, Server)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
