#include "app/HelpMenu.h"

#include "app/EditorWindowTitle.h"
#include "app/ProgramTitle.h"
#include "data/DataFolder.h"
#include "data/Windows1252.h"
#include "platform/posix/SharedFolderFile.h"
#include "ui/ForegroundSwitcher.h"
#include "ui/TopLevelWindows.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrlQuery>

#ifndef TASTAVOX_MAIL_ADDRESS
#define TASTAVOX_MAIL_ADDRESS ""
#endif
#ifndef TASTAVOX_HOMEPAGE_URL
#define TASTAVOX_HOMEPAGE_URL ""
#endif
#ifndef TASTAVOX_DONATION_URL
#define TASTAVOX_DONATION_URL ""
#endif

namespace {

// Long enough for a busy window manager; reached only when it refuses.
constexpr int kActivationTimeoutMs = 1000;

std::optional<TMakerAddresses> &AddressesForTests()
{
    static std::optional<TMakerAddresses> addresses;
    return addresses;
}

// A path or name shown on one line of the About box.
QString OneLine(QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    return text;
}

QString VoiceCount(const char *engine, int count)
{
    if (count < 0)
        return QStringLiteral("%1 nicht eingebaut").arg(QLatin1String(engine));
    if (count == 1)
        return QStringLiteral("%1 mit 1 Stimme").arg(QLatin1String(engine));
    return QStringLiteral("%1 mit %2 Stimmen").arg(QLatin1String(engine)).arg(count);
}

} // namespace

QString THelpMenu::ProgramFile(const char *name)
{
    return QDir(ProgramFolder()).filePath(QString::fromUtf8(name));
}

QString THelpMenu::HelpFile(const char *name)
{
    return HelpFilePath(QString::fromUtf8(name));
}

bool THelpMenu::UpdateProgramPresent()
{
    const QFileInfo program(ProgramFile(kUpdateProgram));
    return program.isFile() && program.isExecutable();
}

bool THelpMenu::OpenTextFile(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return false;
    const QString absolute = file.absoluteFilePath();
    if (const std::unique_ptr<TTopLevelWindowList> windows = CreateTopLevelWindowList()) {
        for (const TTopLevelWindow &window : windows->TopFirst()) {
            if (!IsEditorTitleOf(window.Title, absolute, QDir::homePath()))
                continue;
            if (const std::unique_ptr<TForegroundSwitcher> desktop = CreateForegroundSwitcher())
                desktop->Activate(window.Id, kActivationTimeoutMs);
            return true;
        }
    }
    // The desktop's default application for plain text (xdg-open), which
    // gets the path as one argument, blanks and all.
    QDesktopServices::openUrl(QUrl::fromLocalFile(absolute));
    return true;
}

TMakerAddresses THelpMenu::MakerAddresses()
{
    if (AddressesForTests())
        return *AddressesForTests();
    return TMakerAddresses{QStringLiteral(TASTAVOX_MAIL_ADDRESS), QStringLiteral(TASTAVOX_HOMEPAGE_URL),
                           QStringLiteral(TASTAVOX_DONATION_URL)};
}

void THelpMenu::SetMakerAddressesForTests(std::optional<TMakerAddresses> addresses)
{
    AddressesForTests() = std::move(addresses);
}

QUrl THelpMenu::MailUrl()
{
    const QString address = MakerAddresses().Mail;
    if (address.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QString::fromUtf8(kProgramTitle));
    url.setQuery(query);
    return url;
}

void THelpMenu::OpenUrl(const QUrl &url)
{
    // The desktop's failure (no browser, no mail program) is not reported.
    if (url.isValid() && !url.isEmpty())
        QDesktopServices::openUrl(url);
}

QByteArray THelpMenu::UpdateConfigBytes(const QString &caption, const QString &programFile, const TDisplayFont &font,
                                        TColor backColor)
{
    const QStringList lines{
        QString::fromUtf8(kProgramTitle),
        caption,
        programFile,
        QStringLiteral("Tastavox"),
        QStringLiteral("%1 %2").arg(font.Size).arg(font.Name),
        QStringLiteral("%1 %2 %3").arg(font.Bold ? 1 : 0).arg(font.Color).arg(backColor),
    };
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += EncodeWindows1252(line) + "\r\n";
    return bytes;
}

QString THelpMenu::UpdateConfigPath()
{
    // The folder as the environment names it: a missing one makes the write
    // fail with its name in the message, never a file in the current folder
    // (QDir::tempPath() gives an empty path for a missing folder).
    QString folder = qEnvironmentVariable("TMPDIR");
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp");
    return QDir::cleanPath(QDir(folder).absoluteFilePath(QString::fromUtf8(kUpdateConfig)));
}

bool THelpMenu::StartUpdate(const QByteArray &config)
{
    if (!ReplaceFileInSharedFolder(UpdateConfigPath(), config))
        return false;
    QProcess::startDetached(ProgramFile(kUpdateProgram), {QString::fromUtf8(kUpdateConfig)});
    return true;
}

QString THelpMenu::AboutText(const TAboutFacts &facts)
{
    const QString voice =
        facts.Voice.isEmpty() ? QStringLiteral("keine eigene, es spricht der Bildschirmleser") : OneLine(facts.Voice);
    const QString screenReader =
        facts.ScreenReader.isEmpty() ? QStringLiteral("keiner gefunden") : OneLine(facts.ScreenReader);
    const QStringList lines{
        QString::fromUtf8(kProgramTitle),
        QStringLiteral("Mit diesem Programm können PC-Tastatur und Shortcuts erforscht und geprüft werden."),
        QStringLiteral("Version 1.22 für Linux mit X11"),
        QStringLiteral("Programmdatei: %1").arg(OneLine(facts.ProgramFile)),
        QStringLiteral("Tastenbeschreibungen: %1").arg(OneLine(facts.KeyTextFile)),
        QStringLiteral("Shortcutliste: %1").arg(OneLine(facts.ShortcutFile)),
        QStringLiteral("Einstellungen: %1").arg(OneLine(facts.SettingsFile)),
        QStringLiteral("Stimme: %1").arg(voice),
        QStringLiteral("Sprachausgaben: %1, %2")
            .arg(VoiceCount("espeak-ng", facts.EspeakVoices), VoiceCount("speech-dispatcher", facts.SpeechdVoices)),
        QStringLiteral("Bildschirmleser: %1").arg(screenReader),
        QStringLiteral("Die Hilfe (F1) sagt, was zu tun ist, wenn nichts zu hören ist."),
        QStringLiteral("Wenn Sie um Hilfe bitten, nennen Sie bitte diese Angaben."),
        QStringLiteral("Dieses Programm wurde mit %1 programmiert.").arg(QStringLiteral("C++ und Qt " QT_VERSION_STR)),
    };
    return lines.join(QStringLiteral("\r\n"));
}
