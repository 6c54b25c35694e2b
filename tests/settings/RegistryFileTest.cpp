/*
 * Checks the text format of a registry file: FormatRegistryFile turns a list of named, typed
 * values into one "name=prefix:value" line each, and ParseRegistryFile reads such bytes back into
 * the list. The tests pin down round trips for texts with awkward characters and for numbers with
 * their type and integer style, how hand-written lines are read, which lines are skipped, how
 * duplicate names merge, and that whatever was parsed formats and parses again to the same list.
 * FindRegistryValue is checked for case-blind lookup returning an index or -1.
 */
#include "platform/registry/RegistryFile.h"

#include "QtPrinters.h"

#include <climits>
#include <gtest/gtest.h>
#include <random>

namespace {

// Builds a String value; Number is left at its default, so equality checks compare only what the
// format carries.
RegistryValue Text(const QString &name, const QString &text)
{
    RegistryValue v;
    v.Name = name;
    v.Type = RegistryValueType::String;
    v.Text = text;
    return v;
}

// Builds a numeric value; the type also allows Boolean, and the style decides whether Format
// writes decimal or hex.
RegistryValue Number(const QString &name, std::int32_t number, RegistryValueType type = RegistryValueType::Integer,
                     RegistryIntegerStyle style = RegistryIntegerStyle::Decimal)
{
    RegistryValue v;
    v.Name = name;
    v.Type = type;
    v.Number = number;
    v.Style = style;
    return v;
}

QString U(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// Percent-encodes bytes for failure messages but leaves space and the format's own separators
// readable, so a broken line still shows its structure.
std::string Show(const QByteArray &bytes)
{
    return bytes.toPercentEncoding(" =:;#[]").toStdString();
}

// Characters that could break a line, a name, the split at "=", the type
// prefix, UTF-8 or an editor's handling of the file.
const QString kAwkward[] = {
    QStringLiteral("plain"),
    QStringLiteral("a/b"),
    QStringLiteral("C:\\Daten\\KeyText.txt"),
    QStringLiteral("x=y=z"),
    QStringLiteral("zwei\nZeilen"),
    QStringLiteral("cr\rlf\r\n"),
    QStringLiteral("tab\there"),
    QStringLiteral("  leading and trailing  "),
    QStringLiteral(" "),
    QStringLiteral("\\"),
    QStringLiteral("\\n is not a line feed"),
    QStringLiteral("\\u0041 is not an A"),
    QStringLiteral("\\="),
    QStringLiteral("; not a comment"),
    QStringLiteral("# not a comment"),
    QStringLiteral("[not a section]"),
    QStringLiteral("s:nested prefix"),
    QStringLiteral("i:42"),
    U(u"Größe Ä ß €"),
    U(u"emoji \U0001F600 pair"),
    QString(QChar(0xD800)) + QStringLiteral(" lone high"),
    QStringLiteral("lone low ") + QChar(0xDC00),
    QString(QChar(0xDC00)) + QChar(0xD800),
    QString(QChar(0)) + QStringLiteral("nul and \x01\x1f\x7f"),
    QString(QChar(0xFEFF)) + QStringLiteral("mark"),
    U(u"\u00A0nbsp edges\u00A0"),
    QStringLiteral("trailing backslash\\"),
};

// Each awkward string is used once as a name and once as a text, so both sides of "=" are tested
// for escaping.
TEST(RegistryFile, TextsRoundTripUnderAwkwardNames)
{
    for (const QString &name : kAwkward) {
        RegistryValues values{Text(name, QStringLiteral("v")), Text(QStringLiteral("after"), name)};
        const QByteArray bytes = FormatRegistryFile(values);
        EXPECT_EQ(ParseRegistryFile(bytes), values) << Show(bytes);
        // Two values must give exactly two line feeds, so any line break inside a name or text has
        // to be escaped rather than written raw.
        EXPECT_EQ(bytes.count('\n'), 2) << "one line per value: " << Show(bytes);
    }
}

TEST(RegistryFile, EmptyTextStaysAText)
{
    const RegistryValues values{Text(QStringLiteral("Stimme"), QString())};
    const QByteArray bytes = FormatRegistryFile(values);
    // An empty text still writes its "s:" prefix; without it the line would read back as Unknown,
    // as "a=" does in the hand-written cases.
    EXPECT_EQ(bytes, QByteArray("Stimme=s:\n"));
    EXPECT_EQ(ParseRegistryFile(bytes), values);
}

// INT_MIN and INT_MAX check the ends of the 32-bit range; Boolean values carry their number just
// as integers do.
TEST(RegistryFile, NumbersRoundTripWithTheirTypeAndStyle)
{
    const RegistryValues values{
        Number(QStringLiteral("min"), INT_MIN),
        Number(QStringLiteral("max"), INT_MAX),
        Number(QStringLiteral("minus"), -1),
        Number(QStringLiteral("zero"), 0),
        Number(QStringLiteral("colour"), static_cast<std::int32_t>(0xFF000008), RegistryValueType::Integer,
               RegistryIntegerStyle::Hex),
        Number(QStringLiteral("black"), 0, RegistryValueType::Integer, RegistryIntegerStyle::Hex),
        Number(QStringLiteral("on"), 1, RegistryValueType::Boolean),
        Number(QStringLiteral("off"), 0, RegistryValueType::Boolean),
    };
    const QByteArray bytes = FormatRegistryFile(values);
    EXPECT_EQ(ParseRegistryFile(bytes), values) << Show(bytes);
    // Hex style writes "0x", upper-case digits and at least six of them: 0 becomes 0x000000, while
    // 0xFF000008 keeps all eight.
    EXPECT_TRUE(bytes.contains("colour=i:0xFF000008\n")) << Show(bytes);
    EXPECT_TRUE(bytes.contains("black=i:0x000000\n")) << Show(bytes);
}

// Spaces around the name and number are trimmed but text after "s:" keeps them; prefixes ignore
// case; 4294967295 and 0XFFFFFFFF wrap to -1 as unsigned 32-bit values, while 4294967296 and
// -2147483649 fit neither range and become Unknown; booleans keep any number, such as 7.
TEST(RegistryFile, HandWrittenLines)
{
    const std::optional<std::int32_t> none;
    const struct {
        const char *line;
        RegistryValueType type;
        std::optional<std::int32_t> number;
        const char *text; // String and Unknown
    } cases[] = {
        {"a=i:42", RegistryValueType::Integer, 42, ""},
        {"  a  =  i:  42  ", RegistryValueType::Integer, 42, ""},
        {"a=I:+7", RegistryValueType::Integer, 7, ""},
        {"a=i:-2147483648", RegistryValueType::Integer, INT_MIN, ""},
        {"a=i:4294967295", RegistryValueType::Integer, -1, ""},
        {"a=i:0xff000008", RegistryValueType::Integer, static_cast<std::int32_t>(0xFF000008), ""},
        {"a=i:0XFFFFFFFF", RegistryValueType::Integer, -1, ""},
        {"a=b:1", RegistryValueType::Boolean, 1, ""},
        {"a=b:7", RegistryValueType::Boolean, 7, ""},
        {"a=b:0x1", RegistryValueType::Boolean, 1, ""},
        {"a=s:text", RegistryValueType::String, none, "text"},
        {"a=S: leading kept", RegistryValueType::String, none, " leading kept"},
        {"a=s:C:\\Daten\\x", RegistryValueType::String, none, "C:\\Daten\\x"},
        {"a=s:\\u00e4\\u00DF", RegistryValueType::String, none, "\xC3\xA4\xC3\x9F"},
        {"a=s:\\u00g0", RegistryValueType::String, none, "\\u00g0"},
        {"a=s:x\r", RegistryValueType::String, none, "x"},
        {"a=s:x\r\r", RegistryValueType::String, none, "x"},
        {"a=s:=still text", RegistryValueType::String, none, "=still text"},
        // Not understood: kept as written, read as missing.
        {"a=42", RegistryValueType::Unknown, none, "42"},
        {"a=i:4294967296", RegistryValueType::Unknown, none, "i:4294967296"},
        {"a=i:-2147483649", RegistryValueType::Unknown, none, "i:-2147483649"},
        {"a=i:99999999999999999999999", RegistryValueType::Unknown, none, "i:99999999999999999999999"},
        {"a=i:12abc", RegistryValueType::Unknown, none, "i:12abc"},
        {"a=i:0x", RegistryValueType::Unknown, none, "i:0x"},
        {"a=i:-", RegistryValueType::Unknown, none, "i:-"},
        {"a=i:", RegistryValueType::Unknown, none, "i:"},
        {"a=i:1 2", RegistryValueType::Unknown, none, "i:1 2"},
        {"a=b:yes", RegistryValueType::Unknown, none, "b:yes"},
        {"a=x:1", RegistryValueType::Unknown, none, "x:1"},
        {"a=", RegistryValueType::Unknown, none, ""},
    };
    // Every row must give exactly one value named "a", whether it was understood or not.
    for (const auto &c : cases) {
        const RegistryValues values = ParseRegistryFile(QByteArray(c.line));
        ASSERT_EQ(values.size(), 1) << c.line;
        const RegistryValue &v = values.first();
        EXPECT_EQ(v.Name, QStringLiteral("a")) << c.line;
        EXPECT_EQ(v.Type, c.type) << c.line;
        // Numeric rows compare Number; String and Unknown rows compare Text, where Unknown keeps
        // the whole raw value including any prefix.
        if (c.number) {
            EXPECT_EQ(v.Number, *c.number) << c.line;
        } else {
            EXPECT_EQ(v.Text, QString::fromUtf8(c.text)) << c.line;
        }
        // What was read is written so that it reads the same again.
        EXPECT_EQ(ParseRegistryFile(FormatRegistryFile(values)), values) << c.line;
    }
}

// Comment lines starting with ";" or "#", section headers, blank or whitespace-only lines, lines
// without "=" and names that are empty after trimming are all dropped; CRLF endings are accepted,
// leaving only First.
TEST(RegistryFile, SkipsWhatIsNoValue)
{
    const QByteArray file = "\xEF\xBB\xBF; comment\r\n"
                            "# comment=i:1\n"
                            "[General]\n"
                            "\n"
                            "   \t\n"
                            "no separator\n"
                            "=i:5\n"
                            "  =s:empty name\n"
                            "First=i:1\r\n";
    const RegistryValues values = ParseRegistryFile(file);
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values.first(), Number(QStringLiteral("First"), 1));
}

// Names match regardless of case: the later "fontsize" replaces both value and type, yet the entry
// keeps the first spelling and stays ahead of Other.
TEST(RegistryFile, LaterDuplicateWinsAtThePlaceAndSpellingOfTheFirst)
{
    const RegistryValues values = ParseRegistryFile("FontSize=i:10\nOther=s:x\nfontsize=s:zwölf\n");
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values.at(0), Text(QStringLiteral("FontSize"), U(u"zwölf")));
    EXPECT_EQ(FindRegistryValue(values, QStringLiteral("FONTSIZE")), 0);
    EXPECT_EQ(FindRegistryValue(values, QStringLiteral("other")), 1);
    EXPECT_EQ(FindRegistryValue(values, QStringLiteral("missing")), -1);
}

// Whatever a file holds, what is written from it reads back the same.
TEST(RegistryFile, AnyBytesParseAndWriteBackStably)
{
    // The alphabet favours the format's separators, prefixes, digits and signs so that random
    // lines often look nearly valid; a NUL and some high bytes are added.
    const QByteArray alphabet =
        QByteArray("=\\:;#[ \t\r\nsibSIBux0123456789-+aF") + QByteArray("\x00\xC3\xA4\xFF\xED\xA0\x80", 7);
    // A fixed seed makes any failing input reproducible from run to run.
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes;
        const int length = static_cast<int>(random() % 120);
        for (int i = 0; i < length; ++i)
            bytes.append(random() % 4 == 0 ? static_cast<char>(random() % 256)
                                           : alphabet.at(static_cast<int>(random() % alphabet.size())));
        const RegistryValues once = ParseRegistryFile(bytes);
        const RegistryValues twice = ParseRegistryFile(FormatRegistryFile(once));
        // The check is stability after one format pass, not equality with the raw input, because
        // comments, blank lines and duplicates are dropped by the first parse.
        ASSERT_EQ(twice, once) << Show(bytes);
    }
}

// Comparing each new name with every earlier one would take about 50000 × 50000 / 2 = 1.25 billion
// comparisons here, so quadratic duplicate handling shows up as a slow test.
TEST(RegistryFile, ManyNamesParseInLinearTime)
{
    QByteArray file;
    for (int i = 0; i < 50000; ++i)
        file += "Name" + QByteArray::number(i) + "=i:" + QByteArray::number(i) + "\n";
    const RegistryValues values = ParseRegistryFile(file);
    ASSERT_EQ(values.size(), 50000);
    // The last value still holding 49999 shows that order and numbers survive at this size.
    EXPECT_EQ(values.last().Number, 49999);
}

} // namespace
