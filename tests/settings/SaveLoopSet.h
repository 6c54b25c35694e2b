/*
 * Builds one complete, repeatable settings set from a number n for the save-loop tests.
 * SaveLoopWindow reports a fixed 4000 x 4000 work area and whatever state and restored size the
 * test put in its fields, and ignores every setter, so a save reads only those two fields.
 * ApplySaveLoopSet writes n into the global Einstellungen, DisplayFont and BackColor, into the
 * shortcut catalogue's LadeNr and into the window, each field by its own formula.
 */
#pragma once

#include "data/Shortcuts.h"
#include "settings/SettingsPersistence.h"

#include <QSize>
#include <cstdint>

// One complete settings set per number n; every value differs from the
// neighbouring sets', and "Stimme" names n, so a stored file can be checked
// for holding exactly one whole set.
class SaveLoopWindow : public TSettingsWindow {
public:
    QSize WorkAreaSize() const override { return QSize(4000, 4000); }
    TSettingsWindowState State() const override { return StateNow; }
    QSize RestoredSize() const override { return Size; }
    void SetHeight(int) override {}
    void SetWidth(int) override {}
    void SetState(TSettingsWindowState) override {}

    TSettingsWindowState StateNow = TSettingsWindowState::Normal;
    QSize Size;
};

// The number follows the first space, so the second space-separated section of the stored voice
// gives n back; e.g. 42 gives "Satz 42".
inline QString SaveLoopStimme(int n)
{
    return QStringLiteral("Satz %1").arg(n);
}

inline void ApplySaveLoopSet(int n, SaveLoopWindow &window, TShortcuts &shortcuts)
{
    TEinstellungen &e = Einstellungen;
    e.Stimme = SaveLoopStimme(n);
    // For n of 0 or more, Volume stays in 5..100 and Rate in -10..10, so a load keeps them as they
    // are; e.g. n = 100 gives volume 9 and rate -10.
    e.Volume = 5 + n % 96;
    e.Rate = n % 21 - 10;
    e.SoundS = n % 2 == 0;
    e.KeyTimeout = (n % 10) * 1000;
    e.KeyFlags = 1 + n % 7;
    e.KeyFragen = n % 1000;
    e.Tastenbeschreibung = (n + 5) % 10;
    e.ShortcutTimeout = ((n + 3) % 10) * 1000;
    e.ShortcutFragen = (n * 7) % 1000;
    e.ShortcutPruefart = n % 3;
    shortcuts.LadeNr = (n + 1) % 10;
    DisplayFont.Name = QStringLiteral("Schrift %1").arg(n);
    DisplayFont.Size = 6 + n % 195;
    DisplayFont.Color = static_cast<TColor>(static_cast<std::uint32_t>(n) * 2654435761u);
    DisplayFont.Charset = n % 256;
    DisplayFont.Italic = n & 1;
    DisplayFont.Bold = n & 2;
    DisplayFont.Underline = n & 4;
    DisplayFont.StrikeOut = n & 8;
    BackColor = n & 0xFFFFFF;
    window.StateNow = static_cast<TSettingsWindowState>(n % 3);
    window.Size = QSize(200 + n % 1000, 100 + n % 700);
}
