#pragma once

#include <cstdint>

// The low-level key record as the main window rebuilds it from a hook
// message: the three values that identify a physical key, plus the flags
// (bit 0 extended, bit 4 injected, bit 5 Alt held, bit 7 released).
struct TKeyStruct {
    std::uint32_t vkCode = 0;
    std::uint32_t scanCode = 0;
    std::uint32_t flags = 0;
};

constexpr std::uint32_t LLKHF_EXTENDED = 0x01;
constexpr std::uint32_t LLKHF_INJECTED = 0x10;
constexpr std::uint32_t LLKHF_ALTDOWN = 0x20;
constexpr std::uint32_t LLKHF_UP = 0x80;
