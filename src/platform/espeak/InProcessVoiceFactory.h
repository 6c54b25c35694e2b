#pragma once

#include "speech/CompletionVoice.h"
#include "speech/WaitEvent.h"

#include <memory>

// The voice object of engine 2: espeak-ng in this process where this build
// has it, else a voice object without voices.
std::unique_ptr<CompletionVoice> CreateInProcessVoice();

// A manual-reset event of the same kind as the voice's completion event.
std::unique_ptr<WaitEvent> CreateWaitEvent(bool initiallySet);

// Blocks the calling thread, without time limit, until one of the two
// events is set: 0 for first (which wins when both are set), 1 for second,
// -1 when the wait itself failed. Never to be called on the main thread.
int WaitForFirstSet(WaitEvent &first, WaitEvent &second);
