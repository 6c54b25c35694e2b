#pragma once

// A SoundPlayer that only writes down what it was asked to do.

#include "platform/sound/SoundPlayer.h"

#include <QStringList>
#include <memory>

namespace SoundTest {

class RecordingSoundPlayer final : public SoundPlayer {
public:
    explicit RecordingSoundPlayer(std::shared_ptr<QStringList> calls) : FCalls(std::move(calls)) {}

    bool PlayFile(const QString &path) override
    {
        FCalls->append(QStringLiteral("play ") + path);
        return true;
    }
    void Stop() override { FCalls->append(QStringLiteral("stop")); }

private:
    std::shared_ptr<QStringList> FCalls;
};

} // namespace SoundTest
