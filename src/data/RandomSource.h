#pragma once

#include <cstdint>

// The program's one random source. Seeded once at start; tests seed it to
// get repeatable draws.
void SeedRandom(std::uint32_t seed);
void SeedRandomFromClock();

// Uniformly distributed in 0 .. n-1; 0 when n < 1.
int RandomBelow(int n);

// The never-twice-in-a-row draw shared by every catalogue: a uniform index,
// then forward (wrapping) past candidates equal to the last choice, at most
// count steps.
template <typename IsLast> int DrawAvoidingLast(int count, IsLast isLast)
{
    if (count <= 1)
        return 0;
    int index = RandomBelow(count);
    for (int steps = 0; steps < count && isLast(index); ++steps)
        index = (index + 1) % count;
    return index;
}
