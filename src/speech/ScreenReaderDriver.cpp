#include "speech/ScreenReaderDriver.h"

TScreenReaderDriver::TScreenReaderDriver(const QString &AScreenReaderName, bool ASpeech, bool ABraille)
    : FName(AScreenReaderName), FHasSpeech(ASpeech), FHasBraille(ABraille)
{
}

TScreenReaderDriver::~TScreenReaderDriver() = default;
