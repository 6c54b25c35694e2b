#include "speech/Sapi5_1.h"

#include "platform/speechd/SpeechServerVoiceFactory.h"

StreamEventVoice *TSapi5_1::TVoiceWrapper::Get()
{
    if (!FVoice && FFactory) {
        FVoice = FFactory();
        if (FVoice) {
            FVoice->SetEventHandler([this](StreamEventVoice *sender, StreamEventVoice::Event event, int streamNumber) {
                Deliver(sender, event, streamNumber);
            });
        }
    }
    return FVoice.get();
}

void TSapi5_1::TVoiceWrapper::Deliver(StreamEventVoice *ASender, StreamEventVoice::Event AEvent, int AStreamNumber)
{
    try {
        // The server gives no stream position.
        if (AEvent == StreamEventVoice::Event::StartStream) {
            if (const TSpVoiceStartStream handler = FOnStartStream)
                handler(ASender, AStreamNumber, QVariant(0));
        } else if (AEvent == StreamEventVoice::Event::EndStream) {
            if (const TSpVoiceEndStream handler = FOnEndStream)
                handler(ASender, AStreamNumber, QVariant(0));
        } else if (AEvent == StreamEventVoice::Event::VoicesListed) {
            if (const std::function<void()> handler = FOnVoicesListed)
                handler();
        }
    } catch (...) {
        // Delivered from the event loop: nothing may unwind into it.
    }
}

TSapi5_1::TSapi5_1(TStreamEventVoiceFactory AVoiceFactory)
{
    if (!AVoiceFactory)
        AVoiceFactory = &CreateSpeechServerVoice;
    FVoice = std::make_unique<TVoiceWrapper>(std::move(AVoiceFactory));
}

TSapi5_1::~TSapi5_1()
{
    if (FVoice) {
        FVoice->FOnStartStream = nullptr;
        FVoice->FOnEndStream = nullptr;
        FVoice->FOnVoicesListed = nullptr;
    }
    FVoice.reset();
}

std::optional<ServerVoiceInfo> TSapi5_1::Token()
{
    try {
        StreamEventVoice *voice = FVoice ? FVoice->Get() : nullptr;
        if (!voice)
            return std::nullopt;
        return voice->Voice();
    } catch (...) {
        return std::nullopt;
    }
}

void TSapi5_1::SetToken(const std::optional<ServerVoiceInfo> &AToken)
{
    try {
        StreamEventVoice *voice = FVoice ? FVoice->Get() : nullptr;
        if (!voice || !AToken)
            return;
        voice->SetVoice(*AToken);
        voice->SetRate(FRate);
        voice->SetVolume(FVolume);
    } catch (...) {
    }
}

void TSapi5_1::ListTokens(bool AMayWait)
{
    FServerUnreachable = false;
    try {
        StreamEventVoice *voice = FVoice ? FVoice->Get() : nullptr;
        std::optional<QList<ServerVoiceInfo>> voices;
        if (voice) {
            voices = AMayWait ? voice->GetVoices() : voice->KnownVoices();
            // The very list sorted last time (the server's list is shared,
            // not copied): over 13,000 voices need not be sorted again.
            if (voices && FSot && !FTokenObjs.isEmpty() && voices->isSharedWith(*FSot))
                return;
        }
        FTokens.Clear();
        FTokenObjs.clear();
        if (voice) {
            if (!voices) {
                // The server could not be asked: no voices until it can.
                FServerUnreachable = true;
                FSot.reset();
                return;
            }
            FSot = std::move(voices);
        } else {
            FSot.reset();
        }
        if (FSot) {
            FTokenObjs.reserve(FSot->size());
            for (const ServerVoiceInfo &token : *FSot) {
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

const QStringList &TSapi5_1::Tokens()
{
    ListTokens();
    return FTokens.Strings();
}

void TSapi5_1::SetTokenIndex(int AIndex)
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

QString TSapi5_1::TokenDescription()
{
    const std::optional<ServerVoiceInfo> token = Token();
    return token ? token->Description : QString();
}

int TSapi5_1::TokenIndex()
{
    return FindDescriptionInTokensIndex(TokenDescription());
}

int TSapi5_1::FindDescriptionInTokensIndex(const QString &ADescription)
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

int TSapi5_1::FindKnownDescriptionIndex(const QString &ADescription)
{
    if (ADescription.isEmpty())
        return -1;
    try {
        ListTokens(false);
        return FTokens.IndexOfDescription(ADescription);
    } catch (...) {
        return -1;
    }
}

int TSapi5_1::GetRate()
{
    try {
        if (!Token())
            return 0;
        return FVoice->Get()->Rate().value_or(0);
    } catch (...) {
        return 0;
    }
}

void TSapi5_1::SetRate(int Value)
{
    try {
        if (Token() && FVoice->Get()->SetRate(Value))
            FRate = Value;
    } catch (...) {
    }
}

int TSapi5_1::GetVolume()
{
    try {
        if (!Token())
            return 0;
        return FVoice->Get()->Volume().value_or(0);
    } catch (...) {
        return 0;
    }
}

void TSapi5_1::SetVolume(int Value)
{
    try {
        if (Token() && FVoice->Get()->SetVolume(Value))
            FVolume = Value;
    } catch (...) {
    }
}

int TSapi5_1::Speak(const QString &Text, int Flags)
{
    try {
        if (!Token())
            return 0;
        return FVoice->Get()->Speak(Text, Flags).value_or(0);
    } catch (...) {
        return 0;
    }
}

void TSapi5_1::Stop()
{
    Speak(QString(), SpeakPurgeBeforeSpeak);
}

void TSapi5_1::Pause()
{
    try {
        if (Token())
            FVoice->Get()->Pause();
    } catch (...) {
    }
}

void TSapi5_1::Resume()
{
    try {
        if (Token())
            FVoice->Get()->Resume();
    } catch (...) {
    }
}

TSpVoiceStartStream TSapi5_1::OnStartStream() const
{
    return FVoice ? FVoice->FOnStartStream : TSpVoiceStartStream();
}

void TSapi5_1::SetOnStartStream(TSpVoiceStartStream AHandler)
{
    if (FVoice)
        FVoice->FOnStartStream = std::move(AHandler);
}

TSpVoiceEndStream TSapi5_1::OnEndStream() const
{
    return FVoice ? FVoice->FOnEndStream : TSpVoiceEndStream();
}

void TSapi5_1::SetOnEndStream(TSpVoiceEndStream AHandler)
{
    if (FVoice)
        FVoice->FOnEndStream = std::move(AHandler);
}

void TSapi5_1::SetOnVoicesListed(std::function<void()> AHandler)
{
    if (FVoice)
        FVoice->FOnVoicesListed = std::move(AHandler);
}
