#include "speech/SoundCues.h"

#include "data/DataFolder.h"
#include "platform/sound/SoundPlayerFactory.h"
#include "settings/DatenC.h"

#include <QFileInfo>

TSoundCues::TSoundCues() : TSoundCues(CreateSoundPlayer()) {}

TSoundCues::TSoundCues(std::unique_ptr<SoundPlayer> player) : FPlayer(std::move(player)) {}

TSoundCues::~TSoundCues()
{
    FPlayer->Stop();
}

void TSoundCues::PlaySound(const QString &soundFilename)
{
    FPlayer->Stop();
    if (soundFilename.isEmpty() || !Einstellungen.SoundS)
        return;
    const QString path = SoundFilePath(soundFilename);
    if (QFileInfo::exists(path))
        FPlayer->PlayFile(path);
}

void TSoundCues::PlayCue(int number)
{
    PlaySound(CueFileName(number));
}

QString TSoundCues::CueFileName(int number)
{
    switch (number) {
    case 1:
        return QStringLiteral("Starten.wav");
    case 2:
        return QStringLiteral("Stoppen.wav");
    case 3:
        return QStringLiteral("Falsch.wav");
    case 4:
        return QStringLiteral("Richtig.wav");
    case 5:
        return QStringLiteral("Timeout.wav");
    default:
        return QString();
    }
}
