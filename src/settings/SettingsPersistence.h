#pragma once

#include "settings/DatenC.h"

#include <QSize>
#include <QString>
#include <functional>

class TKeyText;
class TShortcuts;

// Where the settings live, as a key of the current user's registry.
inline const QString kSettingsKey = QStringLiteral("\\Software\\Tastavox");

// Window states as stored in "WindowState".
enum class TSettingsWindowState : std::int32_t {
    Normal = 0,
    Minimised = 1,
    Maximised = 2,
};

// The main window as loading and saving see it; TForm1 lends itself through
// TWidgetSettingsWindow, tests through a recording stand-in.
class TSettingsWindow {
public:
    virtual ~TSettingsWindow() = default;
    virtual QSize WorkAreaSize() const = 0;
    virtual TSettingsWindowState State() const = 0;
    // The size of the normal placement: the current size while the window is
    // in the normal state, else the size it returns to when restored.
    virtual QSize RestoredSize() const = 0;
    virtual void SetHeight(int height) = 0;
    virtual void SetWidth(int width) = 0;
    // Normal or Maximised only.
    virtual void SetState(TSettingsWindowState state) = 0;
};

// Everything loading and saving touch besides the program-wide Einstellungen,
// DisplayFont and BackColor.
struct TSettingsPorts {
    TSettingsWindow &Window;
    TKeyText &KeyText;
    TShortcuts *Shortcuts = nullptr;                // null: no shortcut catalogue
    std::function<void(int)> SetKeyTimeoutInterval; // Timer4Timeout, milliseconds
    std::function<void()> SetStimme;                // applies voice, volume and rate
    std::function<void(bool)> SetSoundsChecked;     // check mark of "Sounds &wiedergeben"
    // A note for the log (German, one entry) about something loading or
    // saving had to do to the stored settings that the user should know of.
    std::function<void(const QString &)> Report;
};

// What Report is given when a settings file too large to be read has been
// moved to setAsideAs, so that the settings can be saved again.
QString SetAsideNotice(const QString &setAsideAs);

// What the user is told when the settings could not be saved; names the
// settings file, so that its folder can be checked.
QString NotSavedNotice();

// The name part appended to a settings file that was set aside for being too
// large ("Tastavox.conf.zu-gross", then "-2", "-3" ...).
inline const QString kTooLargeSuffix = QStringLiteral(".zu-gross");

// Loads (LadenS true) or saves (false) all settings under kSettingsKey.
// Loading ends by applying the voice and the sound menu's check mark, also
// when the key could not be opened. A settings file too large to be read is
// first moved aside (never replacing a file), which is reported once through
// Report; loading then finds no values, saving writes a new file. False when
// the key could not be opened, or, when saving, the values could not be
// written (the stored settings are then the previous ones, whole).
bool RegistryLadenSpeichern(bool LadenS, const TSettingsPorts &ports);
