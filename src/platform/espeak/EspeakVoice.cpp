#include "EspeakVoice.h"

#include "platform/espeak/EventFdWaitEvent.h"

#include <QLocale>
#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <espeak-ng/speak_lib.h>
#include <mutex>
#include <pulse/pulseaudio.h>
#include <thread>
#include <vector>

namespace {

// The length espeak-ng is asked to hand audio over in. It does not make the
// first sound come sooner: espeak-ng delivers its first piece a fraction of a
// millisecond after being asked, whatever this is, and below about 50 ms it
// keeps to its own pieces of some 40 ms anyway.
constexpr int kSynthPieceMs = 10;
// Playback buffer kept at the sound server. What is already there when a
// purge comes is dropped by the flush; only what the sink itself has already
// mixed still sounds, so this does not lengthen the cut-off.
constexpr int kTargetLengthMs = 40;
constexpr int kMinRequestMs = 10;
// A sound server that has not connected us or opened a stream by then is
// given up on for this text: it counts as heard, so that the completion
// event still comes. Nothing waits for the server meanwhile.
constexpr pa_usec_t kServerTimeoutUsec = 2 * PA_USEC_PER_SEC;
// A stream that takes and plays nothing for this long while a text is
// still to be heard belongs to a server that stopped (it still holds its
// socket, so nothing breaks): the text counts as heard, for the same reason.
constexpr pa_usec_t kStalledStreamUsec = 2 * PA_USEC_PER_SEC;

} // namespace

struct EspeakVoice::State {
    State() = default;
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    // Set while idle; created set, since a fresh voice has nothing left to
    // say.
    EventFdWaitEvent completion{true};

    // Guarded by the PulseAudio main loop lock.
    pa_stream *stream = nullptr;
    pa_time_event *streamTimer = nullptr; // while the stream is being opened
    pa_time_event *stallTimer = nullptr;  // while the open stream owes a text
    bool corked = false;                  // paused on purpose: not a stall
    bool awaitingContext = false;         // a stream is wanted once connected
    std::vector<int16_t> pcm;             // synthesised, not yet handed to the server
    std::size_t pcmRead = 0;
    std::uint64_t gen = 0; // raised by every purge
    std::shared_ptr<const EspeakVoice::SampleObserver> observer;
    int pendingJobs = 0; // texts of the current generation not fully synthesised
    pa_operation *drain = nullptr;
    bool idle = true; // completion already signalled for what was queued

    // Readable without the lock, so that the synthesis callback can give up
    // on a purged text without waiting for the main loop.
    std::atomic<std::uint64_t> genSeen{0};

    // Main thread only.
    std::unique_ptr<QObject> listContext; // while the voices are awaited
    int listListener = 0;
    std::function<void()> onVoicesListed;
    std::optional<LocalVoiceInfo> voice;
    int rate = 0;
    int volume = 100;
    int requestNo = 0;

    void SignalComplete() { completion.Set(); }
    void ResetComplete() { completion.Reset(); }
};

namespace {

using State = EspeakVoice::State;

struct Job {
    std::shared_ptr<State> voice;
    QByteArray text; // UTF-8
    QByteArray voiceId;
    int wordsPerMinute = espeakRATE_NORMAL;
    int amplitude = 100;
    std::uint64_t gen = 0;
    std::shared_ptr<const EspeakVoice::SampleObserver> observer;

    // Synthesis thread only. While the text has made no sound yet, its last
    // few samples are held back for the lead-in.
    bool beforeFirstSound = true;
    std::vector<std::int16_t> leadIn;
};

// Synthesis thread. Cuts a text's leading silence from a piece of it: true
// when something is left to play, in front (the held lead-in, then the rest
// of the piece from `from` on).
bool TrimLeadingSilence(Job &job, const short *wav, int count, std::size_t leadInSamples,
                        std::vector<std::int16_t> &front, int &from)
{
    from = 0;
    if (!job.beforeFirstSound)
        return true;
    const short *end = wav + count;
    const short *sound = std::find_if(wav, end, [](short s) { return std::abs(s) > EspeakVoice::LeadingSilenceLevel; });
    if (sound == end) {
        job.leadIn.insert(job.leadIn.end(), wav, end);
        if (job.leadIn.size() > leadInSamples)
            job.leadIn.erase(job.leadIn.begin(), job.leadIn.end() - static_cast<std::ptrdiff_t>(leadInSamples));
        return false;
    }
    job.beforeFirstSound = false;
    const auto silence = static_cast<std::size_t>(sound - wav);
    if (silence >= leadInSamples) {
        from = static_cast<int>(silence - leadInSamples);
    } else {
        const std::size_t fromHeld = std::min(leadInSamples - silence, job.leadIn.size());
        front.assign(job.leadIn.end() - static_cast<std::ptrdiff_t>(fromHeld), job.leadIn.end());
    }
    job.leadIn.clear();
    job.leadIn.shrink_to_fit();
    return true;
}

void Pump(State &st);

// Process-wide: espeak-ng's global engine with its synthesis thread, and one
// PulseAudio connection on a threaded main loop shared by all voices. Never
// destroyed: voices may be released during static destruction, and a thread
// left waiting at exit is harmless.
//
// Loading espeak-ng and reading its voice files takes a good part of a
// second on a busy machine, so the synthesis thread does it first, before it
// takes any text: nobody waits for it. Until it is done there are no voices;
// whoever listens hears when they are there. The voices are read once: the
// list does not change while the program runs, and espeak-ng would read
// every voice file again for each listing.
class Runtime {
public:
    static Runtime &Get()
    {
        static Runtime *runtime = new Runtime;
        return *runtime;
    }

    bool SynthAvailable() const { return FSampleRate.load() > 0; }
    int SampleRate() const { return FSampleRate.load(); }
    std::size_t LeadInSamples() const { return static_cast<std::size_t>(SampleRate()) * EspeakVoice::LeadInMs / 1000; }

    // Empty until loaded, and when espeak-ng could not be loaded. The same
    // shared list every time.
    QList<LocalVoiceInfo> Voices()
    {
        std::lock_guard guard(FListMutex);
        return FVoices;
    }

    // AHandler runs once in AContext's thread when loading is over, unless
    // Unlisten came first. 0 (and no call) when it is over already.
    int Listen(QObject *AContext, std::function<void()> AHandler)
    {
        std::lock_guard guard(FListMutex);
        if (FLoaded.load())
            return 0;
        FListeners.push_back(Listener{++FLastListener, AContext, std::move(AHandler)});
        return FLastListener;
    }
    void Unlisten(int AId)
    {
        std::lock_guard guard(FListMutex);
        FListeners.erase(std::remove_if(FListeners.begin(), FListeners.end(),
                                        [AId](const Listener &listener) { return listener.Id == AId; }),
                         FListeners.end());
    }

    static std::function<void()> &BeforeLoading()
    {
        static std::function<void()> gate;
        return gate;
    }

    void Enqueue(Job job)
    {
        {
            std::lock_guard guard(FQueueMutex);
            FJobs.push_back(std::move(job));
        }
        FQueueCv.notify_one();
    }

    void Lock()
    {
        if (FMainloop)
            pa_threaded_mainloop_lock(FMainloop);
    }
    void Unlock()
    {
        if (FMainloop)
            pa_threaded_mainloop_unlock(FMainloop);
    }

    // Lock held. Starts opening a playback stream for the voice unless it
    // has one or one is on its way; never waits for the server. What is
    // synthesised meanwhile is kept for the stream. False when there is no
    // sound server to ask.
    bool EnsureStream(State &st)
    {
        if (st.awaitingContext)
            return true;
        if (st.stream) {
            const pa_stream_state_t s = pa_stream_get_state(st.stream);
            if (s == PA_STREAM_READY || s == PA_STREAM_CREATING)
                return true;
            DropStream(st);
        }
        pa_context *context = EnsureContext();
        if (!context)
            return false;
        if (pa_context_get_state(context) != PA_CONTEXT_READY) {
            st.awaitingContext = true;
            FAwaiting.push_back(&st);
            return true;
        }
        return OpenStream(st, context);
    }

    // Lock held. The voice goes away: nothing may call back into it.
    void Forget(State &st)
    {
        FAwaiting.erase(std::remove(FAwaiting.begin(), FAwaiting.end(), &st), FAwaiting.end());
        st.awaitingContext = false;
        DropStream(st);
    }

private:
    // Lock held, context ready.
    bool OpenStream(State &st, pa_context *context)
    {
        pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(SampleRate()), 1};
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "a11y");
        st.stream = pa_stream_new_with_proplist(context, "Tastavox voice", &spec, nullptr, props);
        pa_proplist_free(props);
        if (!st.stream)
            return false;
        pa_stream_set_state_callback(st.stream, &Runtime::OnStreamState, &st);
        pa_stream_set_write_callback(st.stream, &Runtime::OnWritable, &st);
        const auto bytesFor = [this](int ms) { return static_cast<std::uint32_t>(SampleRate() * 2 * ms / 1000); };
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = bytesFor(kTargetLengthMs);
        // Start as soon as the first piece is there; espeak-ng delivers far
        // faster than real time, so the buffer fills up right behind it.
        attr.prebuf = bytesFor(kSynthPieceMs);
        attr.minreq = bytesFor(kMinRequestMs);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        if (pa_stream_connect_playback(st.stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
            DropStream(st);
            return false;
        }
        st.streamTimer =
            pa_context_rttime_new(context, pa_rtclock_now() + kServerTimeoutUsec, &Runtime::OnStreamTimeout, &st);
        return true;
    }

public:
    // Lock held. Forgets the voice's stream; what it had queued is lost.
    static void DropStream(State &st)
    {
        if (st.streamTimer) {
            Get().FreeTimer(st.streamTimer);
            st.streamTimer = nullptr;
        }
        StopStallTimer(st);
        if (st.drain) {
            pa_operation_cancel(st.drain);
            pa_operation_unref(st.drain);
            st.drain = nullptr;
        }
        if (st.stream) {
            pa_stream_set_state_callback(st.stream, nullptr, nullptr);
            pa_stream_set_write_callback(st.stream, nullptr, nullptr);
            const pa_stream_state_t s = pa_stream_get_state(st.stream);
            if (s == PA_STREAM_READY || s == PA_STREAM_CREATING)
                pa_stream_disconnect(st.stream);
            pa_stream_unref(st.stream);
            st.stream = nullptr;
        }
    }

    // Lock held. The stream took audio or was asked to drain: it has
    // another while to show that it plays.
    static void ArmStallTimer(State &st)
    {
        Runtime &rt = Get();
        if (!rt.FContext)
            return;
        const pa_usec_t at = pa_rtclock_now() + kStalledStreamUsec;
        if (st.stallTimer)
            pa_context_rttime_restart(rt.FContext, st.stallTimer, at);
        else
            st.stallTimer = pa_context_rttime_new(rt.FContext, at, &Runtime::OnStallTimeout, &st);
    }

    // Lock held.
    static void StopStallTimer(State &st)
    {
        if (st.stallTimer) {
            Get().FreeTimer(st.stallTimer);
            st.stallTimer = nullptr;
        }
    }

private:
    // Main loop thread, lock held. The stream stopped playing: what it
    // still owes counts as heard, and the next text opens a new stream
    // (or gives up on that one in turn).
    static void OnStallTimeout(pa_mainloop_api *, pa_time_event *, const timeval *, void *userdata)
    {
        State &st = *static_cast<State *>(userdata);
        Get().FreeTimer(st.stallTimer);
        st.stallTimer = nullptr;
        if (st.idle || st.corked || !st.stream)
            return;
        DropStream(st);
        st.pcm.clear();
        st.pcmRead = 0;
        Pump(st);
    }

    Runtime()
    {
        FMainloop = pa_threaded_mainloop_new();
        if (FMainloop && pa_threaded_mainloop_start(FMainloop) < 0) {
            pa_threaded_mainloop_free(FMainloop);
            FMainloop = nullptr;
        }
        FWorker = std::thread([this] {
            if (Load())
                WorkerLoop();
        });
        FWorker.detach();
    }

    // Synthesis thread, before anything else. True when espeak-ng could load
    // its data; without it there are no voices and nothing to synthesise.
    bool Load()
    {
        if (const std::function<void()> &gate = BeforeLoading())
            gate();
        const int rate =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kSynthPieceMs, nullptr, espeakINITIALIZE_DONT_EXIT);
        QList<LocalVoiceInfo> voices;
        if (rate > 0) {
            espeak_SetSynthCallback(&Runtime::OnSynth);
            voices = ReadVoices();
        }
        std::lock_guard guard(FListMutex);
        FVoices = std::move(voices);
        FSampleRate = std::max(rate, 0);
        FLoaded = true;
        // Posted under the lock: a listener that is gone has unlistened, so
        // its context is alive for every post made here.
        for (Listener &listener : FListeners)
            QMetaObject::invokeMethod(listener.Context, std::move(listener.Handler), Qt::QueuedConnection);
        FListeners.clear();
        return rate > 0;
    }

    // Synthesis thread, espeak-ng loaded.
    static QList<LocalVoiceInfo> ReadVoices()
    {
        QList<LocalVoiceInfo> result;
        const espeak_VOICE **voices = espeak_ListVoices(nullptr);
        for (int i = 0; voices && voices[i]; ++i) {
            const espeak_VOICE *v = voices[i];
            if (!v->identifier || !v->name)
                continue;
            const QByteArray identifier(v->identifier);
            // MBROLA voices need a separate program and voice databases that
            // are rarely installed; selecting one without them gives silence.
            if (identifier.startsWith("mb/"))
                continue;
            const QString language = v->languages && v->languages[0] ? QString::fromUtf8(v->languages + 1) : QString();
            LocalVoiceInfo token;
            token.Id = QString::fromUtf8(identifier);
            token.Description = language.isEmpty()
                                    ? QStringLiteral("eSpeak NG %1").arg(QString::fromUtf8(v->name))
                                    : QStringLiteral("eSpeak NG %1 (%2)").arg(QString::fromUtf8(v->name), language);
            result.append(token);
        }
        return result;
    }

    // Lock held. The connection to the sound server, connecting or ready;
    // null when there is none to ask. Never waits: a connection under way
    // calls OnContextState when it is ready or has failed.
    pa_context *EnsureContext()
    {
        if (!FMainloop)
            return nullptr;
        if (FContext) {
            if (PA_CONTEXT_IS_GOOD(pa_context_get_state(FContext)))
                return FContext;
            DropContext();
        }
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tastavox");
        FContext = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(FMainloop), "Tastavox", props);
        pa_proplist_free(props);
        if (!FContext)
            return nullptr;
        pa_context_set_state_callback(FContext, &Runtime::OnContextState, this);
        // Never start a sound server of our own: it would outlive us.
        if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            DropContext();
            return nullptr;
        }
        FContextTimer =
            pa_context_rttime_new(FContext, pa_rtclock_now() + kServerTimeoutUsec, &Runtime::OnContextTimeout, this);
        return FContext;
    }

    // Lock held; not from inside the context's own callbacks.
    void DropContext()
    {
        if (FContextTimer) {
            FreeTimer(FContextTimer);
            FContextTimer = nullptr;
        }
        if (!FContext)
            return;
        pa_context_set_state_callback(FContext, nullptr, nullptr);
        pa_context_disconnect(FContext);
        pa_context_unref(FContext);
        FContext = nullptr;
    }

    void FreeTimer(pa_time_event *timer) { pa_threaded_mainloop_get_api(FMainloop)->time_free(timer); }

    // Main loop thread, lock held. The voices that waited for the
    // connection get their streams, or, when it failed, count what they
    // have as heard.
    static void OnContextState(pa_context *context, void *userdata)
    {
        Runtime &rt = *static_cast<Runtime *>(userdata);
        if (context != rt.FContext)
            return;
        const pa_context_state_t s = pa_context_get_state(context);
        if (s != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(s))
            return;
        if (rt.FContextTimer) {
            rt.FreeTimer(rt.FContextTimer);
            rt.FContextTimer = nullptr;
        }
        std::vector<State *> awaiting;
        awaiting.swap(rt.FAwaiting);
        for (State *st : awaiting) {
            st->awaitingContext = false;
            if (s != PA_CONTEXT_READY || !rt.OpenStream(*st, context))
                Pump(*st);
        }
    }

    // Main loop thread, lock held. A server that takes this long to let us
    // in does not answer; the next text asks it again.
    static void OnContextTimeout(pa_mainloop_api *, pa_time_event *, const timeval *, void *userdata)
    {
        Runtime &rt = *static_cast<Runtime *>(userdata);
        rt.FreeTimer(rt.FContextTimer);
        rt.FContextTimer = nullptr;
        if (rt.FContext && pa_context_get_state(rt.FContext) != PA_CONTEXT_READY)
            pa_context_disconnect(rt.FContext); // fails it: OnContextState follows
    }

    // Main loop thread, lock held.
    static void OnStreamTimeout(pa_mainloop_api *, pa_time_event *, const timeval *, void *userdata)
    {
        State &st = *static_cast<State *>(userdata);
        Get().FreeTimer(st.streamTimer);
        st.streamTimer = nullptr;
        if (st.stream && pa_stream_get_state(st.stream) != PA_STREAM_READY) {
            DropStream(st);
            Pump(st);
        }
    }

    // Main loop thread, lock held.
    static void OnStreamState(pa_stream *stream, void *userdata)
    {
        State &st = *static_cast<State *>(userdata);
        const pa_stream_state_t s = pa_stream_get_state(stream);
        if (s == PA_STREAM_READY) {
            if (st.streamTimer) {
                Get().FreeTimer(st.streamTimer);
                st.streamTimer = nullptr;
            }
            Pump(st);
            return;
        }
        if (PA_STREAM_IS_GOOD(s))
            return;
        // The server went away: nothing queued can be heard any more.
        DropStream(st);
        st.pcm.clear();
        st.pcmRead = 0;
        if (st.pendingJobs == 0 && !st.idle) {
            st.idle = true;
            st.SignalComplete();
        }
    }
    static void OnWritable(pa_stream *, std::size_t, void *userdata) { Pump(*static_cast<State *>(userdata)); }

    void WorkerLoop()
    {
        QByteArray voiceSet;
        for (;;) {
            Job job;
            {
                std::unique_lock guard(FQueueMutex);
                FQueueCv.wait(guard, [this] { return !FJobs.empty(); });
                job = std::move(FJobs.front());
                FJobs.pop_front();
            }
            State &st = *job.voice;
            if (st.genSeen.load() == job.gen) {
                std::lock_guard guard(FEspeakMutex);
                bool ready = true;
                if (job.voiceId != voiceSet) {
                    ready = espeak_SetVoiceByName(job.voiceId.constData()) == EE_OK;
                    voiceSet = ready ? job.voiceId : QByteArray();
                }
                if (ready) {
                    espeak_SetParameter(espeakRATE, job.wordsPerMinute, 0);
                    espeak_SetParameter(espeakVOLUME, job.amplitude, 0);
                    FCurrentJob = &job;
                    espeak_Synth(job.text.constData(), static_cast<std::size_t>(job.text.size()) + 1, 0, POS_CHARACTER,
                                 0, espeakCHARS_UTF8, nullptr, nullptr);
                    FCurrentJob = nullptr;
                }
            }
            Lock();
            if (st.gen == job.gen) {
                --st.pendingJobs;
                Pump(st);
            }
            Unlock();
        }
    }

    // Synthesis thread, espeak mutex held. Returning 1 abandons the text.
    static int OnSynth(short *wav, int count, espeak_EVENT *)
    {
        Runtime &rt = Get();
        Job *job = rt.FCurrentJob;
        if (!job)
            return 1;
        State &st = *job->voice;
        if (st.genSeen.load() != job->gen)
            return 1;
        if (!wav || count <= 0)
            return 0;
        if (job->observer)
            (*job->observer)(true, wav, static_cast<std::size_t>(count));
        std::vector<std::int16_t> front;
        int from = 0;
        if (!TrimLeadingSilence(*job, wav, count, rt.LeadInSamples(), front, from))
            return st.genSeen.load() == job->gen ? 0 : 1;
        rt.Lock();
        const bool current = st.gen == job->gen;
        if (current) {
            st.pcm.insert(st.pcm.end(), front.begin(), front.end());
            st.pcm.insert(st.pcm.end(), wav + from, wav + count);
            Pump(st);
        }
        rt.Unlock();
        return current ? 0 : 1;
    }

    struct Listener {
        int Id;
        QObject *Context;
        std::function<void()> Handler;
    };

    std::atomic<int> FSampleRate{0};
    std::atomic<bool> FLoaded{false};
    std::mutex FListMutex; // guards FVoices and FListeners
    QList<LocalVoiceInfo> FVoices;
    std::vector<Listener> FListeners;
    int FLastListener = 0;
    std::mutex FEspeakMutex;
    Job *FCurrentJob = nullptr;
    std::thread FWorker;
    std::mutex FQueueMutex;
    std::condition_variable FQueueCv;
    std::deque<Job> FJobs;
    pa_threaded_mainloop *FMainloop = nullptr;
    pa_context *FContext = nullptr;
    pa_time_event *FContextTimer = nullptr;
    std::vector<State *> FAwaiting; // voices whose stream waits for FContext
};

void OnDrained(pa_stream *, int, void *userdata)
{
    State &st = *static_cast<State *>(userdata);
    if (st.drain) {
        pa_operation_unref(st.drain);
        st.drain = nullptr;
    }
    // The server acknowledges a drain once its buffer has run empty, which
    // covers anything written after the request as well. Whether everything
    // has been heard depends only on what is still to come.
    if (st.pendingJobs == 0 && st.pcm.empty() && !st.idle) {
        st.idle = true;
        st.SignalComplete();
    }
    if (st.idle)
        Runtime::StopStallTimer(st);
}

// Lock held. Hands the server as much as it takes; once the last text is
// synthesised and handed over, asks to be told when it has been played.
void Pump(State &st)
{
    if (st.awaitingContext)
        return;
    if (!st.stream) {
        // Nowhere to play: what was synthesised counts as heard.
        st.pcm.clear();
        st.pcmRead = 0;
        if (st.pendingJobs == 0 && !st.idle) {
            st.idle = true;
            st.SignalComplete();
        }
        return;
    }
    if (pa_stream_get_state(st.stream) != PA_STREAM_READY)
        return;
    const bool drainBefore = st.drain != nullptr;
    bool wrote = false;
    while (st.pcmRead < st.pcm.size()) {
        const std::size_t writable = pa_stream_writable_size(st.stream);
        if (writable == static_cast<std::size_t>(-1) || writable < 2)
            break;
        const std::size_t bytes = std::min(writable & ~std::size_t(1), (st.pcm.size() - st.pcmRead) * 2);
        if (pa_stream_write(st.stream, st.pcm.data() + st.pcmRead, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            break;
        if (st.observer)
            (*st.observer)(false, st.pcm.data() + st.pcmRead, bytes / 2);
        st.pcmRead += bytes / 2;
        wrote = true;
    }
    if (st.pcmRead == st.pcm.size()) {
        st.pcm.clear();
        st.pcmRead = 0;
    } else if (st.pcmRead > 65536) {
        st.pcm.erase(st.pcm.begin(), st.pcm.begin() + static_cast<std::ptrdiff_t>(st.pcmRead));
        st.pcmRead = 0;
    }
    if (st.pcm.empty() && st.pendingJobs == 0 && !st.idle && !st.drain)
        st.drain = pa_stream_drain(st.stream, &OnDrained, &st);
    // Audio waiting for a server that takes none, or a drain it never
    // acknowledges, is watched; synthesis still under way is not.
    const bool owes = !st.idle && (!st.pcm.empty() || st.drain);
    if (!owes || st.corked)
        Runtime::StopStallTimer(st);
    else if (wrote || !st.stallTimer || (st.drain && !drainBefore))
        Runtime::ArmStallTimer(st);
}

// Lock held. Discards everything queued or sounding.
void PurgeLocked(State &st)
{
    ++st.gen;
    st.genSeen.store(st.gen);
    st.pendingJobs = 0;
    st.pcm.clear();
    st.pcmRead = 0;
    if (st.drain) {
        pa_operation_cancel(st.drain);
        pa_operation_unref(st.drain);
        st.drain = nullptr;
    }
    if (st.stream && pa_stream_get_state(st.stream) == PA_STREAM_READY) {
        if (pa_operation *flush = pa_stream_flush(st.stream, nullptr, nullptr))
            pa_operation_unref(flush);
    }
    if (!st.idle) {
        st.idle = true;
        st.SignalComplete();
    }
    Runtime::StopStallTimer(st);
}

// The language the user's session speaks, for the voice a new voice object
// starts with.
std::optional<LocalVoiceInfo> DefaultVoice(const QList<LocalVoiceInfo> &voices)
{
    if (voices.isEmpty())
        return std::nullopt;
    const QString language = QLocale::system().name().section(QLatin1Char('_'), 0, 0);
    for (const QString &wanted : {language, QStringLiteral("en")}) {
        for (const LocalVoiceInfo &token : voices) {
            if (token.Description.endsWith(QStringLiteral("(%1)").arg(wanted)))
                return token;
        }
    }
    return voices.first();
}

} // namespace

EspeakVoice::EspeakVoice() : d(std::make_shared<State>())
{
    Runtime &rt = Runtime::Get();
    d->listContext = std::make_unique<QObject>();
    // The voice's own state, not the voice: it lives as long as its context.
    State *st = d.get();
    d->listListener = rt.Listen(d->listContext.get(), [st] {
        st->listListener = 0;
        st->voice = DefaultVoice(Runtime::Get().Voices());
        if (const std::function<void()> handler = st->onVoicesListed)
            handler();
    });
    if (d->listListener == 0) {
        d->listContext.reset();
        d->voice = DefaultVoice(rt.Voices());
    }
}

EspeakVoice::~EspeakVoice()
{
    Runtime &rt = Runtime::Get();
    if (d->listListener != 0)
        rt.Unlisten(d->listListener);
    // Drops the handler if it is already on its way.
    d->listContext.reset();
    rt.Lock();
    PurgeLocked(*d);
    rt.Forget(*d);
    rt.Unlock();
}

// Pending until this voice has been told, not merely until the loading is
// over: what the voice says about its voices stays consistent on its thread.
bool EspeakVoice::VoicesPending()
{
    return d->listListener != 0;
}

void EspeakVoice::SetOnVoicesListed(std::function<void()> handler)
{
    d->onVoicesListed = std::move(handler);
}

void EspeakVoice::SetBeforeLoading(std::function<void()> gate)
{
    Runtime::BeforeLoading() = std::move(gate);
}

std::optional<LocalVoiceInfo> EspeakVoice::GetVoice()
{
    return d->voice;
}

bool EspeakVoice::SetVoice(const LocalVoiceInfo &token)
{
    if (token.Id.isEmpty() || !Runtime::Get().SynthAvailable())
        return false;
    d->voice = token;
    // Open the playback stream now rather than on the first Speak, whose
    // latency the user hears.
    Runtime &rt = Runtime::Get();
    rt.Lock();
    rt.EnsureStream(*d);
    rt.Unlock();
    return true;
}

std::optional<QList<LocalVoiceInfo>> EspeakVoice::CategoryVoices(const LocalVoiceInfo &)
{
    if (!Runtime::Get().SynthAvailable())
        return std::nullopt;
    return Runtime::Get().Voices();
}

std::optional<int> EspeakVoice::GetRate()
{
    return d->rate;
}

bool EspeakVoice::SetRate(int rate)
{
    if (rate < -10 || rate > 10)
        return false;
    d->rate = rate;
    return true;
}

std::optional<int> EspeakVoice::GetVolume()
{
    return d->volume;
}

bool EspeakVoice::SetVolume(int volume)
{
    if (volume < 0 || volume > 100)
        return false;
    d->volume = volume;
    return true;
}

// SAPI counts rate in steps around normal speed (0 normal, -10 slowest, +10
// fastest); espeak-ng counts words per minute from 80 to 450 with 175 normal.
// Each half of the SAPI scale is spread evenly over its half of espeak-ng's
// range, so 0 keeps the normal speed and both ends reach espeak-ng's limits.
// speech-dispatcher's espeak-ng module spreads its rate scale the same way, so
// one setting sounds alike through both engines.
int EspeakVoice::WordsPerMinute(int rate)
{
    rate = std::clamp(rate, -10, 10);
    if (rate < 0)
        return espeakRATE_NORMAL + (espeakRATE_NORMAL - espeakRATE_MINIMUM) * rate / 10;
    return espeakRATE_NORMAL + (espeakRATE_MAXIMUM - espeakRATE_NORMAL) * rate / 10;
}

// SAPI volume 100 is the voice's full, normal level and 0 silence. espeak-ng's
// amplitude runs from 0 to 200 with 100 normal; above 100 it amplifies and
// clips. So SAPI volume maps one to one onto the lower half.
int EspeakVoice::Amplitude(int volume)
{
    return std::clamp(volume, 0, 100);
}

std::optional<int> EspeakVoice::Speak(const QString &text, int flags)
{
    Runtime &rt = Runtime::Get();
    if (!rt.SynthAvailable() || !d->voice)
        return std::nullopt;
    const int request = ++d->requestNo;
    const bool hasText = !text.isEmpty();
    std::uint64_t gen = 0;
    std::shared_ptr<const SampleObserver> observer;
    rt.Lock();
    if (flags & SpeakPurgeBeforeSpeak)
        PurgeLocked(*d);
    if (hasText) {
        ++d->pendingJobs;
        d->idle = false;
        d->ResetComplete();
        gen = d->gen;
        observer = d->observer;
        rt.EnsureStream(*d);
    }
    rt.Unlock();
    if (!hasText)
        return request;

    Job job;
    job.voice = d;
    job.text = text.toUtf8();
    job.voiceId = d->voice->Id.toUtf8();
    job.wordsPerMinute = WordsPerMinute(d->rate);
    job.amplitude = Amplitude(d->volume);
    job.gen = gen;
    job.observer = std::move(observer);
    rt.Enqueue(std::move(job));

    if (!(flags & SpeakAsync)) {
        d->completion.Wait();
    }
    return request;
}

int EspeakVoice::SampleRate()
{
    return Runtime::Get().SampleRate();
}

void EspeakVoice::ObserveSamples(SampleObserver observer)
{
    Runtime &rt = Runtime::Get();
    rt.Lock();
    d->observer = observer ? std::make_shared<const SampleObserver>(std::move(observer)) : nullptr;
    rt.Unlock();
}

WaitEvent *EspeakVoice::SpeakCompleteEvent()
{
    if (d->completion.FileDescriptor() < 0)
        return nullptr;
    return &d->completion;
}

bool EspeakVoice::Pause()
{
    Runtime &rt = Runtime::Get();
    rt.Lock();
    const bool ok = d->stream && pa_stream_get_state(d->stream) == PA_STREAM_READY;
    if (ok) {
        if (pa_operation *op = pa_stream_cork(d->stream, 1, nullptr, nullptr))
            pa_operation_unref(op);
        d->corked = true;
        Runtime::StopStallTimer(*d);
    }
    rt.Unlock();
    return ok;
}

bool EspeakVoice::Resume()
{
    Runtime &rt = Runtime::Get();
    rt.Lock();
    const bool ok = d->stream && pa_stream_get_state(d->stream) == PA_STREAM_READY;
    if (ok) {
        if (pa_operation *op = pa_stream_cork(d->stream, 0, nullptr, nullptr))
            pa_operation_unref(op);
        d->corked = false;
        Pump(*d);
    }
    rt.Unlock();
    return ok;
}
