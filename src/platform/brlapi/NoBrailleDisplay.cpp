// Built where BrlAPI was missing at configure time.

#include "platform/brlapi/BrailleDisplay.h"

namespace {

class NoBrailleDisplay final : public BrailleDisplay {
public:
    bool Show(const QString &) override { return false; }
    void Release() override {}
    void Disconnect() override {}
    bool IsConnected() const override { return false; }
};

} // namespace

std::unique_ptr<BrailleDisplay> CreateBrailleDisplay()
{
    return std::make_unique<NoBrailleDisplay>();
}
