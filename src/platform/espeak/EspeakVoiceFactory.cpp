/*
 * Makes engine 2's in-process voice an EspeakVoice, synthesised by espeak-ng and played through
 * PulseAudio.
 */
#include "platform/espeak/EspeakVoice.h"
#include "platform/espeak/InProcessVoiceFactory.h"

std::unique_ptr<CompletionVoice> CreateInProcessVoice()
{
    return std::make_unique<EspeakVoice>();
}
