#pragma once

// Speak flags, shared by the engines and the voice objects below them. The
// values are the ones the settings and the engines' callers have always
// used (SAPI's numbering), so they combine as bits.
constexpr int SpeakAsync = 1;            // return at once, speak in the background
constexpr int SpeakPurgeBeforeSpeak = 2; // discard everything queued or sounding first
