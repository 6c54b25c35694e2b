#include "speech/Sapi5_4.h"

#include "platform/espeak/InProcessVoiceFactory.h"

#include <QMetaObject>
#include <stdexcept>

namespace {

std::atomic<int> gLiveWaitThreads{0};

} // namespace

TSapiSpeakWaitThread::TSapiSpeakWaitThread(TSapi5_4 *AOwner, WaitEvent *ASpeakEvent, WaitEvent *AShutdownEvent,
                                           int AStreamNo, int AGen)
    : FOwner(AOwner), FSpeakEvent(ASpeakEvent), FShutdownEvent(AShutdownEvent), FStreamNo(AStreamNo), FGen(AGen),
      FCallbackContext(std::make_unique<QObject>())
{
    ++gLiveWaitThreads;
}

TSapiSpeakWaitThread::~TSapiSpeakWaitThread()
{
    wait();
    --gLiveWaitThreads;
}

int TSapiSpeakWaitThread::LiveCount()
{
    return gLiveWaitThreads.load();
}

void TSapiSpeakWaitThread::DiscardQueuedCallbacks()
{
    FCallbackContext.reset();
}

void TSapiSpeakWaitThread::run()
{
    // Shutdown first: when both are set, the shutdown counts.
    const int first = WaitForFirstSet(*FShutdownEvent, *FSpeakEvent);
    if (first == 1 && !isInterruptionRequested()) {
        QMetaObject::invokeMethod(
            FCallbackContext.get(), [this] { DoSpeakDone(); }, Qt::QueuedConnection);
        return;
    }
    FCallbackDone = true;
}

void TSapiSpeakWaitThread::DoSpeakDone()
{
    try {
        if (FOwner)
            FOwner->SpeakWaitDone(FStreamNo, FGen);
    } catch (...) {
        // A handler's error must not unwind into the event loop.
    }
    FCallbackDone = true;
}

TSapi5_4::TSapi5_4(TCompletionVoiceFactory AVoiceFactory) : FVoiceFactory(std::move(AVoiceFactory))
{
    if (!FVoiceFactory)
        FVoiceFactory = &CreateInProcessVoice;
    // Manual reset: once set at destruction it stays set, so that every
    // waiting thread sees it.
    FShutdownEvent = CreateWaitEvent(false);
}

TSapi5_4::~TSapi5_4()
{
    FShuttingDown = true;
    FOnStartStream = nullptr;
    FOnEndStream = nullptr;
    FOnVoicesListed = nullptr;
    ++FSpeakGen;
    if (FShutdownEvent)
        FShutdownEvent->Set();
    try {
        if (CompletionVoice *voice = ExistingVoice(); voice && voice->GetVoice())
            voice->Speak(QString(), SpeakPurgeBeforeSpeak);
    } catch (...) {
    }
    // Cannot hang: every thread also waits on the shutdown event set above.
    FreeSpeakWaitThreads(true);
    FShutdownEvent.reset();
    FVoiceObject.reset();
}

CompletionVoice *TSapi5_4::Voice()
{
    if (!FVoiceObject && FVoiceFactory) {
        FVoiceObject = FVoiceFactory();
        if (FVoiceObject) {
            FVoiceObject->SetOnVoicesListed([this] {
                try {
                    if (const std::function<void()> handler = FOnVoicesListed)
                        handler();
                } catch (...) {
                    // Delivered from the event loop: nothing may unwind into it.
                }
            });
        }
    }
    return FVoiceObject.get();
}

void TSapi5_4::Prepare()
{
    try {
        Voice();
    } catch (...) {
    }
}

bool TSapi5_4::VoicesPending()
{
    try {
        CompletionVoice *voice = Voice();
        return voice && voice->VoicesPending();
    } catch (...) {
        return false;
    }
}

void TSapi5_4::SetOnVoicesListed(std::function<void()> AHandler)
{
    FOnVoicesListed = std::move(AHandler);
}

std::optional<LocalVoiceInfo> TSapi5_4::Token()
{
    try {
        CompletionVoice *voice = Voice();
        if (!voice)
            return std::nullopt;
        return voice->GetVoice();
    } catch (...) {
        return std::nullopt;
    }
}

void TSapi5_4::SetToken(const std::optional<LocalVoiceInfo> &AToken)
{
    try {
        CompletionVoice *voice = Voice();
        if (!voice || !AToken)
            return;
        voice->SetVoice(*AToken);
        // A new voice keeps the last rate and volume.
        voice->SetRate(FRate);
        voice->SetVolume(FVolume);
    } catch (...) {
    }
}

void TSapi5_4::ListTokens()
{
    try {
        if (CompletionVoice *voice = Voice()) {
            // The category is that of the voice in use at this moment; without
            // one the previous listing stays.
            if (const std::optional<LocalVoiceInfo> current = voice->GetVoice()) {
                if (std::optional<QList<LocalVoiceInfo>> category = voice->CategoryVoices(*current)) {
                    // The very list sorted last time (the voice object keeps
                    // one list, not a copy per call): no need to sort again.
                    if (FSot && !FTokenObjs.isEmpty() && category->isSharedWith(*FSot))
                        return;
                    FSot = std::move(category);
                }
            }
        } else {
            FSot.reset();
        }
        FTokens.Clear();
        FTokenObjs.clear();
        if (FSot) {
            for (const LocalVoiceInfo &token : *FSot) {
                FTokenObjs.append(token);
                FTokens.Add(token.Description, static_cast<int>(FTokenObjs.size()) - 1);
            }
        }
        FTokens.Sort();
    } catch (...) {
        FTokens.Clear();
        FTokenObjs.clear();
        FSot.reset();
    }
}

const QStringList &TSapi5_4::Tokens()
{
    ListTokens();
    return FTokens.Strings();
}

void TSapi5_4::SetTokenIndex(int AIndex)
{
    try {
        ListTokens();
        if (AIndex < 0 || AIndex >= FTokens.Count())
            return;
        const int pos = FTokens.At(AIndex).TokenPos;
        if (pos >= 0 && pos < FTokenObjs.size())
            SetToken(FTokenObjs.at(pos));
    } catch (...) {
    }
}

QString TSapi5_4::TokenDescription()
{
    const std::optional<LocalVoiceInfo> token = Token();
    return token ? token->Description : QString();
}

int TSapi5_4::TokenIndex()
{
    return FindDescriptionInTokensIndex(TokenDescription());
}

int TSapi5_4::FindDescriptionInTokensIndex(const QString &ADescription)
{
    if (ADescription.isEmpty())
        return -1;
    try {
        ListTokens();
        return FTokens.IndexOfDescription(ADescription);
    } catch (...) {
        return -1;
    }
}

int TSapi5_4::GetRate()
{
    try {
        if (!Token())
            return 0;
        return Voice()->GetRate().value_or(0);
    } catch (...) {
        return 0;
    }
}

void TSapi5_4::SetRate(int Value)
{
    try {
        if (Token() && Voice()->SetRate(Value))
            FRate = Value;
    } catch (...) {
    }
}

int TSapi5_4::GetVolume()
{
    try {
        if (!Token())
            return 0;
        return Voice()->GetVolume().value_or(0);
    } catch (...) {
        return 0;
    }
}

void TSapi5_4::SetVolume(int Value)
{
    try {
        if (Token() && Voice()->SetVolume(Value))
            FVolume = Value;
    } catch (...) {
    }
}

int TSapi5_4::Speak(const QString &Text, int Flags)
{
    int result = 0;
    try {
        if (!Token())
            return 0;
        if (Flags & SpeakPurgeBeforeSpeak)
            ++FSpeakGen;
        const bool async = Flags & SpeakAsync;
        // Before the text reaches the voice: the start must never come after
        // anything the voice could report.
        if (async && FOnStartStream)
            FOnStartStream(this, 0, QVariant(0));
        const std::optional<int> streamNo = Voice()->Speak(Text, Flags);
        if (!streamNo)
            return 0;
        result = *streamNo;
        if (async)
            StartSpeakWaitThread(result);
        else if (!Text.isEmpty() && FOnEndStream)
            FOnEndStream(this, result, QVariant(0));
    } catch (...) {
    }
    return result;
}

void TSapi5_4::Stop()
{
    try {
        if (!Token())
            return;
        ++FSpeakGen;
        const std::optional<int> streamNo = Voice()->Speak(QString(), SpeakPurgeBeforeSpeak);
        if (streamNo && FOnEndStream)
            FOnEndStream(this, *streamNo, QVariant(0));
    } catch (...) {
    }
}

void TSapi5_4::Pause()
{
    try {
        if (Token())
            Voice()->Pause();
    } catch (...) {
    }
}

void TSapi5_4::Resume()
{
    try {
        if (Token())
            Voice()->Resume();
    } catch (...) {
    }
}

void TSapi5_4::StartSpeakWaitThread(int AStreamNo)
{
    CompletionVoice *voice = ExistingVoice();
    // Without a shutdown event a waiting thread could not be released at
    // destruction; such requests go without an end notification.
    if (FShuttingDown || !voice || !FShutdownEvent)
        return;
    FreeSpeakWaitThreads(false);
    ++FSpeakGen;
    WaitEvent *speakEvent = voice->SpeakCompleteEvent();
    if (!speakEvent)
        return;
    auto *thread = new TSapiSpeakWaitThread(this, speakEvent, FShutdownEvent.get(), AStreamNo, FSpeakGen);
    FSpeakWaitThreads.append(thread);
    thread->start();
    if (!thread->isRunning() && !thread->isFinished()) {
        FSpeakWaitThreads.removeOne(thread);
        delete thread;
        throw std::runtime_error("waiting thread not started");
    }
}

void TSapi5_4::FreeSpeakWaitThreads(bool AWaitAll)
{
    for (qsizetype i = FSpeakWaitThreads.size() - 1; i >= 0; --i) {
        TSapiSpeakWaitThread *thread = FSpeakWaitThreads.at(i);
        if (AWaitAll) {
            thread->requestInterruption();
            thread->wait();
        } else if (!thread->isFinished() || !thread->FCallbackDone) {
            // Its callback may still wait in the main thread's queue.
            continue;
        }
        thread->DiscardQueuedCallbacks();
        thread->FOwner = nullptr;
        FSpeakWaitThreads.removeAt(i);
        delete thread;
    }
}

void TSapi5_4::SpeakWaitDone(int AStreamNo, int AGen)
{
    if (!FShuttingDown && AGen == FSpeakGen && FOnEndStream)
        FOnEndStream(nullptr, AStreamNo, QVariant(0));
}
