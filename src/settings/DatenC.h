// The settings record in memory (program-wide, main thread), with the mode and announcement kinds.
#pragma once

#include <QString>
#include <cstdint>

// Colours are kept the way the settings store and the data files know them:
// 24-bit RGB as 0x00BBGGRR, or a system colour constant (high byte 0xFF,
// low byte the system colour index). Only painting code turns them into
// Qt colours.
using TColor = std::int32_t;

constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clBlack = 0x00000000;

// The learning mode; stored in one byte.
enum TModus : std::uint8_t {
    mStop = 0,
    mErforschung = 1,
    mPruefung = 2,
    mShortcutErforschung = 3,
    mShortcutPruefung = 4,
};

// The kind of announcement handed to Speak.
enum TSpeakModus : std::uint8_t {
    smNone = 0,
    smStart = 1,
    smStop = 2,
    smErforschung = 3,
    smPruefungFalsch = 4,
    smPruefungRichtig = 5,
    smPruefungTimeout = 6,
    smShortcutErforschung = 7,
    smShortcutPruefungFalsch = 8,
    smShortcutPruefungRichtig = 9,
    smShortcutPruefungTimeout = 10,
};

// Key-test groups as bits, shared with the key catalogue's KeyFlag.
enum TKeyGroup : std::int32_t {
    kgZeichenZiffern = 1,
    kgNummernblock = 2,
    kgSondertasten = 4,
};

struct TEinstellungen {
    QString Stimme;              // description of the chosen voice; empty: screen reader speaks
    std::int32_t Volume = 100;   // 5 .. 100
    std::int32_t Rate = 0;       // -10 .. 10
    bool SoundS = true;          // sound cues on
    std::int32_t KeyTimeout = 0; // ms, whole seconds 0 .. 9; 0 = unlimited
    std::int32_t KeyFlags = kgZeichenZiffern | kgNummernblock | kgSondertasten;
    std::int32_t KeyFragen = 0;          // 0 .. 999; 0 = unlimited
    std::int32_t Tastenbeschreibung = 0; // description file number 0 .. 9
    std::int32_t ShortcutTimeout = 0;    // ms, whole seconds 0 .. 9; 0 = unlimited
    std::int32_t ShortcutFragen = 0;     // 0 .. 999; 0 = unlimited
    std::int32_t ShortcutPruefart = 0;   // 0 meaning, 1 combination, 2 random per question
};

// The sizes the font dialog offers are the sizes the settings keep: a size
// the dialog can store must come back after a restart, and one it cannot
// offer must never reach the dialog, whose plain OK would then change it.
inline constexpr std::int32_t kFontSizeMin = 5;
inline constexpr std::int32_t kFontSizeMax = 35;

// The font shared by every window. Colour in TColor encoding.
struct TDisplayFont {
    QString Name = QStringLiteral("Arial");
    std::int32_t Size = 12; // points, kFontSizeMin .. kFontSizeMax
    TColor Color = clWindowText;
    std::int32_t Charset = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;

    bool operator==(const TDisplayFont &) const = default;
};

// The program-wide settings in memory. Main thread only; the main window
// fills them with their start values while it is created, the settings
// loader replaces them once when the window is first shown.
extern TEinstellungen Einstellungen;
extern TDisplayFont DisplayFont;
extern TColor BackColor;

// Puts all three back to their start values.
void ResetSettingsToDefaults();

bool operator==(const TEinstellungen &a, const TEinstellungen &b);
