#pragma once

#include <QSet>

// Speech-dispatcher connections of this program that the screen reader
// silence must leave speaking: Tastavox's own voice registers the client id
// of its connection here (spd_get_client_id) right after connecting and
// takes it back before closing. Safe to call from any thread.
namespace SpeechdProtectedClients {

void Protect(int ClientId);
void Unprotect(int ClientId);
QSet<int> All();

} // namespace SpeechdProtectedClients
