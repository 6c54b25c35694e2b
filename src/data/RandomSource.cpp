#include "data/RandomSource.h"

#include <chrono>
#include <random>

namespace {
std::mt19937 &Engine()
{
    static std::mt19937 engine(5489u);
    return engine;
}
} // namespace

void SeedRandom(std::uint32_t seed)
{
    Engine().seed(seed);
}

void SeedRandomFromClock()
{
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq seq{static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32), std::random_device{}()};
    Engine().seed(seq);
}

int RandomBelow(int n)
{
    if (n < 1)
        return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(Engine());
}
