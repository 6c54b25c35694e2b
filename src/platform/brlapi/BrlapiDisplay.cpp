#include "platform/brlapi/BrlapiDisplay.h"

#define BRLAPI_NO_SINGLE_SESSION 1
#define BRLAPI_NO_DEPRECATED 1
#include <algorithm>
#include <atomic>
#include <brlapi.h>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

// The library's own handler prints the error and ends the program; a broken
// braille connection must not end the trainer. The failed call reports it.
void IgnoreException(brlapi_handle_t *, int, brlapi_packetType_t, const void *, size_t) {}

// One connection to brltty, used by the display's thread alone.
class Connection {
public:
    Connection() = default;
    ~Connection() { Disconnect(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool Show(const std::wstring &text)
    {
        if (!Connect())
            return false;
        if (!FOwnsDisplay) {
            // The root of the tty tree below this session's terminal (the
            // library prepends WINDOWPATH or XDG_VTNR), where screen readers
            // sit too.
            if (brlapi__enterTtyModeWithPath(Handle(), nullptr, 0, nullptr) < 0) {
                Disconnect();
                return false;
            }
            // Keys pressed on the display stay with brltty and the screen reader.
            brlapi__ignoreAllKeys(Handle());
            FOwnsDisplay = true;
        }
        if (brlapi__writeWText(Handle(), BRLAPI_CURSOR_OFF, text.c_str()) < 0) {
            Disconnect();
            return false;
        }
        return true;
    }

    void Release()
    {
        if (!IsConnected() || !FOwnsDisplay)
            return;
        if (brlapi__leaveTtyMode(Handle()) < 0) {
            Disconnect();
            return;
        }
        FOwnsDisplay = false;
    }

    void Disconnect()
    {
        if (!IsConnected())
            return;
        brlapi__closeConnection(Handle());
        FHandle.reset();
        FOwnsDisplay = false;
        FWidth = 0;
    }

    bool IsConnected() const { return FHandle != nullptr; }
    unsigned Width() const { return FWidth; }

private:
    struct FreeHandle {
        void operator()(brlapi_handle_t *handle) const { std::free(handle); }
    };

    brlapi_handle_t *Handle() const { return FHandle.get(); }

    bool Connect()
    {
        if (IsConnected())
            return true;
        std::unique_ptr<brlapi_handle_t, FreeHandle> handle(
            static_cast<brlapi_handle_t *>(std::calloc(1, brlapi_getHandleSize())));
        if (!handle)
            return false;
        // Host and key come from BRLAPI_HOST and BRLAPI_AUTH, or brltty's
        // defaults, as for every BrlAPI client.
        if (brlapi__openConnection(handle.get(), nullptr, nullptr) < 0)
            return false;
        brlapi__setExceptionHandler(handle.get(), &IgnoreException);
        unsigned x = 0;
        unsigned y = 0;
        if (brlapi__getDisplaySize(handle.get(), &x, &y) < 0 || x == 0) {
            brlapi__closeConnection(handle.get());
            return false;
        }
        FHandle = std::move(handle);
        FOwnsDisplay = false;
        FWidth = x;
        return true;
    }

    std::unique_ptr<brlapi_handle_t, FreeHandle> FHandle;
    bool FOwnsDisplay = false;
    unsigned FWidth = 0;
};

} // namespace

// What the caller and the display's thread share. The thread holds it too,
// so that a thread left hanging in a BrlAPI call at the end finds it intact.
struct BrlapiDisplay::Channel {
    enum class Request { Show, Release, Disconnect };

    std::mutex Lock;
    std::condition_variable Work;
    std::condition_variable Answered;
    std::deque<Request> Requests;
    std::wstring Text; // the newest text to show
    std::uint64_t Asked = 0;
    std::uint64_t Done = 0;
    bool LastShown = false;
    // A call has not come back within AnswerWait; nothing waits for brltty
    // until it has.
    bool Hanging = false;
    bool Ending = false;
    bool Ended = false;
    std::atomic<bool> Connected{false};
    std::atomic<unsigned> Width{0};
    std::thread Thread;

    void Ask(Request request)
    {
        Requests.push_back(request);
        ++Asked;
        Work.notify_one();
    }

    // Waits for every request so far, at most AnswerWait; false when brltty
    // did not answer in that time.
    bool WaitForAnswers(std::unique_lock<std::mutex> &lock)
    {
        if (Hanging)
            return false;
        if (!Answered.wait_for(lock, AnswerWait, [this] { return Done == Asked; }))
            Hanging = true;
        return !Hanging;
    }

    static void Serve(const std::shared_ptr<Channel> &channel)
    {
        // Writing to a brltty that went away raises SIGPIPE, which would end
        // the program; held back on this thread, it stays pending unseen.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

        Connection connection;
        std::unique_lock lock(channel->Lock);
        for (;;) {
            channel->Work.wait(lock, [&] { return !channel->Requests.empty() || channel->Ending; });
            if (channel->Requests.empty())
                break;
            const Request request = channel->Requests.front();
            channel->Requests.pop_front();
            const std::wstring text = request == Request::Show ? channel->Text : std::wstring();
            lock.unlock();
            bool shown = false;
            switch (request) {
            case Request::Show:
                shown = connection.Show(text);
                break;
            case Request::Release:
                connection.Release();
                break;
            case Request::Disconnect:
                connection.Disconnect();
                break;
            }
            channel->Connected = connection.IsConnected();
            channel->Width = connection.Width();
            lock.lock();
            ++channel->Done;
            if (request == Request::Show)
                channel->LastShown = shown;
            if (channel->Done == channel->Asked)
                channel->Hanging = false;
            channel->Answered.notify_all();
        }
        channel->Ended = true;
        channel->Answered.notify_all();
    }
};

BrlapiDisplay::BrlapiDisplay() : FChannel(std::make_shared<Channel>()) {}

BrlapiDisplay::~BrlapiDisplay()
{
    Channel &channel = *FChannel;
    std::unique_lock lock(channel.Lock);
    if (!channel.Thread.joinable())
        return;
    channel.Ask(Channel::Request::Disconnect);
    channel.Ending = true;
    if (channel.Answered.wait_for(lock, EndWait, [&] { return channel.Ended; })) {
        lock.unlock();
        channel.Thread.join();
    } else {
        // Hanging in brltty: the thread ends with its call, or with the program.
        channel.Thread.detach();
    }
}

bool BrlapiDisplay::Show(const QString &Text)
{
    Channel &channel = *FChannel;
    std::wstring wide = Text.toStdWString();
    std::unique_lock lock(channel.Lock);
    if (!channel.Thread.joinable())
        channel.Thread = std::thread(&Channel::Serve, FChannel);
    // A text not shown yet is replaced by the newer one, never shown late.
    const auto older = std::remove(channel.Requests.begin(), channel.Requests.end(), Channel::Request::Show);
    channel.Done += std::uint64_t(channel.Requests.end() - older);
    channel.Requests.erase(older, channel.Requests.end());
    channel.Text = std::move(wide);
    channel.Ask(Channel::Request::Show);
    return channel.WaitForAnswers(lock) && channel.LastShown;
}

void BrlapiDisplay::Release()
{
    Channel &channel = *FChannel;
    const std::lock_guard lock(channel.Lock);
    if (!channel.Thread.joinable())
        return;
    if (!channel.Requests.empty() && channel.Requests.back() == Channel::Request::Release)
        return;
    channel.Ask(Channel::Request::Release);
}

void BrlapiDisplay::Disconnect()
{
    Channel &channel = *FChannel;
    std::unique_lock lock(channel.Lock);
    if (!channel.Thread.joinable())
        return;
    channel.Ask(Channel::Request::Disconnect);
    channel.WaitForAnswers(lock);
}

bool BrlapiDisplay::IsConnected() const
{
    return FChannel->Connected;
}

unsigned BrlapiDisplay::Width() const
{
    return FChannel->Width;
}
