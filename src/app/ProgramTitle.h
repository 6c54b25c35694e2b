#pragma once

// Window title and single-instance mutex name; a second start finds the first by it.
inline constexpr char kProgramTitle[] = "Tastavox V1.22";
