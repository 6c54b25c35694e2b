#pragma once

#include "speech/StreamEventVoice.h"

#include <memory>

// The voice object of engine 1: speech-dispatcher's voices where this build
// has libspeechd, else a voice object that lists no voices.
std::unique_ptr<StreamEventVoice> CreateSpeechServerVoice();
