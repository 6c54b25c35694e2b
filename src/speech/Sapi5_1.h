// Sapi5_1.h: engine 1, the voices of the speech-dispatcher server.
#pragma once

#include "speech/SapiBasics.h"
#include "speech/StreamEventVoice.h"

#include <functional>
#include <memory>
#include <optional>

using TStreamEventVoiceFactory = std::function<std::unique_ptr<StreamEventVoice>()>;

// Engine 1: the voices of the speech server (speech-dispatcher). The voice
// object numbers each text and raises its start and end itself; this engine
// only passes the handlers through.
class TSapi5_1 : public TSapiBase {
public:
    // Without a factory the voice object is the platform's speech server
    // voice (CreateSpeechServerVoice). It is created, and its events
    // connected, by the first operation that needs it.
    explicit TSapi5_1(TStreamEventVoiceFactory AVoiceFactory = {});
    ~TSapi5_1() override;
    TSapi5_1(const TSapi5_1 &) = delete;
    TSapi5_1 &operator=(const TSapi5_1 &) = delete;

    int GetRate() override;
    void SetRate(int Value) override;
    int GetVolume() override;
    void SetVolume(int Value) override;
    int Speak(const QString &Text, int Flags) override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    int FindDescriptionInTokensIndex(const QString &ADescription) override;
    // The same from the voices known now, never waiting for the server or
    // its list (StreamEventVoice::KnownVoices); ServerUnreachable tells
    // whether they were known.
    int FindKnownDescriptionIndex(const QString &ADescription);

    std::optional<ServerVoiceInfo> Token();
    void SetToken(const std::optional<ServerVoiceInfo> &AToken);
    QString TokenDescription();
    int TokenIndex();
    void SetTokenIndex(int AIndex);
    const QStringList &Tokens();

    // The last listing could not ask the server (not running or not
    // answering) or the server's list had not come yet: its voices are
    // unknown, not absent.
    bool ServerUnreachable() const { return FServerUnreachable; }

    // Kept in the voice wrapper; handlers set before the voice object exists
    // take effect once it does.
    TSpVoiceStartStream OnStartStream() const;
    void SetOnStartStream(TSpVoiceStartStream AHandler);
    TSpVoiceEndStream OnEndStream() const;
    void SetOnEndStream(TSpVoiceEndStream AHandler);
    // Runs when the server's voice list came anew: voices it could not list
    // before may be there now.
    void SetOnVoicesListed(std::function<void()> AHandler);

private:
    // Holds the two handlers and makes the voice object on first use.
    class TVoiceWrapper {
    public:
        explicit TVoiceWrapper(TStreamEventVoiceFactory AFactory) : FFactory(std::move(AFactory)) {}
        StreamEventVoice *Get();
        StreamEventVoice *Existing() const { return FVoice.get(); }

        TSpVoiceStartStream FOnStartStream;
        TSpVoiceEndStream FOnEndStream;
        std::function<void()> FOnVoicesListed;

    private:
        void Deliver(StreamEventVoice *ASender, StreamEventVoice::Event AEvent, int AStreamNumber);

        TStreamEventVoiceFactory FFactory;
        std::unique_ptr<StreamEventVoice> FVoice;
    };

    void ListTokens(bool AMayWait = true);

    QList<ServerVoiceInfo> FTokenObjs;
    int FRate = 0;
    int FVolume = 80;
    std::optional<QList<ServerVoiceInfo>> FSot;
    TTokenList FTokens;
    std::unique_ptr<TVoiceWrapper> FVoice;
    bool FServerUnreachable = false;
};
