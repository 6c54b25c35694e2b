#pragma once

#include "platform/brlapi/BrailleDisplay.h"

#include <QString>
#include <memory>

// A braille display reached through BrlAPI (brltty). The connection is
// opened on first use; Show takes the display, Release hands it back to
// whoever had it before (the screen reader or brltty itself).
class BrlapiDisplay final : public BrailleDisplay {
public:
    BrlapiDisplay();
    ~BrlapiDisplay() override;

    BrlapiDisplay(const BrlapiDisplay &) = delete;
    BrlapiDisplay &operator=(const BrlapiDisplay &) = delete;

    // False when no brltty answers or the display refused the text.
    bool Show(const QString &Text) override;
    void Release() override;
    void Disconnect() override;

    bool IsConnected() const override { return FFileDescriptor >= 0; }
    // Cells of the text line, 0 when not connected.
    unsigned Width() const { return FWidth; }

private:
    bool Connect();

    struct Handle;
    std::unique_ptr<Handle> FHandle;
    int FFileDescriptor = -1;
    bool FOwnsDisplay = false;
    unsigned FWidth = 0;
};
