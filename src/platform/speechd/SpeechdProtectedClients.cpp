#include "platform/speechd/SpeechdProtectedClients.h"

#include <mutex>

namespace {

std::mutex &Lock()
{
    static std::mutex Mutex;
    return Mutex;
}

QSet<int> &Ids()
{
    static QSet<int> Set;
    return Set;
}

} // namespace

namespace SpeechdProtectedClients {

void Protect(int ClientId)
{
    if (ClientId <= 0)
        return;
    std::lock_guard Guard(Lock());
    Ids().insert(ClientId);
}

void Unprotect(int ClientId)
{
    std::lock_guard Guard(Lock());
    Ids().remove(ClientId);
}

QSet<int> All()
{
    std::lock_guard Guard(Lock());
    return Ids();
}

} // namespace SpeechdProtectedClients
