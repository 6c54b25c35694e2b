#include "platform/sound/PulseSoundPlayer.h"

#include <algorithm>
#include <optional>
#include <pulse/pulseaudio.h>
#include <utility>

namespace {

// Audio kept at the server ahead of playback once a sound is under way. A
// cut-off drops the whole stream, buffer included, so this does not delay a
// cut; it covers moments in which our PulseAudio thread is not scheduled.
constexpr pa_usec_t kTargetLengthUsec = 100 * 1000;
// Handed over at once when a sound starts, more than the server asks for:
// every cue fits, so a cue never stalls in an underrun, however late our
// thread runs. Longer sounds continue as the server asks for more.
constexpr pa_usec_t kHeadStartUsec = 2 * 1000 * 1000;

} // namespace

// Every member below `loop` is guarded by the loop's lock: the main thread
// takes it, PulseAudio holds it while it runs our callbacks.
struct PulseSoundPlayer::Impl {
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    pa_operation *drain = nullptr;
    std::optional<PcmSound> pending; // waits for the context to be ready
    std::optional<PcmSound> playing; // being fed to `stream`
    qsizetype written = 0;

    Impl() = default;
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    ~Impl()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        DropContext();
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    bool EnsureLoop()
    {
        if (loop)
            return true;
        loop = pa_threaded_mainloop_new();
        if (!loop)
            return false;
        pa_threaded_mainloop_set_name(loop, "tastavox-sound");
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
            return false;
        }
        return true;
    }

    void Play(PcmSound sound)
    {
        ReleaseStream();
        const pa_context_state_t state = context ? pa_context_get_state(context) : PA_CONTEXT_UNCONNECTED;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            // No connection yet, or the last one failed (the server went
            // away or never was there): a new attempt for every cue.
            DropContext();
            pending = std::move(sound);
            Connect();
            return;
        }
        pending = std::move(sound);
        if (state == PA_CONTEXT_READY)
            StartStream();
        // Otherwise OnContextState starts it once the server has answered.
    }

    void Connect()
    {
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tastavox");
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Tastavox", props);
        pa_proplist_free(props);
        if (!context) {
            pending.reset();
            return;
        }
        pa_context_set_state_callback(context, &OnContextState, this);
        // No autospawn: a server we started would outlive us.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            DropContext();
    }

    void DropContext()
    {
        ReleaseStream();
        pending.reset();
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    void StartStream()
    {
        playing = std::move(pending);
        pending.reset();
        written = 0;
        pa_sample_spec spec;
        spec.format = playing->BitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
        spec.rate = std::uint32_t(playing->SampleRate);
        spec.channels = std::uint8_t(playing->Channels);
        if (!pa_sample_spec_valid(&spec)) {
            playing.reset();
            return;
        }
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
        stream = pa_stream_new_with_proplist(context, "Tastavox sound cue", &spec, nullptr, props);
        pa_proplist_free(props);
        if (!stream) {
            playing.reset();
            return;
        }
        pa_stream_set_state_callback(stream, &OnStreamState, this);
        pa_stream_set_write_callback(stream, &OnWritable, this);
        pa_buffer_attr attr;
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = std::uint32_t(pa_usec_to_bytes(kTargetLengthUsec, &spec));
        attr.prebuf = std::uint32_t(-1);
        attr.minreq = std::uint32_t(-1);
        attr.fragsize = std::uint32_t(-1);
        if (pa_stream_connect_playback(stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
            ReleaseStream();
    }

    // Hands the server as much of the sound as it asks for (at the start,
    // the head start); after the last byte a drain, which also starts a
    // sound shorter than the prebuffer.
    void Feed()
    {
        if (!stream || !playing || pa_stream_get_state(stream) != PA_STREAM_READY)
            return;
        const qsizetype total = playing->Frames.size();
        while (written < total) {
            std::size_t writable = pa_stream_writable_size(stream);
            if (writable == std::size_t(-1)) {
                ReleaseStream();
                return;
            }
            if (written == 0)
                writable = std::max(writable, pa_usec_to_bytes(kHeadStartUsec, pa_stream_get_sample_spec(stream)));
            if (writable == 0)
                return;
            const std::size_t n = std::min(writable, std::size_t(total - written));
            if (pa_stream_write(stream, playing->Frames.constData() + written, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                ReleaseStream();
                return;
            }
            written += qsizetype(n);
        }
        if (!drain)
            drain = pa_stream_drain(stream, &OnDrained, this);
    }

    void ReleaseStream()
    {
        if (drain) {
            pa_operation_cancel(drain);
            pa_operation_unref(drain);
            drain = nullptr;
        }
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_CREATING || state == PA_STREAM_READY)
                pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        playing.reset();
        written = 0;
    }

    static void OnContextState(pa_context *c, void *userdata)
    {
        auto *d = static_cast<Impl *>(userdata);
        if (c != d->context)
            return;
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY:
            if (d->pending)
                d->StartStream();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // The context itself is replaced by the next Play, never here:
            // PulseAudio is still inside it.
            d->pending.reset();
            break;
        default:
            break;
        }
    }

    static void OnStreamState(pa_stream *s, void *userdata)
    {
        auto *d = static_cast<Impl *>(userdata);
        if (s != d->stream)
            return;
        switch (pa_stream_get_state(s)) {
        case PA_STREAM_READY:
            d->Feed();
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            d->ReleaseStream();
            break;
        default:
            break;
        }
    }

    static void OnWritable(pa_stream *s, std::size_t, void *userdata)
    {
        auto *d = static_cast<Impl *>(userdata);
        if (s == d->stream)
            d->Feed();
    }

    // The server has played everything: giving the stream back lets an
    // idle sink suspend.
    static void OnDrained(pa_stream *s, int, void *userdata)
    {
        auto *d = static_cast<Impl *>(userdata);
        if (s != d->stream)
            return;
        pa_operation_unref(d->drain);
        d->drain = nullptr;
        d->ReleaseStream();
    }
};

PulseSoundPlayer::PulseSoundPlayer() : d(std::make_unique<Impl>()) {}

PulseSoundPlayer::~PulseSoundPlayer() = default;

bool PulseSoundPlayer::PlayFile(const QString &path)
{
    std::optional<PcmSound> sound = ReadWavFile(path);
    if (!sound) {
        Stop();
        return false;
    }
    Play(std::move(*sound));
    return true;
}

void PulseSoundPlayer::Play(PcmSound sound)
{
    if ((sound.BitsPerSample != 8 && sound.BitsPerSample != 16) || sound.Channels < 1 || sound.Channels > 2) {
        Stop();
        return;
    }
    // The server refuses a write that ends inside a frame.
    sound.Frames.truncate(sound.FrameCount() * sound.BytesPerFrame());
    if (!d->EnsureLoop())
        return;
    pa_threaded_mainloop_lock(d->loop);
    d->Play(std::move(sound));
    pa_threaded_mainloop_unlock(d->loop);
}

void PulseSoundPlayer::Stop()
{
    if (!d->loop)
        return;
    pa_threaded_mainloop_lock(d->loop);
    d->ReleaseStream();
    d->pending.reset();
    pa_threaded_mainloop_unlock(d->loop);
}
