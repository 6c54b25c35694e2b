/*
 * Checks that ResetSettingsToDefaults overwrites the global settings record, display font and
 * background colour. A few fields are first moved off their start values, so a reset that left
 * them would fail. Then every start value is read back, among them KeyFlags 7, Volume 100, font
 * size 12 and BackColor 0xFFFFFF.
 */
#include "settings/DatenC.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsRecord, StartValuesAskEverythingWithoutLimitsAndPlaySounds)
{
    Einstellungen.KeyFlags = 1;
    Einstellungen.SoundS = false;
    DisplayFont.Size = 30;
    BackColor = 0x123456;
    ResetSettingsToDefaults();

    EXPECT_TRUE(Einstellungen.Stimme.isEmpty());
    EXPECT_EQ(Einstellungen.Volume, 100);
    EXPECT_EQ(Einstellungen.Rate, 0);
    EXPECT_TRUE(Einstellungen.SoundS);
    EXPECT_EQ(Einstellungen.KeyTimeout, 0);
    EXPECT_EQ(Einstellungen.KeyFlags, 7);
    EXPECT_EQ(Einstellungen.KeyFragen, 0);
    EXPECT_EQ(Einstellungen.Tastenbeschreibung, 0);
    EXPECT_EQ(Einstellungen.ShortcutTimeout, 0);
    EXPECT_EQ(Einstellungen.ShortcutFragen, 0);
    EXPECT_EQ(Einstellungen.ShortcutPruefart, 0);

    EXPECT_EQ(DisplayFont.Name, QStringLiteral("Arial"));
    EXPECT_EQ(DisplayFont.Size, 12);
    EXPECT_EQ(static_cast<std::uint32_t>(DisplayFont.Color), 0xFF000008u);
    EXPECT_EQ(DisplayFont.Charset, 0);
    EXPECT_FALSE(DisplayFont.Bold || DisplayFont.Italic || DisplayFont.Underline || DisplayFont.StrikeOut);
    EXPECT_EQ(BackColor, 0xFFFFFF);
}

} // namespace
