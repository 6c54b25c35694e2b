#pragma once

#include "speech/StreamEventVoice.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// speech-dispatcher's voice list, shared by every voice object of the
// process and fetched on a thread of its own. The espeak-ng module alone
// lists over 13,000 voices and the daemon takes a while to put them
// together; a daemon that stops answering would take the full list timeout.
// Neither may hold up the thread that holds the keyboard, so callers get the
// list known so far at once (waiting only a short while for a first list),
// and hear when a fetch brought a new one.
//
// A list is fetched once per daemon, not again and again: while the daemon
// puts a long list together it answers nobody, and the voices' own calls,
// which wait only briefly, would fail meanwhile (and a failed call leaves the
// daemon alone for a while, so a fetch behind every reconnection would keep
// a voice from ever coming back). It is fetched again only after a fetch
// failed: voices installed meanwhile show after a restart.
class SpeechdVoiceList {
public:
    using Clock = std::chrono::steady_clock;
    using Fetcher = std::function<std::optional<QList<ServerVoiceInfo>>()>;

    // After a fetch that failed, the daemon is not asked again for this long.
    static constexpr std::chrono::seconds RestAfterFailure{5};

    // The one list of the process. Fetches ask the daemon at
    // SPEECHD_ADDRESS (or its default socket); a list is kept per address.
    static SpeechdVoiceList &Instance();

    // For tests: a list whose fetches call AFetch (on the fetch thread).
    explicit SpeechdVoiceList(Fetcher AFetch);
    SpeechdVoiceList(const SpeechdVoiceList &) = delete;
    SpeechdVoiceList &operator=(const SpeechdVoiceList &) = delete;

    // The latest list for the current address; empty when none is known yet
    // or the daemon could not be asked. Starts a fetch when the list is
    // missing; waits at most AWait for it.
    std::optional<QList<ServerVoiceInfo>> Get(std::chrono::milliseconds AWait);

    // AHandler runs in AContext's thread after every successful fetch, as
    // long as the listener is registered and AContext lives. Unlisten
    // before AContext goes.
    int Listen(QObject *AContext, std::function<void()> AHandler);
    void Unlisten(int AId);

    // The fetches started so far (one at a time per address).
    int Fetches() const;
    // A fetch for the current address is under way.
    bool Fetching() const;

private:
    // Shared with the fetch threads, which may outlive this object.
    struct State;
    std::shared_ptr<State> d;
};
