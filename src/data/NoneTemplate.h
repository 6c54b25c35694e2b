#pragma once

#include <QString>
#include <optional>

// The description of "_NONE_" is a template for keys the catalogue does not
// know, filled with three integers: scan code, virtual-key code and extended
// flag (0 or 1), in this order. List authors write it the way they know from
// printf or from Delphi's Format, so every integer conversion of either is
// accepted; it is filled here, never by printf, so a template cannot make the
// program read values that are not there.
//
//   %%                  a percent sign
//   %[i:][flags][width][.[precision]][length]conversion
//     i:           argument index 0..2 (Delphi); plain conversions after it
//                  take the values that follow the one it picked
//     flags        any of  -  0  +  blank  #   (as printf)
//     width        at most two digits
//     precision    at most two digits; minimum number of digits
//     length       hh h l ll j z t; h and hh cut the value as printf does
//     conversion   d i (signed decimal), u, o, x, X
//
// Anything else after "%" (%s, %n, %p, %f, %c, "*" for a width, a fourth
// value, an index above 2, a lone "%" at the end) makes the template faulty:
// nullopt, and the caller uses the template as it stands.
std::optional<QString> FillNoneTemplate(const QString &templ, int scanCode, int vkCode, int extended);
