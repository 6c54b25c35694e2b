#pragma once

#include <QString>
#include <memory>

// A braille display shared with the screen reader: Show takes it over,
// Release hands it back to whoever had it before.
class BrailleDisplay {
public:
    virtual ~BrailleDisplay() = default;

    // False when no display answers or the display refused the text.
    virtual bool Show(const QString &Text) = 0;
    virtual void Release() = 0;
    virtual void Disconnect() = 0;
    virtual bool IsConnected() const = 0;
};

// A display reached through BrlAPI (brltty) where this build has it, else
// one that never shows anything.
std::unique_ptr<BrailleDisplay> CreateBrailleDisplay();
