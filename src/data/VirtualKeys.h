#pragma once

#include <cstdint>

// Windows virtual-key codes: the key catalogue, the capture and the learning
// modes all speak them, whatever keyboard the platform has. Only the codes
// that some code has to tell apart are named here.
namespace VirtualKey {
constexpr std::uint32_t Cancel = 0x03;
constexpr std::uint32_t Shift = 0x10;
constexpr std::uint32_t Control = 0x11;
constexpr std::uint32_t Menu = 0x12;
constexpr std::uint32_t Capital = 0x14;
constexpr std::uint32_t Escape = 0x1B;
constexpr std::uint32_t Space = 0x20;
constexpr std::uint32_t Snapshot = 0x2C;
constexpr std::uint32_t LWin = 0x5B;
constexpr std::uint32_t RWin = 0x5C;
constexpr std::uint32_t F4 = 0x73;
constexpr std::uint32_t NumLock = 0x90;
constexpr std::uint32_t Scroll = 0x91;
constexpr std::uint32_t LShift = 0xA0;
constexpr std::uint32_t RShift = 0xA1;
constexpr std::uint32_t LControl = 0xA2;
constexpr std::uint32_t RControl = 0xA3;
constexpr std::uint32_t LMenu = 0xA4;
constexpr std::uint32_t RMenu = 0xA5;

// Shift, Ctrl, Alt and the Windows keys, generic or of one side.
constexpr bool IsModifier(std::uint32_t vk)
{
    return vk == Shift || vk == Control || vk == Menu || vk == LWin || vk == RWin || (vk >= LShift && vk <= RMenu);
}
} // namespace VirtualKey
