#include "data/NoneTemplate.h"

#include <gtest/gtest.h>

namespace {

TEST(FillNoneTemplate, OnlyIntegersInOrderAreFilled)
{
    const struct {
        const char *templ;
        std::optional<QString> result;
    } cases[] = {
        {"Taste %d", QStringLiteral("Taste 28")},
        {"%d/%d/%d", QStringLiteral("28/13/1")},
        {"%d %d", QStringLiteral("28 13")},
        {"ohne Platzhalter", QStringLiteral("ohne Platzhalter")},
        {"100%% sicher: %d", QStringLiteral("100% sicher: 28")},
        {"%d%d%d%d", std::nullopt},
        {"%s", std::nullopt},
        {"%n", std::nullopt},
        {"%5d", std::nullopt},
        {"am Ende %", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FillNoneTemplate(QString::fromUtf8(c.templ), 28, 13, 1), c.result) << c.templ;
}

} // namespace
