// Sapi5_4.h: engine 2, the espeak-ng voices in process, with one waiting
// thread per utterance for its end.
#pragma once

#include "speech/CompletionVoice.h"
#include "speech/SapiBasics.h"
#include "speech/WaitEvent.h"

#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class TSapi5_4;

using TCompletionVoiceFactory = std::function<std::unique_ptr<CompletionVoice>()>;

// Waits for one asynchronous request of TSapi5_4: for the engine's shutdown
// event or the voice's completion event, whichever comes first (shutdown wins
// when both are set). On completion it queues DoSpeakDone to the main thread
// and ends. Not freed when it ends; the engine frees it.
class TSapiSpeakWaitThread : public QThread {
public:
    TSapiSpeakWaitThread(TSapi5_4 *AOwner, WaitEvent *ASpeakEvent, WaitEvent *AShutdownEvent, int AStreamNo, int AGen);
    ~TSapiSpeakWaitThread() override;

    TSapi5_4 *FOwner;
    WaitEvent *const FSpeakEvent;    // the voice's, not owned
    WaitEvent *const FShutdownEvent; // the engine's, not owned
    const int FStreamNo;
    const int FGen;
    // True once the thread needs nothing more from the main thread.
    std::atomic<bool> FCallbackDone{false};

    // Main thread, after the thread has ended: a DoSpeakDone still waiting in
    // the main thread's queue never runs.
    void DiscardQueuedCallbacks();

    // Thread objects in existence, for tests that check none is left over.
    static int LiveCount();

protected:
    void run() override;

private:
    void DoSpeakDone();

    // Created on the main thread; the queued call is bound to it, so
    // deleting it drops the call.
    std::unique_ptr<QObject> FCallbackContext;
};

// Engine 2: the in-process voices (espeak-ng). The voice object reports only
// that everything queued has been heard; this engine turns that into one end
// notification per asynchronous request, delivered on the main thread, and
// none for requests that were purged, stopped or followed by a newer one.
class TSapi5_4 : public TSapiBase {
public:
    // Without a factory the voice object is the platform's in-process voice
    // (CreateInProcessVoice). It is created by the first operation that
    // needs it, or by Prepare.
    explicit TSapi5_4(TCompletionVoiceFactory AVoiceFactory = {});
    ~TSapi5_4() override;
    TSapi5_4(const TSapi5_4 &) = delete;
    TSapi5_4 &operator=(const TSapi5_4 &) = delete;

    int GetRate() override;
    void SetRate(int Value) override;
    int GetVolume() override;
    void SetVolume(int Value) override;
    int Speak(const QString &Text, int Flags) override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    int FindDescriptionInTokensIndex(const QString &ADescription) override;

    std::optional<LocalVoiceInfo> Token();
    void SetToken(const std::optional<LocalVoiceInfo> &AToken);
    QString TokenDescription();
    int TokenIndex();
    void SetTokenIndex(int AIndex);
    const QStringList &Tokens();

    // Makes the voice object now, so that it reads its voices in the
    // background while the program starts.
    void Prepare();
    // The voice object is still reading its voices: until then it has none
    // (no Token, no Tokens), which does not mean that there are none.
    bool VoicesPending();
    // Runs once the voice object has read its voices (on the main thread).
    void SetOnVoicesListed(std::function<void()> AHandler);

    const TSpVoiceStartStream &OnStartStream() const { return FOnStartStream; }
    void SetOnStartStream(TSpVoiceStartStream AHandler) { FOnStartStream = std::move(AHandler); }
    const TSpVoiceEndStream &OnEndStream() const { return FOnEndStream; }
    void SetOnEndStream(TSpVoiceEndStream AHandler) { FOnEndStream = std::move(AHandler); }

    int SpeakWaitThreadCount() const { return static_cast<int>(FSpeakWaitThreads.size()); }

private:
    friend class TSapiSpeakWaitThread;

    void ListTokens();
    void StartSpeakWaitThread(int AStreamNo);
    void FreeSpeakWaitThreads(bool AWaitAll);
    void SpeakWaitDone(int AStreamNo, int AGen);

    // The voice wrapper: makes the voice object on first use.
    CompletionVoice *Voice();
    CompletionVoice *ExistingVoice() const { return FVoiceObject.get(); }

    QList<LocalVoiceInfo> FTokenObjs;
    bool FShuttingDown = false;
    int FSpeakGen = 0;
    QList<TSapiSpeakWaitThread *> FSpeakWaitThreads;
    std::unique_ptr<WaitEvent> FShutdownEvent;
    TSpVoiceStartStream FOnStartStream;
    TSpVoiceEndStream FOnEndStream;
    std::function<void()> FOnVoicesListed;
    int FRate = 0;
    int FVolume = 80;
    std::optional<QList<LocalVoiceInfo>> FSot;
    TTokenList FTokens;
    TCompletionVoiceFactory FVoiceFactory;
    std::unique_ptr<CompletionVoice> FVoiceObject;
};
