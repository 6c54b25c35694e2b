#include "platform/speechd/SpeechdVoiceList.h"

#include "platform/speechd/SpeechdVoice.h"

#include <QMetaObject>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

struct SpeechdVoiceList::State {
    struct Entry {
        std::optional<QList<ServerVoiceInfo>> Voices;
        std::optional<Clock::time_point> RestUntil;
        bool Fetching = false;
    };
    struct Listener {
        QObject *Context;
        std::function<void()> Handler;
    };

    explicit State(Fetcher AFetch) : Fetch(std::move(AFetch)) {}

    void Finished(const QByteArray &AAddress, std::optional<QList<ServerVoiceInfo>> AVoices);

    const Fetcher Fetch;
    std::mutex Mutex;
    std::condition_variable FetchEnded;
    std::map<QByteArray, Entry> Entries;
    std::map<int, Listener> Listeners;
    int NextListener = 1;
    int Fetches = 0;
};

SpeechdVoiceList &SpeechdVoiceList::Instance()
{
    static SpeechdVoiceList list(&SpeechdVoice::FetchVoices);
    return list;
}

SpeechdVoiceList::SpeechdVoiceList(Fetcher AFetch) : d(std::make_shared<State>(std::move(AFetch))) {}

std::optional<QList<ServerVoiceInfo>> SpeechdVoiceList::Get(std::chrono::milliseconds AWait)
{
    const QByteArray address = qgetenv("SPEECHD_ADDRESS");
    const Clock::time_point deadline = Clock::now() + AWait;
    std::unique_lock lock(d->Mutex);
    State::Entry &entry = d->Entries[address];
    const bool resting = entry.RestUntil && Clock::now() < *entry.RestUntil;
    if (!entry.Fetching && !resting && !entry.Voices) {
        entry.Fetching = true;
        ++d->Fetches;
        // Detached, holding the state: nothing may wait for a daemon that
        // may never answer, not even the end of the program.
        std::thread([state = d, address] { state->Finished(address, state->Fetch()); }).detach();
    }
    if (!entry.Voices && entry.Fetching)
        d->FetchEnded.wait_until(lock, deadline, [&entry] { return !entry.Fetching; });
    return entry.Voices;
}

void SpeechdVoiceList::State::Finished(const QByteArray &AAddress, std::optional<QList<ServerVoiceInfo>> AVoices)
{
    std::lock_guard lock(Mutex);
    Entry &entry = Entries[AAddress];
    entry.Fetching = false;
    const bool fetched = AVoices.has_value();
    if (fetched) {
        entry.Voices = std::move(AVoices);
        entry.RestUntil.reset();
    } else {
        // The last good list stays: a daemon that went away is noticed by
        // the voice's own connection.
        entry.RestUntil = Clock::now() + RestAfterFailure;
    }
    FetchEnded.notify_all();
    if (!fetched)
        return;
    // Posted while the lock is held: Unlisten takes it too, so no context
    // can be destroyed between the look-up and the post. Qt drops a post to
    // a context destroyed later.
    for (const auto &[id, listener] : Listeners)
        QMetaObject::invokeMethod(listener.Context, listener.Handler, Qt::QueuedConnection);
}

int SpeechdVoiceList::Listen(QObject *AContext, std::function<void()> AHandler)
{
    std::lock_guard lock(d->Mutex);
    const int id = d->NextListener++;
    d->Listeners.emplace(id, State::Listener{AContext, std::move(AHandler)});
    return id;
}

void SpeechdVoiceList::Unlisten(int AId)
{
    std::lock_guard lock(d->Mutex);
    d->Listeners.erase(AId);
}

bool SpeechdVoiceList::Fetching() const
{
    const QByteArray address = qgetenv("SPEECHD_ADDRESS");
    std::lock_guard lock(d->Mutex);
    const auto entry = d->Entries.find(address);
    return entry != d->Entries.end() && entry->second.Fetching;
}

int SpeechdVoiceList::Fetches() const
{
    std::lock_guard lock(d->Mutex);
    return d->Fetches;
}
