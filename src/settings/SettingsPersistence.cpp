/*
 * Loads or saves the program's settings in one registry key, value by value, between the key and
 * the program-wide Einstellungen, DisplayFont and BackColor, plus the window and helpers handed in
 * through TSettingsPorts. RegistryLadenSpeichern opens the key; if that fails, it tries once more
 * after moving an oversized settings file aside, then runs Load or Save and closes the key, and
 * the close is the single write. Loading checks each number: a missing or out-of-range value falls
 * back to a fixed start value, so memory ends with a usable set either way. After loading, the
 * voice and the sound check mark are applied even when the key could not be opened.
 */
#include "settings/SettingsPersistence.h"

#include "data/KeyText.h"
#include "data/Shortcuts.h"
#include "platform/registry/RegistryKey.h"
#include "settings/Colors.h"

#include <QDir>

namespace {

// These are the bits of the stored FontStyle value; LoadFont unpacks the four font flags with them
// and Save packs them back.
constexpr int kFontItalic = 1;
constexpr int kFontBold = 2;
constexpr int kFontUnderline = 4;
constexpr int kFontStrikeOut = 8;

QString Name(const char *name)
{
    return QString::fromLatin1(name);
}

// Every correction of the settings gives back the value used when missing.
std::int32_t ReadInRange(const RegistryKey &key, const char *name, std::int32_t missing, std::int32_t low,
                         std::int32_t high)
{
    const std::optional<std::int32_t> value = key.ReadInteger(Name(name));
    // A missing value and one outside low to high both give back missing; both bounds count as
    // inside. A stored VoiceVolume of 3, with range 5 to 100, loads as 100.
    if (!value || *value < low || *value > high)
        return missing;
    return *value;
}

void LoadWindow(const RegistryKey &key, TSettingsWindow &window)
{
    // A missing WindowState counts as 2, that is Maximised.
    const std::int32_t state = key.ReadInteger(Name("WindowState")).value_or(2);
    const QSize work = window.WorkAreaSize();
    // Height and width are taken only above 100 and up to the work area. Otherwise SetHeight or
    // SetWidth is not called and the window keeps its size.
    if (const auto height = key.ReadInteger(Name("Height")); height && *height > 100 && *height <= work.height())
        window.SetHeight(*height);
    if (const auto width = key.ReadInteger(Name("Width")); width && *width > 100 && *width <= work.width())
        window.SetWidth(*width);
    // A window stored minimised comes back maximised, never as an icon.
    window.SetState(state == 0 ? TSettingsWindowState::Normal : TSettingsWindowState::Maximised);
}

void LoadKeyText(TKeyText &keyText)
{
    TEinstellungen &e = Einstellungen;
    // The list already loaded is not loaded again.
    if (e.Tastenbeschreibung == keyText.LadeNr)
        return;
    // If the list fails to load, list 0 is loaded and the setting is reset to 0, so the setting
    // and the loaded list agree.
    if (!keyText.LoadListe(e.Tastenbeschreibung)) {
        e.Tastenbeschreibung = 0;
        keyText.LoadListe(0);
    }
}

void LoadShortcutList(const RegistryKey &key, TShortcuts &shortcuts)
{
    const std::optional<std::int32_t> nr = key.ReadInteger(Name("ShortcutListe"));
    // Only lists 1 to 9 are taken from the key. A missing value, 0, a number out of range or a
    // list that fails to load all end in list 0.
    if (nr && *nr > 0 && *nr <= 9 && shortcuts.LoadListe(*nr))
        return;
    shortcuts.LoadListe(0);
}

void LoadFont(const RegistryKey &key)
{
    TDisplayFont &f = DisplayFont;
    // A missing or empty font name becomes Arial.
    f.Name = key.ReadString(Name("FontName")).value_or(QString());
    if (f.Name.isEmpty())
        f.Name = QStringLiteral("Arial");
    f.Size = ReadInRange(key, "FontSize", 12, kFontSizeMin, kFontSizeMax);
    f.Color = key.ReadInteger(Name("FontColor")).value_or(clWindowText);
    f.Charset = ReadInRange(key, "FontCharSet", 0, 0, 255);
    // Each bit of FontStyle gives one flag: 3 means italic and bold.
    const std::int32_t style = key.ReadInteger(Name("FontStyle")).value_or(0);
    f.Italic = style & kFontItalic;
    f.Bold = style & kFontBold;
    f.Underline = style & kFontUnderline;
    f.StrikeOut = style & kFontStrikeOut;
}

void LoadBackColor(RegistryKey &key)
{
    // A stored BackColor wins; HintColor is read only when BackColor is missing.
    if (const auto color = key.ReadInteger(Name("BackColor"))) {
        BackColor = *color;
        return;
    }
    const std::optional<std::int32_t> hint = key.ReadInteger(Name("HintColor"));
    if (!hint) {
        BackColor = clWhite;
        return;
    }
    // Older versions stored the index into the font dialog's named colours.
    BackColor = *hint >= 0 && *hint < kNamedColorCount ? kNamedColorValues[static_cast<std::size_t>(*hint)] : clWhite;
    // The converted colour is written back as BackColor, so the next load takes the first branch.
    key.WriteInteger(Name("BackColor"), BackColor, RegistryIntegerStyle::Hex);
}

void Load(RegistryKey &key, const TSettingsPorts &ports)
{
    TEinstellungen &e = Einstellungen;
    LoadWindow(key, ports.Window);

    e.Stimme = key.ReadString(Name("Stimme")).value_or(QString());
    e.Volume = ReadInRange(key, "VoiceVolume", 100, 5, 100);
    e.Rate = ReadInRange(key, "VoiceRate", 0, -10, 10);

    // Stored in whole seconds from 0 to 9 and kept in milliseconds: 5 becomes 5000.
    e.KeyTimeout = ReadInRange(key, "KeyTimeout", 0, 0, 9) * 1000;
    // When the port is set, the timer interval follows the loaded value at once.
    if (ports.SetKeyTimeoutInterval)
        ports.SetKeyTimeoutInterval(e.KeyTimeout);

    // Only the three key-group bits are kept. A missing value gives all three, and a value with
    // none of them set is also turned into all three, so at least one group is set after loading.
    e.KeyFlags = key.ReadInteger(Name("KeyFlags")).value_or(7) & (kgZeichenZiffern | kgNummernblock | kgSondertasten);
    if (e.KeyFlags == 0)
        e.KeyFlags = kgZeichenZiffern | kgNummernblock | kgSondertasten;
    e.KeyFragen = ReadInRange(key, "KeyFragen", 0, 0, 999);
    e.SoundS = key.ReadBool(Name("SoundEin")).value_or(true);
    e.Tastenbeschreibung = ReadInRange(key, "Tastenbeschreibung", 0, 0, 9);
    // Runs after Tastenbeschreibung is read, because LoadKeyText loads the list that setting
    // names.
    LoadKeyText(ports.KeyText);

    e.ShortcutTimeout = ReadInRange(key, "ShortcutTimeout", 0, 0, 9) * 1000;
    e.ShortcutFragen = ReadInRange(key, "ShortcutFragen", 0, 0, 999);
    e.ShortcutPruefart = ReadInRange(key, "ShortcutPruefart", 0, 0, 2);

    // Without a shortcut catalogue the stored list number is neither read here nor written by
    // Save.
    if (ports.Shortcuts)
        LoadShortcutList(key, *ports.Shortcuts);

    LoadFont(key);
    LoadBackColor(key);
}

void Save(RegistryKey &key, const TSettingsPorts &ports)
{
    const TEinstellungen &e = Einstellungen;
    const TSettingsWindowState state = ports.Window.State();
    // The restored size, not the current one, so a window saved maximised still gets its normal
    // size back at the next start.
    const QSize size = ports.Window.RestoredSize();
    // The state is written as its enum number, 0, 1 or 2.
    key.WriteInteger(Name("WindowState"), static_cast<std::int32_t>(state));
    key.WriteInteger(Name("Height"), size.height());
    key.WriteInteger(Name("Width"), size.width());

    key.WriteString(Name("Stimme"), e.Stimme);
    key.WriteInteger(Name("VoiceVolume"), e.Volume);
    key.WriteInteger(Name("VoiceRate"), e.Rate);
    // Timeouts go back to whole seconds: 5000 is stored as 5.
    key.WriteInteger(Name("KeyTimeout"), e.KeyTimeout / 1000);
    key.WriteInteger(Name("KeyFlags"), e.KeyFlags);
    key.WriteInteger(Name("KeyFragen"), e.KeyFragen);
    key.WriteBool(Name("SoundEin"), e.SoundS);
    key.WriteInteger(Name("Tastenbeschreibung"), e.Tastenbeschreibung);
    key.WriteInteger(Name("ShortcutTimeout"), e.ShortcutTimeout / 1000);
    key.WriteInteger(Name("ShortcutFragen"), e.ShortcutFragen);
    key.WriteInteger(Name("ShortcutPruefart"), e.ShortcutPruefart);
    if (ports.Shortcuts)
        key.WriteInteger(Name("ShortcutListe"), ports.Shortcuts->LadeNr);

    const TDisplayFont &f = DisplayFont;
    key.WriteInteger(Name("BackColor"), BackColor, RegistryIntegerStyle::Hex);
    key.WriteString(Name("FontName"), f.Name);
    key.WriteInteger(Name("FontSize"), f.Size);
    key.WriteInteger(Name("FontColor"), f.Color, RegistryIntegerStyle::Hex);
    key.WriteInteger(Name("FontCharSet"), f.Charset);
    // Packs the flags with the same bits LoadFont reads: bold and underline give 6.
    key.WriteInteger(Name("FontStyle"), (f.Italic ? kFontItalic : 0) | (f.Bold ? kFontBold : 0) |
                                            (f.Underline ? kFontUnderline : 0) | (f.StrikeOut ? kFontStrikeOut : 0));
}

} // namespace

QString SetAsideNotice(const QString &setAsideAs)
{
    return QStringLiteral("Die Einstellungsdatei war zu groß und wurde als %1 beiseitegelegt; "
                          "die Einstellungen werden neu gespeichert.")
        .arg(setAsideAs);
}

QString NotSavedNotice()
{
    // An empty file name means there is no settings folder, and the message then names no file.
    const QString file = RegistryKey::FileForKey(kSettingsKey);
    if (file.isEmpty()) // no settings folder at all
        return QStringLiteral("Die Einstellungen konnten nicht gespeichert werden.");
    return QStringLiteral("Die Einstellungen konnten nicht gespeichert werden: %1").arg(QDir::toNativeSeparators(file));
}

bool RegistryLadenSpeichern(bool LadenS, const TSettingsPorts &ports)
{
    RegistryKey key;
    bool opened = key.OpenKey(kSettingsKey, true);
    QString setAsideAs;
    if (!opened) {
        // Such a file would never open again, and every later save would be
        // lost with it; the user keeps it under a name that says why.
        setAsideAs = RegistryKey::SetAsideIfTooLarge(RegistryKey::FileForKey(kSettingsKey), kTooLargeSuffix);
        if (!setAsideAs.isEmpty())
            opened = key.OpenKey(kSettingsKey, true);
    }
    // If the key never opened, the result is false and neither Load nor Save runs.
    bool ok = opened;
    if (opened) {
        if (LadenS)
            Load(key, ports);
        else
            Save(key, ports);
        // One write for the whole set: a crash leaves the old set or the new.
        ok = key.CloseKey();
    }
    if (LadenS) {
        // Memory now holds the settings to use, loaded or the start values.
        if (ports.SetStimme)
            ports.SetStimme();
        if (ports.SetSoundsChecked)
            ports.SetSoundsChecked(Einstellungen.SoundS);
    }
    // Reported once per call, after loading or saving, and only when a file was moved and a Report
    // port is present.
    if (!setAsideAs.isEmpty() && ports.Report)
        ports.Report(SetAsideNotice(QDir::toNativeSeparators(setAsideAs)));
    return ok;
}
