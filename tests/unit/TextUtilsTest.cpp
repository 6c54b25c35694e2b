#include "data/TextUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(TextUtils, SplitLinesAtEveryKindOfBreak)
{
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("a"), {QStringLiteral("a")}},
        {QStringLiteral("a\r\r\nb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("a\nb\rc\r\nd"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        {QStringLiteral("a\r\n"), {QStringLiteral("a")}},
        {QStringLiteral("a\r\n\r\n"), {QStringLiteral("a"), QString()}},
        {QStringLiteral("\n"), {QString()}},
        {QStringLiteral("a\nb") + QChar(0) + QStringLiteral("\nc"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("a\r") + QChar(0) + QStringLiteral("\nc"), {QStringLiteral("a")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitLines(c.text), c.lines) << c.text.toStdString();
}

TEST(TextUtils, TrimRemovesControlCharactersAndBlanksOnly)
{
    EXPECT_EQ(Trim(QStringLiteral("\t \x01 _A_ = B \r\n\x1F")), QStringLiteral("_A_ = B"));
    EXPECT_EQ(Trim(QStringLiteral("\u00A0x\u00A0")), QStringLiteral("\u00A0x\u00A0"));
    EXPECT_EQ(Trim(QStringLiteral("   ")), QString());
}

TEST(TextUtils, WordsAreRunsBetweenDelimiters)
{
    const QString line = QStringLiteral("  _F1_  4 |= 0x3B, 0x70 ,, 0");
    EXPECT_EQ(WordCount(line, QStringLiteral(" =")), 7);
    EXPECT_EQ(ExtractWord(1, line, QStringLiteral(" =")), QStringLiteral("_F1_"));
    EXPECT_EQ(ExtractWord(3, line, QStringLiteral(" =")), QStringLiteral("|"));
    EXPECT_EQ(ExtractWord(2, line, QStringLiteral("=")), QStringLiteral(" 0x3B, 0x70 ,, 0"));
    EXPECT_EQ(WordCount(QStringLiteral("0x3B, 0x70 ,, 0"), QStringLiteral(" ,")), 3);
    EXPECT_EQ(ExtractWord(3, QStringLiteral("0x3B, 0x70 ,, 0"), QStringLiteral(" ,")), QStringLiteral("0"));
    EXPECT_EQ(ExtractWord(4, QStringLiteral("a b"), QStringLiteral(" ")), QString());
    EXPECT_EQ(ExtractWord(0, QStringLiteral("a b"), QStringLiteral(" ")), QString());
    EXPECT_EQ(WordCount(QString(), QStringLiteral(" ")), 0);
    EXPECT_EQ(WordCount(QStringLiteral("| |"), QStringLiteral("|")), 1);
}

TEST(TextUtils, UpperCaseKeepsLength)
{
    EXPECT_EQ(UpperCaseId(QStringLiteral("_ä_ö_ü_")), QStringLiteral("_Ä_Ö_Ü_"));
    EXPECT_EQ(UpperCaseId(QStringLiteral("_straße_")), QStringLiteral("_STRAßE_"));
    EXPECT_EQ(UpperCaseId(QStringLiteral("_esc_🎵")), QStringLiteral("_ESC_🎵"));
}

TEST(TextUtils, IntegerFields)
{
    const struct {
        const char *text;
        std::int32_t value;
    } cases[] = {
        {"42", 42},
        {"  42", 42},
        {"-7", -7},
        {"+7", 7},
        {"$1C", 0x1C},
        {"0x1c", 0x1C},
        {"0X1C", 0x1C},
        {"x1C", 0x1C},
        {"X1c", 0x1C},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        // everything below takes the default
        {"", -99},
        {" ", -99},
        {"42 ", -99},
        {"4 2", -99},
        {"0x", -99},
        {"$", -99},
        {"1C", -99},
        {"$1G", -99},
        {"2147483648", -99},
        {"$100000000", -99},
        {"\t42", -99},
        {"--1", -99},
        {"0x-1", -99},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StrToIntDef(QString::fromUtf8(c.text), -99), c.value) << '"' << c.text << '"';
}

} // namespace
