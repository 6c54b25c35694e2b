#include "platform/brlapi/BrlapiDisplay.h"

#define BRLAPI_NO_SINGLE_SESSION 1
#define BRLAPI_NO_DEPRECATED 1
#include <brlapi.h>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <string>

namespace {

// The library's own handler prints the error and ends the program; a broken
// braille connection must not end the trainer. The failed call reports it.
void IgnoreException(brlapi_handle_t *, int, brlapi_packetType_t, const void *, size_t) {}

// Writing to a brltty that went away raises SIGPIPE, which would end the
// program: hold it back for the duration of one call and drop it.
class SigpipeGuard {
public:
    SigpipeGuard()
    {
        sigset_t Pipe;
        sigemptyset(&Pipe);
        sigaddset(&Pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &Pipe, &FPrevious);
        sigset_t Pending;
        sigpending(&Pending);
        FWasPending = sigismember(&Pending, SIGPIPE) == 1;
    }
    ~SigpipeGuard()
    {
        if (!FWasPending) {
            sigset_t Pipe;
            sigemptyset(&Pipe);
            sigaddset(&Pipe, SIGPIPE);
            const timespec Now{0, 0};
            while (sigtimedwait(&Pipe, nullptr, &Now) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &FPrevious, nullptr);
    }
    SigpipeGuard(const SigpipeGuard &) = delete;
    SigpipeGuard &operator=(const SigpipeGuard &) = delete;

private:
    sigset_t FPrevious;
    bool FWasPending = false;
};

} // namespace

struct BrlapiDisplay::Handle {
    Handle() : Data(static_cast<brlapi_handle_t *>(std::calloc(1, brlapi_getHandleSize()))) {}
    ~Handle() { std::free(Data); }
    brlapi_handle_t *Data;
};

BrlapiDisplay::BrlapiDisplay() = default;

BrlapiDisplay::~BrlapiDisplay()
{
    Disconnect();
}

bool BrlapiDisplay::Connect()
{
    if (FFileDescriptor >= 0)
        return true;
    auto NewHandle = std::make_unique<Handle>();
    if (!NewHandle->Data)
        return false;
    // Host and key come from BRLAPI_HOST and BRLAPI_AUTH, or brltty's
    // defaults, as for every BrlAPI client.
    const int Fd = brlapi__openConnection(NewHandle->Data, nullptr, nullptr);
    if (Fd < 0)
        return false;
    brlapi__setExceptionHandler(NewHandle->Data, &IgnoreException);
    unsigned X = 0;
    unsigned Y = 0;
    if (brlapi__getDisplaySize(NewHandle->Data, &X, &Y) < 0 || X == 0) {
        brlapi__closeConnection(NewHandle->Data);
        return false;
    }
    FHandle = std::move(NewHandle);
    FFileDescriptor = Fd;
    FWidth = X;
    FOwnsDisplay = false;
    return true;
}

bool BrlapiDisplay::Show(const QString &Text)
{
    SigpipeGuard Guard;
    if (!Connect())
        return false;
    if (!FOwnsDisplay) {
        // The root of the tty tree below this session's terminal (the library
        // prepends WINDOWPATH or XDG_VTNR), where screen readers sit too.
        if (brlapi__enterTtyModeWithPath(FHandle->Data, nullptr, 0, nullptr) < 0) {
            Disconnect();
            return false;
        }
        // Keys pressed on the display stay with brltty and the screen reader.
        brlapi__ignoreAllKeys(FHandle->Data);
        FOwnsDisplay = true;
    }
    const std::wstring Wide = Text.toStdWString();
    if (brlapi__writeWText(FHandle->Data, BRLAPI_CURSOR_OFF, Wide.c_str()) < 0) {
        Disconnect();
        return false;
    }
    return true;
}

void BrlapiDisplay::Release()
{
    if (FFileDescriptor < 0 || !FOwnsDisplay)
        return;
    SigpipeGuard Guard;
    if (brlapi__leaveTtyMode(FHandle->Data) < 0) {
        Disconnect();
        return;
    }
    FOwnsDisplay = false;
}

void BrlapiDisplay::Disconnect()
{
    if (FFileDescriptor < 0)
        return;
    SigpipeGuard Guard;
    brlapi__closeConnection(FHandle->Data);
    FHandle.reset();
    FFileDescriptor = -1;
    FOwnsDisplay = false;
    FWidth = 0;
}
