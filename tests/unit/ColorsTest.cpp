// The 17 named colours: values, names, lookups, and the one table the
// settings loader reads the legacy HintColor from.

#include "settings/Colors.h"

#include <QStringList>
#include <gtest/gtest.h>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

struct Row {
    const char *name;
    TColor value;
    int r, g, b;
};

// Value in 00BBGGRR, and the colour it is as red, green, blue.
const Row kRows[kNamedColorCount] = {
    {"Schwarz", 0x000000, 0, 0, 0},      {"Weiß", 0xFFFFFF, 255, 255, 255},   {"Gelb", 0x00FFFF, 255, 255, 0},
    {"Blau", 0xFF0000, 0, 0, 255},       {"Marineblau", 0x800000, 0, 0, 128}, {"Himmelblau", 0xF0CAA6, 166, 202, 240},
    {"Blaugrün", 0x808000, 0, 128, 128}, {"Grün", 0x008000, 0, 128, 0},       {"Minzgrün", 0xC0DCC0, 192, 220, 192},
    {"Gelbgrün", 0x00FF00, 0, 255, 0},   {"Olivgrün", 0x008080, 128, 128, 0}, {"Grau", 0x808080, 128, 128, 128},
    {"Rot", 0x0000FF, 255, 0, 0},        {"Violett", 0x800080, 128, 0, 128},  {"Lila", 0xFF00FF, 255, 0, 255},
    {"Silber", 0xC0C0C0, 192, 192, 192}, {"Braun", 0x000080, 128, 0, 0},
};

TEST(ColorsTest, TheSeventeenEntries)
{
    const TColors colors;
    ASSERT_EQ(colors.Count(), 17);
    for (int i = 0; i < kNamedColorCount; ++i) {
        const Row &row = kRows[i];
        SCOPED_TRACE(row.name);
        const TColorName entry = colors.Get(i);
        EXPECT_EQ(entry.Index, i);
        EXPECT_EQ(entry.Name, QString::fromUtf8(row.name));
        EXPECT_EQ(entry.Color, row.value);
        EXPECT_EQ(entry.Color & 0xFF, row.r);
        EXPECT_EQ((entry.Color >> 8) & 0xFF, row.g);
        EXPECT_EQ((entry.Color >> 16) & 0xFF, row.b);
        // The loader's legacy table is this one.
        EXPECT_EQ(kNamedColorValues[static_cast<std::size_t>(i)], row.value);
    }
}

TEST(ColorsTest, AnIndexOutOfRangeGivesBlack)
{
    const TColors colors;
    for (const int index : {-1, 17, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(colors.Get(index), colors.Get(0));
        EXPECT_EQ(colors.Get(index).Name, QStringLiteral("Schwarz"));
    }
}

TEST(ColorsTest, FillStringListWithAndWithoutTheSuffix)
{
    TBackFontDlgColorNames names;
    for (int i = 0; i < kNamedColorCount; ++i)
        names[static_cast<std::size_t>(i)] = QStringLiteral("c%1").arg(i);
    struct Case {
        const TColors colors;
        bool background;
        QString first, last;
    };
    const Case cases[] = {
        {TColors(), false, QStringLiteral("Schwarz"), QStringLiteral("Braun")},
        {TColors(), true, QStringLiteral("Schwarz (Hintergrund)"), QStringLiteral("Braun (Hintergrund)")},
        {TColors(names, QStringLiteral(" [bg]")), false, QStringLiteral("c0"), QStringLiteral("c16")},
        {TColors(names, QStringLiteral(" [bg]")), true, QStringLiteral("c0 [bg]"), QStringLiteral("c16 [bg]")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        // Whatever was in the list goes.
        QStringList list{QStringLiteral("old")};
        c.colors.FillStringList(list, c.background);
        ASSERT_EQ(list.size(), 17);
        EXPECT_EQ(list.first(), c.first);
        EXPECT_EQ(list.last(), c.last);
        EXPECT_EQ(list.indexOf(QStringLiteral("old")), -1);
    }
}

TEST(ColorsTest, FindColorMatchesExactValuesOnly)
{
    const TColors colors;
    struct Case {
        TColor color;
        int index; // -1: none
    };
    const Case cases[] = {
        {0x000000, 0},
        {0xFFFFFF, 1},
        {0xF0CAA6, 5},
        {0x000080, 16},
        {0xF0CAA7, -1},     // one step off
        {clWindowText, -1}, // a system colour is none of them
        {static_cast<TColor>(0xFF000000), -1},
        {0x01000000, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.color);
        TColorName found{99, 0x123456, QStringLiteral("unchanged")};
        const bool matched = colors.FindColor(c.color, found);
        EXPECT_EQ(matched, c.index >= 0);
        if (c.index >= 0)
            EXPECT_EQ(found, colors.Get(c.index));
        else
            EXPECT_EQ(found.Name, QStringLiteral("unchanged"));
    }
}

TEST(ColorsTest, FindNameIgnoresCaseButNeverMatchesBlank)
{
    const TColors colors;
    struct Case {
        QString name;
        int index;
    };
    const Case cases[] = {
        {QStringLiteral("Gelb"), 2},
        {QStringLiteral("gelb"), 2},
        {QStringLiteral("WEIß"), 1},
        {QStringLiteral("blaugrün"), 6},
        {QStringLiteral("Gelb (Hintergrund)"), -1}, // the suffix is no part of the name
        {QStringLiteral("Gel"), -1},
        {QString(), -1},
        {QStringLiteral("   "), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TColorName found;
        EXPECT_EQ(colors.FindName(c.name, found), c.index >= 0);
        if (c.index >= 0)
            EXPECT_EQ(found.Index, c.index);
    }
    // Names given by the caller are the ones looked up; a blank one never matches.
    TBackFontDlgColorNames names = DefaultColorNames();
    names[3] = QStringLiteral("Azur");
    names[4] = QStringLiteral(" ");
    const TColors renamed(names, QString());
    TColorName found;
    EXPECT_TRUE(renamed.FindName(QStringLiteral("azur"), found));
    EXPECT_EQ(found.Color, 0xFF0000);
    EXPECT_FALSE(renamed.FindName(QStringLiteral("Blau"), found));
    EXPECT_FALSE(renamed.FindName(QStringLiteral(" "), found));
}

} // namespace
