#pragma once

#include <QSet>

// Speech-dispatcher connections of this program's own voices: Tastavox's
// voice registers the client id of its connection here right after
// connecting and takes it back before closing. While one is registered, the
// screen reader silence waits for the daemon's reply, so that what the voice
// says next is not cancelled with the rest. Safe to call from any thread.
namespace SpeechdProtectedClients {

void Protect(int ClientId);
void Unprotect(int ClientId);
QSet<int> All();

} // namespace SpeechdProtectedClients
