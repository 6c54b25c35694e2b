/*
 * Shared ground for the settings load and save tests. SettingsFixture points XDG_CONFIG_HOME at a
 * private temporary folder, writes key-name, key-text and shortcut files into a program folder,
 * resets the global settings and builds fresh catalogues and a RecordingWindow before each test.
 * Ports bundles the window, the catalogues and callbacks that record each timer interval, voice
 * change, sound switch and log note into Events and Reports, and Load and Save hand it to
 * RegistryLadenSpeichern. OnDisk, PutOnDisk, Stored and StoredValue read and write the stored file
 * directly, so tests can compare its bytes or its parsed values.
 */
#pragma once

#include "../unit/TempProgramFolder.h"
#include "QtPrinters.h"
#include "data/KeyNames.h"
#include "data/KeyText.h"
#include "data/Shortcuts.h"
#include "platform/registry/RegistryKey.h"
#include "settings/SettingsPersistence.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// Lets gtest print a settings record when a comparison fails; the voice goes through the string
// PrintTo overload, the numbers follow by name.
inline void PrintTo(const TEinstellungen &e, std::ostream *out)
{
    PrintTo(e.Stimme, out);
    *out << " Volume " << e.Volume << " Rate " << e.Rate << " SoundS " << e.SoundS << " KeyTimeout " << e.KeyTimeout
         << " KeyFlags " << e.KeyFlags << " KeyFragen " << e.KeyFragen << " Tastenbeschreibung " << e.Tastenbeschreibung
         << " ShortcutTimeout " << e.ShortcutTimeout << " ShortcutFragen " << e.ShortcutFragen << " ShortcutPruefart "
         << e.ShortcutPruefart;
}

// The colour is printed in hex, and std::dec switches back so the numbers after it are printed in
// decimal again.
inline void PrintTo(const TDisplayFont &f, std::ostream *out)
{
    PrintTo(f.Name, out);
    *out << " Size " << f.Size << " Color " << std::hex << f.Color << std::dec << " Charset " << f.Charset << " Bold "
         << f.Bold << " Italic " << f.Italic << " Underline " << f.Underline << " StrikeOut " << f.StrikeOut;
}

// A window that records what loading does to it.
class RecordingWindow : public TSettingsWindow {
public:
    QSize WorkAreaSize() const override { return WorkArea; }
    TSettingsWindowState State() const override { return CurrentState; }
    QSize RestoredSize() const override { return Restored; }
    // Each setter keeps the value and appends its name to Calls, so a test can check both what
    // loading set and the order of the calls.
    void SetHeight(int height) override
    {
        Height = height;
        Calls.append(QStringLiteral("SetHeight"));
    }
    void SetWidth(int width) override
    {
        Width = width;
        Calls.append(QStringLiteral("SetWidth"));
    }
    void SetState(TSettingsWindowState state) override
    {
        SetTo = state;
        Calls.append(QStringLiteral("SetState"));
    }

    // The work area of 1600 x 1160 bounds the heights and widths a load accepts; the restored size
    // is what a save stores, whatever the state.
    QSize WorkArea{1600, 1160};
    TSettingsWindowState CurrentState = TSettingsWindowState::Normal;
    QSize Restored{1200, 900};

    // Stay empty until loading calls the matching setter, so a stored size that was rejected shows
    // as nullopt.
    std::optional<int> Height, Width;
    std::optional<TSettingsWindowState> SetTo;
    QStringList Calls;
};

// A private configuration folder, data files with numbered variants, fresh
// catalogues and a recording window; the settings start at their start
// values.
class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The configuration folder must exist before the environment points at it.
        ASSERT_TRUE(FConfig.isValid());
        FOldConfig = qgetenv("XDG_CONFIG_HOME");
        // Every read and write of the stored settings in a test lands in this folder; TearDown
        // puts the old value back.
        qputenv("XDG_CONFIG_HOME", FConfig.path().toLocal8Bit());
        // Key names the key-text and shortcut files below refer to.
        FFolder.Write(QStringLiteral("KeyNames.txt"), QStringLiteral("_STRGL_ 4 = 0x1D,0xA2,0\n"
                                                                     "_ALTL_ 4 = 0x38,0xA4,0\n"
                                                                     "_C_ 1 = 0x2E\n"
                                                                     "_V_ 1 = 0x2F\n"));
        // 10 exists only to show that numbers above 9 are not loaded.
        for (const char *nr : {"", "3", "9", "10"}) {
            // Each variant's text carries its number, e.g. KeyText3.txt holds "_C_ = C3", so a
            // test can tell which file was loaded; the empty number gives the standard files
            // KeyText.txt and Shortcuts.txt.
            const QString n = QString::fromLatin1(nr);
            FFolder.Write(QStringLiteral("KeyText%1.txt").arg(n), QStringLiteral("_C_ = C%1\n").arg(n));
            FFolder.Write(QStringLiteral("Shortcuts%1.txt").arg(n), QStringLiteral("_STRG_+_C_ = Kopieren%1\n").arg(n));
        }
        // List 2 holds a different shortcut from the others; there is no KeyText2.txt, so
        // description 2 has no file.
        FFolder.Write(QStringLiteral("Shortcuts2.txt"), QStringLiteral("_STRG_+_V_ = Einfügen\n"));
        // Globals left by an earlier test must not leak into this one.
        ResetSettingsToDefaults();
        NewProgram();
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", FOldConfig);
        // The globals go back to start values so the next test does not see this test's values.
        ResetSettingsToDefaults();
    }

    // What a new start of the program has before it loads.
    void NewProgram()
    {
        // The shortcut catalogue was built with a pointer to the old key names, so it is freed
        // first and never holds a pointer to key names already destroyed.
        Shortcuts.reset();
        KeyNames = std::make_unique<TKeyNames>();
        KeyText = std::make_unique<TKeyText>();
        Shortcuts = std::make_unique<TShortcuts>(KeyNames.get());
        Window = std::make_unique<RecordingWindow>();
        Events.clear();
        Reports.clear();
    }

    // withShortcuts false passes no shortcut catalogue. The voice callback reads the global Stimme
    // when it is called, so its event shows the voice as it stands after the load.
    TSettingsPorts Ports(bool withShortcuts = true)
    {
        return TSettingsPorts{
            *Window,
            *KeyText,
            withShortcuts ? Shortcuts.get() : nullptr,
            [this](int ms) { Events.append(QStringLiteral("Interval %1").arg(ms)); },
            [this] { Events.append(QStringLiteral("SetStimme ") + Einstellungen.Stimme); },
            [this](bool on) { Events.append(QStringLiteral("Sounds %1").arg(on)); },
            [this](const QString &note) { Reports.append(note); },
        };
    }

    // true loads and false saves; both return false when the key cannot be opened or written.
    bool Load(bool withShortcuts = true) { return RegistryLadenSpeichern(true, Ports(withShortcuts)); }
    bool Save(bool withShortcuts = true) { return RegistryLadenSpeichern(false, Ports(withShortcuts)); }

    // The file the settings end up in under XDG_CONFIG_HOME.
    QString ConfFile() const { return FConfig.filePath(QStringLiteral("Tastavox/Tastavox.conf")); }
    QByteArray OnDisk() const
    {
        QFile file(ConfFile());
        // A missing or unreadable file reads as empty bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void PutOnDisk(const QByteArray &bytes) const
    {
        // The folder does not exist yet before the first load or save.
        QDir().mkpath(QFileInfo(ConfFile()).absolutePath());
        QFile file(ConfFile());
        // Truncate, so shorter new contents leave nothing of the earlier file behind.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // The stored values in file order, which the tests compare by name, type and position.
    RegistryValues Stored() const { return ParseRegistryFile(OnDisk()); }
    std::optional<RegistryValue> StoredValue(const QString &name) const
    {
        const RegistryValues values = Stored();
        // A negative index means the name is not stored, which gives nullopt.
        const qsizetype at = FindRegistryValue(values, name);
        return at < 0 ? std::nullopt : std::optional<RegistryValue>(values.at(at));
    }

    // Removed with the fixture, together with everything a test stored in it.
    QTemporaryDir FConfig;
    QByteArray FOldConfig;
    TempProgramFolder FFolder;
    std::unique_ptr<TKeyNames> KeyNames;
    std::unique_ptr<TKeyText> KeyText;
    std::unique_ptr<TShortcuts> Shortcuts;
    std::unique_ptr<RecordingWindow> Window;
    QStringList Events;
    QStringList Reports; // what went to the log
};
