#include "data/RtfRef.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

#ifndef TASTAVOX_TEST_DATA
#define TASTAVOX_TEST_DATA "/work/main/tests/data"
#endif

// Readable failure messages: control characters and non-ASCII shown as code
// points. Found by argument-dependent lookup; internal linkage keeps it out of
// the other test files linked into the same program.
static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"';
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F && u != '\\')
            *os << static_cast<char>(u);
        else
            *os << "\\x{" << std::hex << static_cast<int>(u) << std::dec << '}';
    }
    *os << '"';
}

namespace {

QString ReadRtf(const QByteArray &rtf)
{
    TRtfRef ref;
    ref.LoadRtf(rtf);
    return ref.Text();
}

QString Lines(std::initializer_list<const char *> lines)
{
    QStringList list;
    for (const char *line : lines)
        list << QString::fromUtf8(line);
    return list.join(QStringLiteral("\r\n"));
}

QByteArray WriteRtf(const QStringList &lines, const TDisplayFont *font = nullptr)
{
    TRtfRef ref;
    if (font)
        ref.SetFont(*font);
    ref.SetLines(lines);
    return ref.SaveRtf();
}

// --- documents as word processors write them --------------------------------

struct TFixtureCase {
    const char *File;
    QString Expected;
};

void PrintTo(const TFixtureCase &c, std::ostream *os)
{
    *os << c.File;
}

class RtfFixtureTest : public testing::TestWithParam<TFixtureCase> {};

TEST_P(RtfFixtureTest, YieldsOneLinePerParagraph)
{
    QFile file(QStringLiteral(TASTAVOX_TEST_DATA "/rtf/") + QString::fromLatin1(GetParam().File));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    EXPECT_EQ(ReadRtf(file.readAll()), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Documents, RtfFixtureTest,
                         testing::Values(TFixtureCase{"word.rtf", Lines({
                                                                      "Tastaturübungen für Anfänger",
                                                                      "Die Taste „Eingabe“ bestätigt – immer.",
                                                                      "Mehr unter example.org.",
                                                                      "Fußnote hier.",
                                                                      "Erster Punkt",
                                                                      "Taste\tFinger\tHand",
                                                                      "F\tZeigefinger\tlinks",
                                                                      "Vor dem Bild nach dem Bild",
                                                                      "Griechisch: αβγ",
                                                                      "Euro: € und ‰",
                                                                      "Ende.",
                                                                  })},
                                         TFixtureCase{"libreoffice.rtf", Lines({
                                                                             "Grüße aus Köln",
                                                                             "Preis: 5 €",
                                                                             "日本",
                                                                             "„Zitat“ mit Bild",
                                                                             "Taste\tWirkung",
                                                                             "Strg+C\tKopieren",
                                                                             "Letzte Zeile",
                                                                         })},
                                         TFixtureCase{"wordpad.rtf", Lines({
                                                                         "Überschrift",
                                                                         "Tasten: Привет, źółw, Ελλάδα, Straße",
                                                                         "Erster Punkt",
                                                                         "Zweiter Punkt",
                                                                         "“Hallo” – ‘ja’",
                                                                         "A1\tB1",
                                                                         "Tab\tgetrennt",
                                                                     })},
                                         TFixtureCase{"japanese.rtf", Lines({"こんにちは Tastatur", "日本語"})}),
                         [](const testing::TestParamInfo<TFixtureCase> &info) {
                             std::string name = info.param.File;
                             return name.substr(0, name.find('.'));
                         });

// --- small documents, one feature each ---------------------------------------

struct TReaderCase {
    const char *Name;
    QByteArray Rtf;
    QString Expected;
};

void PrintTo(const TReaderCase &c, std::ostream *os)
{
    *os << c.Name;
}

class RtfReaderTest : public testing::TestWithParam<TReaderCase> {};

TEST_P(RtfReaderTest, Text)
{
    EXPECT_EQ(ReadRtf(GetParam().Rtf), GetParam().Expected);
}

QByteArray Bytes(const char *s)
{
    return QByteArray(s);
}
template <std::size_t N> QByteArray RawBytes(const char (&s)[N])
{
    return QByteArray(s, N - 1);
}
QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const TReaderCase kParagraphCases[] = {
    {"EmptyDocument", Bytes(R"({\rtf1})"), U("")},
    {"TextWithoutParagraphMark", Bytes(R"({\rtf1 abc})"), U("abc")},
    {"FinalParClosesLastParagraph", Bytes(R"({\rtf1 a\par b\par})"), U("a\r\nb")},
    {"OnlyOneTrailingEmptyParagraphDropped", Bytes(R"({\rtf1 a\par\par})"), U("a\r\n")},
    {"EmptyParagraphsInside", Bytes(R"({\rtf1 a\par\par\par b})"), U("a\r\n\r\n\r\nb")},
    {"OnlyAParagraphMark", Bytes(R"({\rtf1\par})"), U("")},
    {"ParInsideGroupAtEnd", Bytes(R"({\rtf1 {a\par }{\*\themedata 00}})"), U("a")},
    {"SpaceAfterFinalParIsText", Bytes(R"({\rtf1 a\par  })"), U("a\r\n ")},
    {"LineBreak", Bytes(R"({\rtf1 a\line b})"), U("a\r\nb")},
    {"SectionAndPageBreaks", Bytes(R"({\rtf1 a\sect b\page c})"), U("a\r\nb\r\nc")},
    {"SourceLineBreaksIgnored", Bytes("{\\rtf1 a\r\nb\rc\nd}"), U("abcd")},
    {"BackslashNewlineIsParagraph", Bytes("{\\rtf1 a\\\nb\\\r\nc}"), U("a\r\nb\r\nc")},
    {"OneDelimiterSpaceConsumed", Bytes(R"({\rtf1\b  two\b0   x})"), U(" two  x")},
    {"WordEndsAtPunctuation", Bytes(R"({\rtf1\b;x\i0.y})"), U(";x.y")},
    {"NegativeParameterIsNotText", Bytes(R"({\rtf1\fs24 a\li-360 b})"), U("ab")},
    {"HyphenWithoutDigitsIsText", Bytes(R"({\rtf1\b-x})"), U("-x")},
    {"ParameterEndsAtLetter", Bytes(R"({\rtf1\fs24x})"), U("x")},
    {"TextAfterDocumentEndIgnored", Bytes(R"({\rtf1 a}b{c})"), U("a")},
    {"UnknownWordsIgnored", Bytes(R"({\rtf1\pard\plain\nosuchword42 a\sa200\qc b})"), U("ab")},
};

const TReaderCase kCharacterCases[] = {
    {"EscapedSpecials", Bytes(R"({\rtf1 \\\{\}})"), U("\\{}")},
    {"NonBreakingSpaceAndHyphen", Bytes(R"({\rtf1 a\~b\_c})"), U("a\u00A0b\u2011c")},
    {"OptionalHyphenDropped", Bytes(R"({\rtf1 Tasta\-tur})"), U("Tastatur")},
    {"Tab", Bytes(R"({\rtf1 a\tab b})"), U("a\tb")},
    {"TypographicWords", Bytes(R"({\rtf1\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})"), U("—–•‘’“”")},
    {"Spaces", Bytes(R"({\rtf1\emspace\enspace\qmspace})"), U("\u2003\u2002\u2005")},
    {"RawTab", Bytes("{\\rtf1 a\tb}"), U("a\tb")},
};

const TReaderCase kCodePageCases[] = {
    {"Cp1252Default", Bytes(R"({\rtf1 \'e4\'f6\'fc\'df\'c4\'a0\'ff})"), U("äöüßÄ\u00A0ÿ")},
    {"Cp1252HighControlRange",
     Bytes(R"({\rtf1\ansi\ansicpg1252 \'80\'81\'82\'83\'84\'85\'86\'87\'88\'89\'8a\'8b\'8c\'8d\'8e\'8f)"
           R"(\'90\'91\'92\'93\'94\'95\'96\'97\'98\'99\'9a\'9b\'9c\'9d\'9e\'9f})"),
     U("€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ")},
    {"UpperCaseHex", Bytes(R"({\rtf1 \'E4\'c4})"), U("äÄ")},
    {"RawHighBytesInCodePage", RawBytes("{\\rtf1\\ansi\\ansicpg1251 \xcf\xf0\xe8}"), U("При")},
    {"Cp1250", Bytes(R"({\rtf1\ansi\ansicpg1250 \'8a\'9f\'b3\'e6\'8d})"), U("ŠźłćŤ")},
    {"Cp1251", Bytes(R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})"), U("Привет")},
    {"Cp1253", Bytes(R"({\rtf1\ansi\ansicpg1253 \'e1\'e2\'e3\'a2})"), U("αβγΆ")},
    {"Cp1254", Bytes(R"({\rtf1\ansi\ansicpg1254 \'f0\'fe\'dd})"), U("ğşİ")},
    {"Cp1257", Bytes(R"({\rtf1\ansi\ansicpg1257 \'e0\'f0\'d0})"), U("ąšŠ")},
    {"PcIs437", Bytes(R"({\rtf1\pc \'81\'84\'e1})"), U("üäß")},
    {"PcaIs850", Bytes(R"({\rtf1\pca \'81\'9b})"), U("üø")},
    {"DosCyrillic", Bytes(R"({\rtf1\ansi\ansicpg866 \'8f\'e0})"), U("Пр")},
    {"UnsupportedCodePageReadAsWestern", Bytes(R"({\rtf1\ansi\ansicpg4242 \'e4\'80})"), U("ä€")},
    {"MacRoman", Bytes(R"({\rtf1\mac \'8a\'a5})"), U("ä•")},
    {"DoubleByteCodePage", Bytes(R"({\rtf1\ansi\ansicpg932 \'82\'a0\'82\'a2x})"), U("あいx")},
    {"DoubleByteTrailByteLooksLikeBrace", Bytes(R"({\rtf1\ansi\ansicpg932 \'96\'7b})"), U("本")},
    {"FontCharsetOverridesCodePage",
     Bytes(R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset204 Arial Cyr;})"
           R"({\f2\fcharset238 Arial CE;}}\'b3{\f1\'b3}\'b3\f2\'b3\f0\'b3})"),
     U("³і³ł³")},
    {"DefaultFontCharset", Bytes(R"({\rtf1\ansi\deff1{\fonttbl{\f0\fcharset0 A;}{\f1\fcharset161 B;}}\'e1})"), U("α")},
    {"Charset0FollowsDocumentCodePage", Bytes(R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\fcharset0 A;}}\'e4})"),
     U("д")},
    {"SymbolCharsetReadAsWestern",
     Bytes(R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset0 A;}{\f3\fcharset2 Symbol;}}\f3\'b7})"), U("·")},
    {"FontTableWithoutInnerGroups", Bytes(R"({\rtf1\ansi{\fonttbl\f0\fcharset0 A;\f1\fcharset204 B;}\f1\'e4})"),
     U("д")},
    {"FontCodePageWord", Bytes(R"({\rtf1\ansi{\fonttbl{\f1\fcharset0\cpg1253 G;}}\f1\'e1})"), U("α")},
    {"UnknownFontKeepsDocumentCodePage", Bytes(R"({\rtf1\ansi\ansicpg1250\f9\'b3})"), U("ł")},
};

const TReaderCase kUnicodeCases[] = {
    {"UnicodeWithHexFallback", Bytes(R"({\rtf1 \u228\'e4x})"), U("äx")},
    {"UnicodeWithCharFallback", Bytes(R"({\rtf1 \u228?x})"), U("äx")},
    {"DelimiterSpaceIsNotFallback", Bytes(R"({\rtf1 \u228 xy})"), U("äy")},
    {"Uc0", Bytes(R"({\rtf1\uc0\u228 x})"), U("äx")},
    {"Uc2HexBytes", Bytes(R"({\rtf1\uc2\u26085\'93\'fax})"), U("日x")},
    {"Uc2Characters", Bytes(R"({\rtf1\uc2\u26085??x})"), U("日x")},
    {"UcIsGroupScoped", Bytes(R"({\rtf1{\uc2\u26085??}\u228?x})"), U("日äx")},
    {"UcInheritedByInnerGroups", Bytes(R"({\rtf1\uc2{\b\u26085??x}})"), U("日x")},
    {"FallbackControlWordCounted", Bytes(R"({\rtf1\u228\emdash x})"), U("äx")},
    {"FallbackControlSymbolCounted", Bytes(R"({\rtf1\u228\~x})"), U("äx")},
    {"FallbackEndedByOpeningBrace", Bytes(R"({\rtf1\uc3\u228{x}y})"), U("äxy")},
    {"FallbackEndedByClosingBrace", Bytes(R"({\rtf1{\uc3\u228}xy})"), U("äxy")},
    {"LineBreaksNotCountedAsFallback", Bytes("{\\rtf1\\u228\r\n?x}"), U("äx")},
    {"NegativeUnicode", Bytes(R"({\rtf1\u-3913?})"), U("\uF0B7")},
    {"UnicodeAbove32767", Bytes(R"({\rtf1\u61623?})"), U("\uF0B7")},
    {"MinusOne", Bytes(R"({\rtf1\u-1?})"), QString(QChar(0xFFFF))},
    {"SurrogatePair", Bytes(R"({\rtf1\u-10179?\u-8704?})"), U("😀")},
    {"SurrogatePairWithUc0", Bytes(R"({\rtf1\uc0\u55348\u56606})"), U("𝄞")},
    {"UnicodeWithoutParameterIgnored", Bytes(R"({\rtf1 a\u b})"), U("ab")},
    {"UprKeepsUnicodeVersion", Bytes(R"({\rtf1{\upr{Gr\'fc\'dfe}{\*\ud{Gr\u252\'fc\u223\'dfe}}}})"), U("Grüße")},
};

const TReaderCase kDestinationCases[] = {
    {"IgnorableDestinationSkipped", Bytes(R"({\rtf1 a{\*\unknown b{c}\par}d})"), U("ad")},
    {"UnknownPlainGroupKept", Bytes(R"({\rtf1 a{\unknownword b}c})"), U("abc")},
    {"FieldResultKeptInstructionDropped", Bytes(R"({\rtf1{\field{\*\fldinst HYPERLINK "x"}{\fldrslt {\ul Link}}}})"),
     U("Link")},
    {"FieldInstructionWithoutStar", Bytes(R"({\rtf1{\field{\fldinst PAGE}{\fldrslt 3}}})"), U("3")},
    {"HeaderFooterFootnoteDropped", Bytes(R"({\rtf1{\header H\par}{\footerl F\par}a{\footnote N\par}b\par})"), U("ab")},
    {"TablesDropped",
     Bytes(R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red1\green2\blue3;}{\stylesheet{\s1 Heading;}}x})"), U("x")},
    {"InfoDropped", Bytes(R"({\rtf1{\info{\title T}{\author A}}x})"), U("x")},
    {"ListAndBulletTextDropped",
     Bytes(R"({\rtf1{\listtext 1.\tab}a\par{\pntext\'b7\tab}{\*\pn\pnlvlblt{\pntxtb\'b7}}b})"), U("a\r\nb")},
    {"PictureDropped", Bytes(R"({\rtf1 a{\pict\pngblip 89504e47}{\*\shppict{\pict 00}}{\nonshppict{\pict 11}}b})"),
     U("ab")},
    {"ObjectDropped", Bytes(R"({\rtf1 a{\object\objemb{\*\objclass Paint}{\objdata 0102}{\result R}}b})"), U("ab")},
    {"BookmarksDropped", Bytes(R"({\rtf1 {\bkmkstart m}a{\bkmkend m}})"), U("a")},
    {"StarBeforeText", Bytes(R"({\rtf1 a{\*b}c})"), U("ac")},
    {"StarBeforeGroup", Bytes(R"({\rtf1 a{\*{b}c}d})"), U("ad")},
};

const TReaderCase kTableCases[] = {
    {"RowsAndCells", Bytes(R"({\rtf1\trowd\cellx100\cellx200\intbl a\cell b\cell\row\trowd\intbl c\cell d\cell\row})"),
     U("a\tb\r\nc\td")},
    {"RowPropertiesAfterLastCell", Bytes(R"({\rtf1\intbl a\cell b\cell {\trowd\cellx1\row}x})"), U("a\tb\r\nx")},
    {"EmptyCells", Bytes(R"({\rtf1\intbl\cell\cell x\cell\row})"), U("\t\tx")},
    {"TextBetweenLastCellAndRowKept", Bytes(R"({\rtf1\intbl a\cell b\row})"), U("a\tb")},
    {"NestedCells", Bytes(R"({\rtf1\intbl a\nestcell b\nestcell{\*\nesttableprops\nestrow}c\cell\row})"), U("a\tb\tc")},
};

const TReaderCase kBinaryCases[] = {
    {"BinDataSkippedInsideDestination", Bytes(R"({\rtf1 a{\pict\bin4 }{\}x}b})"), U("ab")},
    {"BinDataSkippedInText", Bytes(R"({\rtf1 a\bin2 xyb})"), U("ab")},
    {"BinDataMayHoldAnyByte", RawBytes("{\\rtf1 a\\bin3 \0}\\b}"), U("ab")},
    {"BinHugeStopsAtEnd", Bytes(R"({\rtf1 a\bin99999999999 xyz})"), U("a")},
    {"BinNegativeSkipsNothing", Bytes(R"({\rtf1 a\bin-5 b})"), U("ab")},
    {"BinAsFallbackUnit", Bytes(R"({\rtf1\u228\bin2 xyb})"), U("äb")},
};

INSTANTIATE_TEST_SUITE_P(Paragraphs, RtfReaderTest, testing::ValuesIn(kParagraphCases),
                         [](const auto &info) { return std::string(info.param.Name); });
INSTANTIATE_TEST_SUITE_P(Characters, RtfReaderTest, testing::ValuesIn(kCharacterCases),
                         [](const auto &info) { return std::string(info.param.Name); });
INSTANTIATE_TEST_SUITE_P(CodePages, RtfReaderTest, testing::ValuesIn(kCodePageCases),
                         [](const auto &info) { return std::string(info.param.Name); });
INSTANTIATE_TEST_SUITE_P(Unicode, RtfReaderTest, testing::ValuesIn(kUnicodeCases),
                         [](const auto &info) { return std::string(info.param.Name); });
INSTANTIATE_TEST_SUITE_P(Destinations, RtfReaderTest, testing::ValuesIn(kDestinationCases),
                         [](const auto &info) { return std::string(info.param.Name); });
INSTANTIATE_TEST_SUITE_P(Tables, RtfReaderTest, testing::ValuesIn(kTableCases),
                         [](const auto &info) { return std::string(info.param.Name); });
INSTANTIATE_TEST_SUITE_P(Binary, RtfReaderTest, testing::ValuesIn(kBinaryCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// --- malformed input: keep what can be kept, never crash ---------------------

struct TMalformedCase {
    const char *Name;
    QByteArray Rtf;
};

void PrintTo(const TMalformedCase &c, std::ostream *os)
{
    *os << c.Name;
}

class RtfMalformedTest : public testing::TestWithParam<TMalformedCase> {};

TEST_P(RtfMalformedTest, KeepsTextBeforeTheDamage)
{
    const QString text = ReadRtf(GetParam().Rtf);
    EXPECT_TRUE(text.startsWith(QLatin1String("ab"))) << testing::PrintToString(text);
}

INSTANTIATE_TEST_SUITE_P(
    Input, RtfMalformedTest,
    testing::Values(TMalformedCase{"Unclosed", Bytes(R"({\rtf1 a{\b b)")},
                    TMalformedCase{"ExtraClosing", Bytes(R"({\rtf1 a{b}}}})")},
                    TMalformedCase{"TruncatedControlWord", Bytes(R"({\rtf1 ab\pa)")},
                    TMalformedCase{"TruncatedBackslash", Bytes("{\\rtf1 ab\\")},
                    TMalformedCase{"TruncatedHex", Bytes(R"({\rtf1 ab\')")},
                    TMalformedCase{"TruncatedHexOneDigit", Bytes(R"({\rtf1 ab\'e)")},
                    TMalformedCase{"HexNotHex", Bytes(R"({\rtf1 ab\'zz})")},
                    TMalformedCase{"TruncatedParameter", Bytes(R"({\rtf1 ab\fs-)")},
                    TMalformedCase{"TruncatedUnicode", Bytes(R"({\rtf1 ab\u-)")},
                    TMalformedCase{"TruncatedDoubleByte", Bytes(R"({\rtf1\ansicpg932 ab\'82)")},
                    TMalformedCase{"HugeNumbers",
                                   Bytes(R"({\rtf1 ab\fs999999999999999999999999\u-99999999999999? c})")},
                    TMalformedCase{"HugeUc", Bytes(R"({\rtf1 ab{\uc2147483647\u228 abc}})")},
                    TMalformedCase{"NegativeUc", Bytes(R"({\rtf1 ab\uc-5\u228 c})")},
                    TMalformedCase{"HugeCodePage", Bytes(R"({\rtf1\ansicpg2147483647 ab\'e4})")},
                    TMalformedCase{"NegativeCodePage", Bytes(R"({\rtf1\ansicpg-1 ab\'e4})")},
                    TMalformedCase{"UnknownCodePage", Bytes(R"({\rtf1\ansicpg4242 ab\'e4})")},
                    TMalformedCase{"NoHeader", Bytes("ab\\par c")},
                    TMalformedCase{"LongControlWord", "{\\rtf1 ab\\" + QByteArray(100000, 'x') + "1 c}"},
                    TMalformedCase{"NulBytes", RawBytes("{\\rtf1 a\0b\0}")}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(RtfReader, DeepNestingNeitherCrashesNorLosesOuterState)
{
    const int depth = 200000;
    QByteArray rtf = "{\\rtf1\\uc2 ab";
    rtf += QByteArray(depth, '{');
    rtf += "\\uc0\\*\\x deep";
    rtf += QByteArray(depth, '}');
    rtf += "\\u228??cd}";
    const QString text = ReadRtf(rtf);
    EXPECT_TRUE(text.startsWith(QLatin1String("ab")));
    EXPECT_TRUE(text.endsWith(U("äcd"))) << testing::PrintToString(text);
}

TEST(RtfReader, LargeDocumentReadsWhole)
{
    // About 4 MB: many paragraphs with formatting, escapes and a big picture.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\\uc1 ";
    const QByteArray paragraph =
        "\\pard\\plain\\f0\\fs24 {\\b Gr\\'fc\\'dfe} aus K\\u246\\'f6ln \\{1\\}\\tab x\\par\r\n";
    const int paragraphs = 40000;
    for (int i = 0; i < paragraphs; ++i)
        rtf += paragraph;
    rtf += "{\\pict\\pngblip " + QByteArray(2'000'000, 'a') + "}}";

    const QString text = ReadRtf(rtf);

    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), paragraphs);
    EXPECT_EQ(lines.first(), U("Grüße aus Köln {1}\tx"));
    EXPECT_EQ(lines.last(), lines.first());
}

// --- writer ------------------------------------------------------------------

struct TRoundTripCase {
    const char *Name;
    QStringList Lines;
};

void PrintTo(const TRoundTripCase &c, std::ostream *os)
{
    *os << c.Name;
}

class RtfRoundTripTest : public testing::TestWithParam<TRoundTripCase> {};

TEST_P(RtfRoundTripTest, LinesComeBackUnchanged)
{
    TDisplayFont western;
    western.Name = QStringLiteral("Courier New");
    western.Color = 0x00112233;
    western.Bold = western.Italic = western.Underline = western.StrikeOut = true;
    TDisplayFont cyrillic;
    cyrillic.Name = QStringLiteral("Arial Cyr");
    cyrillic.Charset = 204;
    TDisplayFont japanese;
    japanese.Name = QString::fromUtf8("ＭＳ ゴシック");
    japanese.Charset = 128;
    TDisplayFont symbol;
    symbol.Name = QStringLiteral("Symbol");
    symbol.Charset = 2;

    const QString expected = GetParam().Lines.join(QStringLiteral("\r\n"));
    const TDisplayFont *fonts[] = {nullptr, &western, &cyrillic, &japanese, &symbol};
    for (const TDisplayFont *font : fonts) {
        const QByteArray rtf = WriteRtf(GetParam().Lines, font);
        EXPECT_EQ(ReadRtf(rtf), expected) << (font ? font->Name.toStdString() : "no font") << "\n" << rtf.toStdString();
        for (const char byte : rtf)
            ASSERT_GE(static_cast<signed char>(byte), 0) << "RTF must be 7-bit: " << rtf.toStdString();
    }
}

QStringList L(std::initializer_list<const char *> lines)
{
    QStringList list;
    for (const char *line : lines)
        list << QString::fromUtf8(line);
    return list;
}

INSTANTIATE_TEST_SUITE_P(
    Writer, RtfRoundTripTest,
    testing::Values(
        TRoundTripCase{"Ascii", L({"Hallo Welt", "Zweite Zeile"})},
        TRoundTripCase{"Umlauts", L({"Grüße aus Köln", "ÄÖÜ äöü ß"})},
        TRoundTripCase{"Cp1252Specials", L({"€ ‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"})},
        TRoundTripCase{"OtherScripts", L({"Привет", "Ελλάδα", "źółw", "日本語", "שלום", "مرحبا"})},
        TRoundTripCase{"NonBmp", L({"😀 𝄞 𠀀", "a😀b"})},
        TRoundTripCase{"MarkupCharacters", L({"{\\rtf1 \\par}", "\\", "{", "}", "\\'e4", "\\u228?"})},
        TRoundTripCase{"Tabs", L({"a\tb", "\t", "\t\tc\t"})},
        TRoundTripCase{"LeadingAndTrailingSpaces", L({" a", "  b  ", " "})},
        TRoundTripCase{"DigitsAndHyphensAtLineStart", L({"123", "-5", "?x", ";"})},
        TRoundTripCase{"EmptyLinesInside", L({"a", "", "", "b"})}, TRoundTripCase{"EmptyLastLine", L({"a", ""})},
        TRoundTripCase{"OnlyEmptyLines", L({"", "", ""})}, TRoundTripCase{"SingleEmptyLine", L({""})},
        TRoundTripCase{"ControlCharacters", QStringList{QString(QChar(1)) + "x" + QChar(0x7F) + QChar(0x9D)}},
        TRoundTripCase{"LoneCarriageReturnInLine", QStringList{QStringLiteral("a\rb\nc")}},
        TRoundTripCase{"LoneSurrogates", QStringList{QString(QChar(0xD800)) + "x" + QChar(0xDC00)}},
        TRoundTripCase{"NonCharacters", QStringList{QString(QChar(0xFFFF)) + QChar(0xFFFE) + QChar(0xFEFF)}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(RtfWriter, HeaderCarriesFontSizeStyleAndColour)
{
    TDisplayFont font;
    font.Name = QStringLiteral("Courier New");
    font.Size = 14;
    font.Charset = 238;
    font.Color = 0x00336699; // red 0x99, green 0x66, blue 0x33
    font.Bold = true;
    font.Underline = true;
    const QByteArray rtf = WriteRtf({QStringLiteral("x")}, &font);

    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("{\\fonttbl{\\f0\\fnil\\fcharset238 Courier New;}}")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("{\\colortbl ;\\red153\\green102\\blue51;}")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\f0\\fs28\\cf1\\b\\ul ")) << rtf.toStdString();
    EXPECT_FALSE(rtf.contains("\\i")) << rtf.toStdString();
    EXPECT_FALSE(rtf.contains("\\strike")) << rtf.toStdString();
}

TEST(RtfWriter, SystemColourUsesAutomaticColour)
{
    TDisplayFont font;
    font.Color = clWindowText;
    const QByteArray rtf = WriteRtf({QStringLiteral("x")}, &font);
    EXPECT_FALSE(rtf.contains("\\cf")) << rtf.toStdString();
    EXPECT_FALSE(rtf.contains("\\red")) << rtf.toStdString();
}

TEST(RtfWriter, WithoutFontUsesArial)
{
    const QByteArray rtf = WriteRtf({QStringLiteral("x")});
    EXPECT_TRUE(rtf.contains("\\fcharset0 Arial;")) << rtf.toStdString();
    EXPECT_FALSE(rtf.contains("\\cf")) << rtf.toStdString();
}

TEST(RtfWriter, NonAsciiCarriesAFallbackForOlderReaders)
{
    const QByteArray rtf = WriteRtf({QString::fromUtf8("ä€日😀")});
    EXPECT_TRUE(rtf.contains("\\u228\\'e4\\u8364\\'80\\u26085?\\u-10179?\\u-8704?")) << rtf.toStdString();

    // A 1252 byte means something else in a Cyrillic font.
    TDisplayFont cyrillic;
    cyrillic.Charset = 204;
    EXPECT_TRUE(WriteRtf({QString::fromUtf8("ä")}, &cyrillic).contains("\\u228?"));
}

} // namespace
