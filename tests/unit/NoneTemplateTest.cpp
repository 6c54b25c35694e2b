#include "data/NoneTemplate.h"

#include <gtest/gtest.h>

namespace {

// Scan code 28, virtual-key code 13, extended flag 1.
TEST(FillNoneTemplate, EveryIntegerConversionIsFilledInOrder)
{
    const struct {
        const char *templ;
        const char *result;
    } cases[] = {
        {"Taste %d", "Taste 28"},
        {"%d/%d/%d", "28/13/1"},
        {"%d %d", "28 13"},
        {"ohne Platzhalter", "ohne Platzhalter"},
        {"100%% sicher: %d", "100% sicher: 28"},
        {"%%d %d%%", "%d 28%"},
        // conversions
        {"%i %u %o", "28 13 1"},
        {"%x %X %o", "1c D 1"},
        {"%o", "34"},
        // width, alignment, padding, precision
        {"[%5d]", "[   28]"},
        {"[%-5d]", "[28   ]"},
        {"[%05d]", "[00028]"},
        {"[%.3d]", "[028]"},
        {"[%.d]", "[28]"},
        {"[%6.3x]", "[   01c]"},
        {"[%-06d]", "[28    ]"},  // left alignment wins over zeros
        {"[%06.3d]", "[   028]"}, // a precision switches zero padding off
        {"[%2d]", "[28]"},
        // flags
        {"%+d % d %+ d", "+28  13 +1"},
        {"%+u % x", "28 d"}, // signs belong to signed conversions only
        {"%#x %#X %#o", "0x1c 0XD 01"},
        {"[%#06x]", "[0x001c]"},
        // length modifiers
        {"%ld %llx %hu", "28 d 1"},
        {"%jd %zu %td", "28 13 1"},
        {"%hhd", "28"},
        // argument index; plain conversions continue after it
        {"%1:d %d %0:d", "13 1 28"},
        {"%2:d", "1"},
        {"%1:x %0:-4d|", "d 28  |"},
        {"%00:d", "28"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FillNoneTemplate(QString::fromUtf8(c.templ), 28, 13, 1), QString::fromUtf8(c.result)) << c.templ;
}

TEST(FillNoneTemplate, ValuesAtTheEdgesComeOutAsPrintfWrites)
{
    const struct {
        const char *templ;
        int values[3];
        const char *result;
    } cases[] = {
        {"[%.0d|%.0x|%d]", {0, 0, 0}, "[||0]"},
        {"%#x %#o %#.0o", {0, 0, 0}, "0 0 0"},
        {"%d %u %x", {-1, -1, -1}, "-1 4294967295 ffffffff"},
        {"[%05d]", {-28, 0, 0}, "[-0028]"},
        {"%hhd %hhu %hx", {200, 300, 70000}, "-56 44 1170"},
        {"%d", {-2147483647 - 1, 0, 0}, "-2147483648"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FillNoneTemplate(QString::fromUtf8(c.templ), c.values[0], c.values[1], c.values[2]),
                  QString::fromUtf8(c.result))
            << c.templ;
}

// Such a template is a fault of the data file; the caller speaks it unfilled.
TEST(FillNoneTemplate, AnythingButThreeIntegersIsFaulty)
{
    for (const char *templ : {
             "%s",
             "%n",
             "%p",
             "%f",
             "%e",
             "%g",
             "%c",
             "%a",
             "%5s",
             "%ls",
             "%Lf",
             "%Ld",
             "%qd",
             "%D",
             "%*d",
             "%.*d",
             "%1$d",     // positional arguments of printf are not Delphi's index
             "%d%d%d%d", // a fourth value
             "%2:d %d",  // a fourth value after an index
             "%3:d",     // an index above 2
             "%*:d",     // an index given as another value
             "%99999999999:d",
             "%100d", // no width or precision beyond two digits
             "%.100d",
             "%5%",
             "%-",
             "am Ende %",
             "%d am Ende %",
         })
        EXPECT_EQ(FillNoneTemplate(QString::fromUtf8(templ), 28, 13, 1), std::nullopt) << templ;
}

} // namespace
