#include "platform/espeak/EventFdWaitEvent.h"

#include "platform/espeak/InProcessVoiceFactory.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

EventFdWaitEvent::EventFdWaitEvent(bool initiallySet) : FFd(::eventfd(initiallySet ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

EventFdWaitEvent::~EventFdWaitEvent()
{
    if (FFd >= 0)
        ::close(FFd);
}

void EventFdWaitEvent::Set()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(FFd, &one, sizeof one);
}

// Reading takes the counter back to 0; on an event that is not set the
// read fails at once (non-blocking), which is what Reset means then.
void EventFdWaitEvent::Reset()
{
    std::uint64_t value;
    [[maybe_unused]] auto n = ::read(FFd, &value, sizeof value);
}

void EventFdWaitEvent::Wait() const
{
    pollfd pfd{FFd, POLLIN, 0};
    while (::poll(&pfd, 1, -1) < 0 && errno == EINTR) {
    }
}

std::unique_ptr<WaitEvent> CreateWaitEvent(bool initiallySet)
{
    auto event = std::make_unique<EventFdWaitEvent>(initiallySet);
    if (event->FileDescriptor() < 0)
        return nullptr;
    return event;
}

int WaitForFirstSet(WaitEvent &first, WaitEvent &second)
{
    // Every WaitEvent of this build is an eventfd.
    auto *a = dynamic_cast<EventFdWaitEvent *>(&first);
    auto *b = dynamic_cast<EventFdWaitEvent *>(&second);
    if (!a || !b || a->FileDescriptor() < 0 || b->FileDescriptor() < 0)
        return -1;
    pollfd fds[2] = {{a->FileDescriptor(), POLLIN, 0}, {b->FileDescriptor(), POLLIN, 0}};
    int ready;
    do {
        ready = ::poll(fds, 2, -1);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return -1;
    if (fds[0].revents != 0)
        return 0;
    return (fds[1].revents & POLLIN) ? 1 : -1;
}
