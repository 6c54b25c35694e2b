#pragma once

#include "SinkRecorder.h"
#include "speech/SapiBasics.h"

#include <QCoreApplication>
#include <QThread>
#include <QVariant>
#include <vector>

namespace SpeechTest {

// Records the start and end notifications an engine or the facade raises.
class EventLog {
public:
    struct Note {
        bool Start;
        void *Sender;
        int StreamNumber;
        QVariant Position;
        double AtMs;
        bool OnMainThread;
    };

    TSpVoiceStartStream Starts()
    {
        return [this](void *sender, int number, const QVariant &position) { Add(true, sender, number, position); };
    }
    TSpVoiceEndStream Ends()
    {
        return [this](void *sender, int number, const QVariant &position) { Add(false, sender, number, position); };
    }

    int StartCount() const { return Count(true); }
    int EndCount() const { return Count(false); }
    std::vector<Note> EndNotes() const { return Filter(false); }
    std::vector<Note> StartNotes() const { return Filter(true); }
    const std::vector<Note> &Notes() const { return FNotes; }
    void Clear() { FNotes.clear(); }

    bool AllOnMainThread() const
    {
        for (const Note &note : FNotes) {
            if (!note.OnMainThread)
                return false;
        }
        return true;
    }

private:
    void Add(bool start, void *sender, int number, const QVariant &position)
    {
        FNotes.push_back(Note{start, sender, number, position, NowMs(),
                              QThread::currentThread() == QCoreApplication::instance()->thread()});
    }
    int Count(bool start) const
    {
        int n = 0;
        for (const Note &note : FNotes)
            n += note.Start == start;
        return n;
    }
    std::vector<Note> Filter(bool start) const
    {
        std::vector<Note> result;
        for (const Note &note : FNotes) {
            if (note.Start == start)
                result.push_back(note);
        }
        return result;
    }

    std::vector<Note> FNotes;
};

} // namespace SpeechTest
