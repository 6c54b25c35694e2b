#include "platform/speechd/ScreenReaderSpeech.h"
#include "platform/speechd/SpeechServerVoiceFactory.h"
#include "platform/speechd/SpeechdScreenReaderClient.h"
#include "platform/speechd/SpeechdVoice.h"

std::unique_ptr<StreamEventVoice> CreateSpeechServerVoice()
{
    return std::make_unique<SpeechdVoice>();
}

std::unique_ptr<ScreenReaderSpeech> CreateScreenReaderSpeech()
{
    return std::make_unique<SpeechdScreenReaderClient>();
}
