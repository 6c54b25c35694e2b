/*
 * Defines the three program-wide settings records and puts them back to their start values; the
 * equality operator compares all eleven fields of TEinstellungen.
 */
#include "settings/DatenC.h"

TEinstellungen Einstellungen;
TDisplayFont DisplayFont;
TColor BackColor = clWhite;

void ResetSettingsToDefaults()
{
    // Assigning value-initialised records restores the in-class defaults, for example a volume of
    // 100 and Arial at 12 points.
    Einstellungen = TEinstellungen{};
    DisplayFont = TDisplayFont{};
    BackColor = clWhite;
}

bool operator==(const TEinstellungen &a, const TEinstellungen &b)
{
    return a.Stimme == b.Stimme && a.Volume == b.Volume && a.Rate == b.Rate && a.SoundS == b.SoundS &&
           a.KeyTimeout == b.KeyTimeout && a.KeyFlags == b.KeyFlags && a.KeyFragen == b.KeyFragen &&
           a.Tastenbeschreibung == b.Tastenbeschreibung && a.ShortcutTimeout == b.ShortcutTimeout &&
           a.ShortcutFragen == b.ShortcutFragen && a.ShortcutPruefart == b.ShortcutPruefart;
}
