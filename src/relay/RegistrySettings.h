// The single-instance relay's command set and the store it travels through:
// the relay key of the registry layer, a file in the user's private runtime
// folder (platform/registry).
#pragma once

#include <QString>

// One relay command set; an empty text is an absent command.
// ActivationToken goes with SetFocus: the xdg-activation token the launcher
// gave the second start, with which a Wayland compositor lets the running
// instance come to the front. It is kept as a value of its own, so that a
// running instance that knows nothing of it still takes "ProgramSetFocus" as
// before.
struct TRegistrySettings {
    QString Parameters;
    QString SetFocus;
    QString Close;
    QString ActivationToken{}; // initialised, so that a set without a token can leave it out

    bool operator==(const TRegistrySettings &) const = default;
};

// Writes the non-empty fields under the application's relay key, all in one
// go. True when there was nothing to write or everything was written.
bool WriteRegistryCommand(const QString &appName, const TRegistrySettings &settings);

// Takes the waiting command set out of the relay key, clearing settings
// first: read and deleted in one step, so that a command written meanwhile
// is neither lost nor taken twice; the key goes once nothing else is in it.
// A relay value that is not text is deleted unread and counts as found: left
// in place it would stop every later command. True when one of the four
// values was there; false when none was, or the store could not be had (then
// nothing was deleted and the next try may succeed).
bool TakeRegistryCommand(const QString &appName, TRegistrySettings &settings);
