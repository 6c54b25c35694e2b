/*
 * Splits text into lines, trims it, picks out words, upper-cases identifiers and parses integers.
 * SplitLineViews returns views into the caller's text, so the text must outlive them; SplitLines
 * copies each view into its own string. WordCount, ExtractWord and Words share the ForEachWord
 * scanner, so they agree on what counts as a word.
 */
#include "data/TextUtils.h"

#include <limits>

QList<QStringView> SplitLineViews(QStringView text)
{
    QList<QStringView> lines;
    // Text from the first NUL on is ignored, so "a\0b" yields only "a".
    const qsizetype end = [&] {
        const qsizetype nul = text.indexOf(QChar(0));
        return nul < 0 ? text.size() : nul;
    }();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < end) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.sliced(start, i - start));
            // CR LF counts as one break, so "a\r\n\r\nb" gives "a", "", "b"; a break at the very
            // end adds no empty line, because start then equals end.
            if (c == u'\r' && i + 1 < end && text[i + 1] == u'\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < end)
        lines.append(text.sliced(start, end - start));
    return lines;
}

QStringList SplitLines(const QString &text)
{
    const QList<QStringView> views = SplitLineViews(text);
    QStringList lines;
    lines.reserve(views.size());
    for (const QStringView line : views)
        lines.append(line.toString());
    return lines;
}

QString Trim(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Every code unit up to 32 is stripped, control characters as well as spaces.
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

namespace {

// Calls visit(start, length) for each word until it returns false.
template <typename Visit> void ForEachWord(const QString &text, const QString &delimiters, Visit visit)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Runs of delimiters are skipped together, so no empty word is ever visited: "a,,b" with
        // "," gives two words.
        while (i < n && delimiters.contains(text[i]))
            ++i;
        if (i >= n)
            return;
        const qsizetype start = i;
        while (i < n && !delimiters.contains(text[i]))
            ++i;
        if (!visit(start, i - start))
            return;
    }
}

} // namespace

int WordCount(const QString &text, const QString &delimiters)
{
    int count = 0;
    ForEachWord(text, delimiters, [&](qsizetype, qsizetype) {
        ++count;
        return true;
    });
    return count;
}

QString ExtractWord(int n, const QString &text, const QString &delimiters)
{
    QString word;
    int index = 0;
    ForEachWord(text, delimiters, [&](qsizetype start, qsizetype length) {
        // n counts from 1; when n is 0, negative or past the last word, word stays empty.
        if (++index == n) {
            word = text.mid(start, length);
            return false;
        }
        return true;
    });
    return word;
}

QStringList Words(const QString &text, const QString &delimiters)
{
    QStringList words;
    ForEachWord(text, delimiters, [&](qsizetype start, qsizetype length) {
        words.append(text.mid(start, length));
        return true;
    });
    return words;
}

QString UpperCaseId(const QString &text)
{
    QString upper(text);
    for (QChar &c : upper) {
        // A surrogate half stays as it is; every other unit maps to one unit,
        // so identifiers never change length (ß stays ß).
        if (!c.isSurrogate())
            c = c.toUpper();
    }
    return upper;
}

std::int32_t StrToIntDef(const QString &text, std::int32_t defaultValue)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Only spaces are skipped, not tabs, and trailing spaces make the text invalid.
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    // The prefix comes after the sign, so "-$10" gives -16.
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    }
    // A sign or prefix with no digits after it, like an empty text, returns the default.
    if (i >= n)
        return defaultValue;

    // Hexadecimal may fill all 32 bits ("$FFFFFFFF" is -1); decimal must fit
    // the signed range.
    const std::uint64_t limit =
        base == 16 ? 0xFFFFFFFFull
                   : static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + (negative ? 1 : 0);
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return defaultValue;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so the value never exceeds limit times 16 plus 15 and cannot
        // overflow 64 bits: "-2147483648" reaches exactly 2147483648 and passes, while
        // "2147483648" returns the default.
        if (value > limit)
            return defaultValue;
    }
    const auto bits = static_cast<std::uint32_t>(value);
    // Negation is done on unsigned bits: "-$1" becomes 0xFFFFFFFF, which is -1, and "-2147483648"
    // gives 0x80000000, the int32 minimum.
    const std::uint32_t result = negative ? (0u - bits) : bits;
    return static_cast<std::int32_t>(result);
}
