#include "platform/brlapi/BrailleDisplay.h"
#include "platform/brlapi/BrlapiDisplay.h"

std::unique_ptr<BrailleDisplay> CreateBrailleDisplay()
{
    return std::make_unique<BrlapiDisplay>();
}
