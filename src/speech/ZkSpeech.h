// ZkSpeech.h: the speech facade TSpeech over engine 1 (speech-dispatcher)
// and engine 2 (espeak-ng in process), and SetStimme.
#pragma once

#include "settings/DatenC.h"
#include "speech/Sapi5_1.h"
#include "speech/Sapi5_4.h"
#include "speech/SapiBasics.h"

#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

// The selected engine and voice. Nr: -1 none, 1 speech server (TSapi5_1),
// 2 in-process voices (TSapi5_4); Index: position in that engine's sorted
// voice list, -1 none.
struct TNrIndex {
    std::int32_t Nr = -1;
    std::int32_t Index = -1;

    bool operator==(const TNrIndex &) const = default;
};

// The one object through which the program speaks with a synthetic voice:
// both engines' voices in one list, the selected voice, rate and volume, and
// speak / replace / stop routed to the selected engine. Main thread only;
// both notifications arrive on the main thread.
class TSpeech {
public:
    TSpeech();
    // For tests: other voice objects behind the two engines.
    TSpeech(TStreamEventVoiceFactory ASapi5_1Voice, TCompletionVoiceFactory ASapi5_4Voice);
    ~TSpeech();
    TSpeech(const TSpeech &) = delete;
    TSpeech &operator=(const TSpeech &) = delete;

    // Read: the selected engine's value, 0 when none is selected. Write:
    // remembered, and given to both engines.
    int Rate();
    void SetRate(int Value);
    int Volume();
    void SetVolume(int Value);

    QString TokenDescription();
    TNrIndex TokenNrIndex() const { return FNrIndex; }
    void SetTokenNrIndex(TNrIndex Value);
    // Engine 1's voices, then engine 2's, each sorted; listed afresh at
    // every read.
    const QStringList &Tokens();

    // Read: the handler the selected engine holds. Write: given to both.
    TSpVoiceStartStream OnStartStream() const;
    void SetOnStartStream(const TSpVoiceStartStream &Value);
    TSpVoiceEndStream OnEndStream() const;
    void SetOnEndStream(const TSpVoiceEndStream &Value);

    void Speak(const QString &Text, bool StopS);
    // False when the selected voice could not take a text (none selected, or
    // its server stopped answering): nothing of it will be heard.
    bool SpeakReplace(const QString &Text);
    void Stop();

    // Engine 1 wins when both list the description.
    TNrIndex FindDescriptionInTokensNrIndex(const QString &ADescription);
    // The same from the voices known now: waits neither for engine 1's
    // server and its list nor for engine 2's voices.
    TNrIndex FindKnownDescriptionNrIndex(const QString &ADescription);

    // A stored voice that could not be looked up because engine 1's server
    // was not reachable or its voice list had not come yet, or because
    // engine 2 was still reading its voices (see SetStimme), is awaited:
    // when either engine's list comes and every AwaitRetryMs it is looked
    // for again and selected as soon as it is found. Writing TokenNrIndex
    // ends the waiting. Empty when no voice is awaited.
    static constexpr int AwaitRetryMs = 3000;
    // Without a stored voice, engine 2 starts reading its voices this long
    // after the facade was made.
    static constexpr int PrepareAfterMs = 1000;
    QString AwaitedVoice() const { return FAwaitedVoice; }
    void AwaitVoice(const QString &ADescription);
    // One look for the awaited voice, as the retry timer makes it: true when
    // it was found and is now selected. When neither engine lists it and
    // both could be asked, the waiting ends (the voice is gone); an
    // unreachable server or voices still being read do not end it.
    bool RetryAwaitedVoice();
    // While paused the retry timer does not look: listing the server's voices
    // may take the server long, and while a learning mode holds the keyboard
    // the main thread must not wait for it. The waiting itself goes on, and
    // engine 2's voices, which cost no waiting, are still looked at when
    // they come.
    void SetAwaitPaused(bool paused);
    bool AwaitPaused() const { return FAwaitPaused; }
    // Runs on the main thread when the awaited voice was found and selected,
    // so that what depends on the voice in use can follow the change.
    void SetOnAwaitedVoiceSelected(std::function<void()> AHandler);

    TSapi5_1 *Sapi5_1() const { return FSapi5_1.get(); }
    TSapi5_4 *Sapi5_4() const { return FSapi5_4.get(); }

private:
    TNrIndex FNrIndex;
    int FRate = 0;
    int FVolume = 80;
    std::unique_ptr<QStringList> FTokens;
    std::unique_ptr<TSapi5_1> FSapi5_1;
    std::unique_ptr<TSapi5_4> FSapi5_4;
    QString FAwaitedVoice;
    std::unique_ptr<QTimer> FAwaitTimer;
    std::unique_ptr<QTimer> FPrepareTimer;
    bool FAwaitPaused = false;
    std::function<void()> FOnAwaitedVoiceSelected;

    bool SelectAwaitedVoice(TNrIndex AFound);
    // AMayWait: engine 1 may be asked and its list waited for a little.
    bool LookForAwaitedVoice(bool AMayWait);
    void VoicesListed(bool AInProcess);
};

// Applies the stored voice, rate and volume to ASpeech. A stored voice that
// no engine lists any more is forgotten: Stimme is cleared in the record, so
// the next save stores no voice. But while engine 1's server cannot be asked,
// or engine 2 is still reading its voices, their voices are unknown, not
// gone: Stimme is kept, no voice is selected meanwhile (what is said goes to
// the screen reader, as without a voice), and ASpeech awaits the voice
// (AwaitVoice). Never waits for a voice list of either engine.
void SetStimme(TSpeech &ASpeech, TEinstellungen &AEinstellungen);
