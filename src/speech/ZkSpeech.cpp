#include "speech/ZkSpeech.h"

TSpeech::TSpeech() : TSpeech(TStreamEventVoiceFactory(), TCompletionVoiceFactory()) {}

TSpeech::TSpeech(TStreamEventVoiceFactory ASapi5_1Voice, TCompletionVoiceFactory ASapi5_4Voice)
{
    FTokens = std::make_unique<QStringList>();
    FSapi5_1 = std::make_unique<TSapi5_1>(std::move(ASapi5_1Voice));
    FSapi5_4 = std::make_unique<TSapi5_4>(std::move(ASapi5_4Voice));
    // Either engine's list comes behind the calls that asked for it: an
    // awaited voice is looked for as soon as it is there, not at the next
    // retry.
    FSapi5_1->SetOnVoicesListed([this] { VoicesListed(false); });
    FSapi5_4->SetOnVoicesListed([this] { VoicesListed(true); });
    // A stored voice has the in-process voices read at once (SetStimme);
    // without one they are read a while after the start, when the window is
    // up, so that the voice dialog finds them there.
    FPrepareTimer = std::make_unique<QTimer>();
    FPrepareTimer->setSingleShot(true);
    FPrepareTimer->callOnTimeout([this] { FSapi5_4->Prepare(); });
    FPrepareTimer->start(PrepareAfterMs);
}

TSpeech::~TSpeech()
{
    FAwaitTimer.reset();
    FPrepareTimer.reset();
    // No notification may reach a handler while the engines go down.
    if (FSapi5_1) {
        FSapi5_1->SetOnStartStream(nullptr);
        FSapi5_1->SetOnEndStream(nullptr);
        FSapi5_1->SetOnVoicesListed(nullptr);
    }
    if (FSapi5_4) {
        FSapi5_4->SetOnStartStream(nullptr);
        FSapi5_4->SetOnEndStream(nullptr);
        FSapi5_4->SetOnVoicesListed(nullptr);
    }
    FOnAwaitedVoiceSelected = nullptr;
    std::unique_ptr<TSapi5_4> sapi5_4 = std::move(FSapi5_4);
    sapi5_4.reset();
    std::unique_ptr<TSapi5_1> sapi5_1 = std::move(FSapi5_1);
    sapi5_1.reset();
    std::unique_ptr<QStringList> tokens = std::move(FTokens);
    tokens.reset();
}

int TSpeech::Rate()
{
    switch (FNrIndex.Nr) {
    case 1:
        return FSapi5_1->GetRate();
    case 2:
        return FSapi5_4->GetRate();
    default:
        return 0;
    }
}

// Values pass unscaled: the settings keep them inside both engines' ranges.
// Only the selected engine is told now; another gets the remembered values
// when it is selected (SetTokenNrIndex). Telling an unselected speech server
// would cost a call that may wait for it, for nothing.
void TSpeech::SetRate(int Value)
{
    FRate = Value;
    if (FNrIndex.Nr == 1)
        FSapi5_1->SetRate(Value);
    else if (FNrIndex.Nr == 2)
        FSapi5_4->SetRate(Value);
}

int TSpeech::Volume()
{
    switch (FNrIndex.Nr) {
    case 1:
        return FSapi5_1->GetVolume();
    case 2:
        return FSapi5_4->GetVolume();
    default:
        return 0;
    }
}

void TSpeech::SetVolume(int Value)
{
    FVolume = Value;
    if (FNrIndex.Nr == 1)
        FSapi5_1->SetVolume(Value);
    else if (FNrIndex.Nr == 2)
        FSapi5_4->SetVolume(Value);
}

QString TSpeech::TokenDescription()
{
    switch (FNrIndex.Nr) {
    case 1:
        return FSapi5_1->TokenDescription();
    case 2:
        return FSapi5_4->TokenDescription();
    default:
        return QString();
    }
}

void TSpeech::SetTokenNrIndex(TNrIndex Value)
{
    // A voice chosen now replaces one still awaited.
    FAwaitedVoice.clear();
    if (FAwaitTimer)
        FAwaitTimer->stop();
    FNrIndex = Value;
    if (FNrIndex.Nr == 1) {
        FSapi5_1->SetTokenIndex(FNrIndex.Index);
        FNrIndex.Index = FSapi5_1->TokenIndex();
    } else if (FNrIndex.Nr == 2) {
        FSapi5_4->SetTokenIndex(FNrIndex.Index);
        FNrIndex.Index = FSapi5_4->TokenIndex();
    } else {
        FNrIndex = TNrIndex();
    }
    if (FNrIndex.Nr == 1 || FNrIndex.Nr == 2) {
        SetRate(FRate);
        SetVolume(FVolume);
    }
}

const QStringList &TSpeech::Tokens()
{
    FTokens->clear();
    *FTokens += FSapi5_1->Tokens();
    *FTokens += FSapi5_4->Tokens();
    return *FTokens;
}

TSpVoiceStartStream TSpeech::OnStartStream() const
{
    switch (FNrIndex.Nr) {
    case 1:
        return FSapi5_1->OnStartStream();
    case 2:
        return FSapi5_4->OnStartStream();
    default:
        return nullptr;
    }
}

void TSpeech::SetOnStartStream(const TSpVoiceStartStream &Value)
{
    FSapi5_1->SetOnStartStream(Value);
    FSapi5_4->SetOnStartStream(Value);
}

TSpVoiceEndStream TSpeech::OnEndStream() const
{
    switch (FNrIndex.Nr) {
    case 1:
        return FSapi5_1->OnEndStream();
    case 2:
        return FSapi5_4->OnEndStream();
    default:
        return nullptr;
    }
}

void TSpeech::SetOnEndStream(const TSpVoiceEndStream &Value)
{
    FSapi5_1->SetOnEndStream(Value);
    FSapi5_4->SetOnEndStream(Value);
}

void TSpeech::Speak(const QString &Text, bool StopS)
{
    TSapiBase *engine = FNrIndex.Nr == 1   ? static_cast<TSapiBase *>(FSapi5_1.get())
                        : FNrIndex.Nr == 2 ? static_cast<TSapiBase *>(FSapi5_4.get())
                                           : nullptr;
    if (!engine)
        return;
    if (StopS)
        engine->Stop();
    engine->Speak(Text, SpeakAsync);
}

bool TSpeech::SpeakReplace(const QString &Text)
{
    int streamNumber = 0;
    if (FNrIndex.Nr == 1) {
        FSapi5_1->Stop();
        streamNumber = FSapi5_1->Speak(Text, SpeakAsync);
    } else if (FNrIndex.Nr == 2) {
        // One call: a separate Stop would raise an end notification for the
        // text being replaced.
        streamNumber = FSapi5_4->Speak(Text, SpeakAsync | SpeakPurgeBeforeSpeak);
    } else {
        return false;
    }
    return Text.isEmpty() || streamNumber > 0;
}

void TSpeech::Stop()
{
    if (FNrIndex.Nr == 1)
        FSapi5_1->Stop();
    else if (FNrIndex.Nr == 2)
        FSapi5_4->Stop();
}

TNrIndex TSpeech::FindDescriptionInTokensNrIndex(const QString &ADescription)
{
    TNrIndex result;
    if (ADescription.isEmpty())
        return result;
    if (const int index = FSapi5_1->FindDescriptionInTokensIndex(ADescription); index >= 0)
        return TNrIndex{1, index};
    if (const int index = FSapi5_4->FindDescriptionInTokensIndex(ADescription); index >= 0)
        return TNrIndex{2, index};
    return result;
}

TNrIndex TSpeech::FindKnownDescriptionNrIndex(const QString &ADescription)
{
    TNrIndex result;
    if (ADescription.isEmpty())
        return result;
    if (const int index = FSapi5_1->FindKnownDescriptionIndex(ADescription); index >= 0)
        return TNrIndex{1, index};
    if (const int index = FSapi5_4->FindDescriptionInTokensIndex(ADescription); index >= 0)
        return TNrIndex{2, index};
    return result;
}

void TSpeech::AwaitVoice(const QString &ADescription)
{
    FAwaitedVoice = ADescription;
    if (FAwaitedVoice.isEmpty()) {
        if (FAwaitTimer)
            FAwaitTimer->stop();
        return;
    }
    if (!FAwaitTimer) {
        FAwaitTimer = std::make_unique<QTimer>();
        FAwaitTimer->setInterval(AwaitRetryMs);
        FAwaitTimer->callOnTimeout([this] {
            if (FAwaitPaused)
                return;
            try {
                RetryAwaitedVoice();
            } catch (...) {
                // Run from the event loop: nothing may unwind into it.
            }
        });
    }
    FAwaitTimer->start();
}

void TSpeech::SetAwaitPaused(bool paused)
{
    FAwaitPaused = paused;
}

void TSpeech::SetOnAwaitedVoiceSelected(std::function<void()> AHandler)
{
    FOnAwaitedVoiceSelected = std::move(AHandler);
}

bool TSpeech::SelectAwaitedVoice(TNrIndex AFound)
{
    const QString awaited = FAwaitedVoice;
    // Rate and volume were stored by SetStimme and are applied with it.
    SetTokenNrIndex(AFound);
    if (FNrIndex.Index < 0) {
        // Listed, but the engine could not take it just now (its server
        // stopped answering): a voice that cannot speak must not count as
        // in use, which would keep what is said from the screen reader.
        FNrIndex = TNrIndex();
        AwaitVoice(awaited);
        return false;
    }
    if (const std::function<void()> handler = FOnAwaitedVoiceSelected)
        handler();
    return true;
}

bool TSpeech::RetryAwaitedVoice()
{
    return LookForAwaitedVoice(true);
}

bool TSpeech::LookForAwaitedVoice(bool AMayWait)
{
    if (FAwaitedVoice.isEmpty())
        return false;
    const TNrIndex found =
        AMayWait ? FindDescriptionInTokensNrIndex(FAwaitedVoice) : FindKnownDescriptionNrIndex(FAwaitedVoice);
    if (found.Nr > 0)
        return SelectAwaitedVoice(found);
    if (!FSapi5_1->ServerUnreachable() && !FSapi5_4->VoicesPending())
        AwaitVoice(QString());
    return false;
}

// A list that came is looked at as it is: asking the server now, while it
// may still be putting a list together for another client, would make the
// main thread wait for it, and a call that runs out of time leaves the
// server alone for seconds, the voice with it.
void TSpeech::VoicesListed(bool AInProcess)
{
    if (FAwaitedVoice.isEmpty())
        return;
    try {
        if (!FAwaitPaused) {
            LookForAwaitedVoice(false);
            return;
        }
        // Taken even while paused, so that a learning mode started before the
        // list came gets the voice as soon as it is there: engine 2's voices
        // cost no waiting and selecting one asks no server; engine 1's list
        // has just come from a server that answers, and selecting a voice of
        // it is one exchange, bounded like every text the voice speaks.
        if (AInProcess) {
            if (const int index = FSapi5_4->FindDescriptionInTokensIndex(FAwaitedVoice); index >= 0)
                SelectAwaitedVoice(TNrIndex{2, index});
        } else if (const int index = FSapi5_1->FindKnownDescriptionIndex(FAwaitedVoice); index >= 0) {
            SelectAwaitedVoice(TNrIndex{1, index});
        }
    } catch (...) {
        // Run from the event loop: nothing may unwind into it.
    }
}

void SetStimme(TSpeech &ASpeech, TEinstellungen &AEinstellungen)
{
    if (!AEinstellungen.Stimme.isEmpty()) {
        // Engine 2 reads its voices in the background from now on, while
        // engine 1 is asked and the window comes up.
        ASpeech.Sapi5_4()->Prepare();
        // Nothing here waits for a voice list: the window is shown right
        // after, and a list still on its way brings the voice with it.
        const TNrIndex found = ASpeech.FindKnownDescriptionNrIndex(AEinstellungen.Stimme);
        if (found.Nr > 0) {
            ASpeech.SetTokenNrIndex(found);
            ASpeech.SetRate(AEinstellungen.Rate);
            ASpeech.SetVolume(AEinstellungen.Volume);
            return;
        }
        // Both engines listed their voices for this lookup: did engine 1's
        // server answer, and has engine 2 read its voices yet?
        if (ASpeech.Sapi5_1()->ServerUnreachable() || ASpeech.Sapi5_4()->VoicesPending()) {
            ASpeech.SetTokenNrIndex(TNrIndex());
            ASpeech.SetRate(AEinstellungen.Rate);
            ASpeech.SetVolume(AEinstellungen.Volume);
            ASpeech.AwaitVoice(AEinstellungen.Stimme);
            return;
        }
    }
    AEinstellungen.Stimme.clear();
    ASpeech.SetTokenNrIndex(TNrIndex());
}
