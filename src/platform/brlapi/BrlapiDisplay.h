#pragma once

#include "platform/brlapi/BrailleDisplay.h"

#include <QString>
#include <chrono>
#include <memory>

// A braille display reached through BrlAPI (brltty). The connection is
// opened on first use; Show takes the display, Release hands it back to
// whoever had it before (the screen reader or brltty itself).
//
// BrlAPI has no timeouts: a brltty that accepts a connection and then stops
// answering would hold its caller for good. Every BrlAPI call therefore runs
// on a thread of this display's own; Show waits at most AnswerWait for its
// answer, and while a call is still hanging, Show only leaves its text to be
// shown once brltty answers again, and returns at once.
class BrlapiDisplay final : public BrailleDisplay {
public:
    static constexpr std::chrono::milliseconds AnswerWait{200};
    // How long the end waits for a hanging call before leaving the thread
    // to finish it alone.
    static constexpr std::chrono::milliseconds EndWait{200};

    BrlapiDisplay();
    ~BrlapiDisplay() override;

    BrlapiDisplay(const BrlapiDisplay &) = delete;
    BrlapiDisplay &operator=(const BrlapiDisplay &) = delete;

    // False when no brltty answers in time or the display refused the text.
    bool Show(const QString &Text) override;
    void Release() override;
    void Disconnect() override;

    bool IsConnected() const override;
    // Cells of the text line, 0 when not connected.
    unsigned Width() const;

private:
    struct Channel;
    std::shared_ptr<Channel> FChannel;
};
