// The help menu's work: the shipped texts in the desktop's editor, the maker's pages, the update program, the About
// text.
#pragma once

#include "settings/DatenC.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// The maker's addresses, fixed when the program is built (CMake cache
// variables TASTAVOX_MAIL_ADDRESS, TASTAVOX_HOMEPAGE_URL,
// TASTAVOX_DONATION_URL). An empty one hides its menu item.
struct TMakerAddresses {
    QString Mail;     // e-mail address, without "mailto:"
    QString Homepage; // web address
    QString Donation; // web address
};

// What the About box tells someone who asks for support.
struct TAboutFacts {
    QString ProgramFile;
    QString KeyTextFile;  // the description file in use
    QString ShortcutFile; // the shortcut list in use
    QString SettingsFile;
    QString Voice;          // the chosen voice; empty: the screen reader speaks
    int EspeakVoices = -1;  // voices found; -1: engine not in this build
    int SpeechdVoices = -1; // the same for speech-dispatcher
    QString ScreenReader;   // the running screen reader; empty: none found
};

class THelpMenu {
public:
    static constexpr char kHelpFile[] = "Tastavox-Hilfe.txt";
    static constexpr char kShortcutsFile[] = "Kurztasten.txt";
    static constexpr char kHistoryFile[] = "History.txt";
    static constexpr char kUpdateProgram[] = "Aktualisierer";
    static constexpr char kUpdateConfig[] = "Tastavox.cfg";

    // The file of that name beside the program (the update program).
    static QString ProgramFile(const char *name);
    // The shipped help text of that name, where this build or install keeps
    // it (HelpFilePath).
    static QString HelpFile(const char *name);
    // Whether the update program is there and may be run.
    static bool UpdateProgramPresent();

    // Shows a text file: an editor window that already shows it (its title
    // by IsEditorTitleOf) is brought to the front, else the desktop's
    // default application for plain text opens it. False only when the file
    // does not exist; whether an editor really came up is not known here.
    static bool OpenTextFile(const QString &path);

    static TMakerAddresses MakerAddresses();
    // Tests set other addresses; std::nullopt goes back to the built-in ones.
    static void SetMakerAddressesForTests(std::optional<TMakerAddresses> addresses);
    // The mail link with the subject "Tastavox V1.22"; empty without an address.
    static QUrl MailUrl();
    // Hands the address to the desktop (its mail program, its browser).
    static void OpenUrl(const QUrl &url);

    // The update configuration file's bytes: six lines in Windows-1252, each
    // ended by CR LF.
    static QByteArray UpdateConfigBytes(const QString &caption, const QString &programFile, const TDisplayFont &font,
                                        TColor backColor);
    // Where the update configuration goes: the temporary folder.
    static QString UpdateConfigPath();
    // Writes the configuration (never through a link, never into another
    // user's file) and starts the update program with its name; false when
    // the file could not be written. A program that fails to start is not
    // reported.
    static bool StartUpdate(const QByteArray &config);

    // The 13 lines of the About box, joined by CR LF.
    static QString AboutText(const TAboutFacts &facts);
};
