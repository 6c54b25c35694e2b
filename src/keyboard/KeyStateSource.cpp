#include "keyboard/KeyStateSource.h"

#include "platform/x11/X11KeyState.h"

namespace {

class TX11KeyStateSource final : public TKeyStateSource {
public:
    bool ReadKeyState(VirtualKeys &down) override { return FState.Read(down); }

private:
    X11KeyState FState;
};

} // namespace

std::unique_ptr<TKeyStateSource> CreateSystemKeyStateSource()
{
    return std::make_unique<TX11KeyStateSource>();
}
