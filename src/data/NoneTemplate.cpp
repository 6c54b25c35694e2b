#include "data/NoneTemplate.h"

#include <cstdint>

namespace {

constexpr int kValueCount = 3;
constexpr int kMaxDigits = 2; // of a width or a precision

enum class Length { None, Char, Short, Long };

struct Conversion {
    bool leftAlign = false;
    bool zeroPad = false;
    bool plusSign = false;
    bool blankSign = false;
    bool alternate = false;
    int width = 0;
    int precision = -1; // none given
    Length length = Length::None;
    char16_t kind = 0;
};

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Up to kMaxDigits decimal digits at pos; -1 when there are more.
int ReadNumber(const QString &text, qsizetype &pos)
{
    int value = 0;
    int digits = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        if (++digits > kMaxDigits)
            return -1;
        value = value * 10 + (text[pos++].unicode() - u'0');
    }
    return value;
}

// Parses what follows one "%" up to and including the conversion letter.
bool ParseConversion(const QString &text, qsizetype &pos, Conversion &c)
{
    static const QString flags = QStringLiteral("-0+ #");
    for (; pos < text.size() && flags.contains(text[pos]); ++pos) {
        switch (text[pos].unicode()) {
        case u'-':
            c.leftAlign = true;
            break;
        case u'0':
            c.zeroPad = true;
            break;
        case u'+':
            c.plusSign = true;
            break;
        case u' ':
            c.blankSign = true;
            break;
        default:
            c.alternate = true;
            break;
        }
    }
    c.width = ReadNumber(text, pos);
    if (c.width < 0)
        return false;
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        c.precision = ReadNumber(text, pos);
        if (c.precision < 0)
            return false;
    }
    if (pos < text.size() && text[pos] == u'h') {
        ++pos;
        c.length = Length::Short;
        if (pos < text.size() && text[pos] == u'h') {
            ++pos;
            c.length = Length::Char;
        }
    } else if (pos < text.size() && text[pos] == u'l') {
        ++pos;
        c.length = Length::Long;
        if (pos < text.size() && text[pos] == u'l')
            ++pos;
    } else if (pos < text.size() && (text[pos] == u'j' || text[pos] == u'z' || text[pos] == u't')) {
        ++pos;
        c.length = Length::Long;
    }
    if (pos >= text.size())
        return false;
    c.kind = text[pos++].unicode();
    return QStringView(u"diuoxX").contains(QChar(c.kind));
}

QString Digits(std::uint64_t magnitude, int base, bool upper)
{
    const char16_t *digitSet = upper ? u"0123456789ABCDEF" : u"0123456789abcdef";
    QString digits;
    do {
        digits.prepend(QChar(digitSet[magnitude % base]));
        magnitude /= base;
    } while (magnitude > 0);
    return digits;
}

QString Format(const Conversion &c, int value)
{
    const bool isSigned = c.kind == u'd' || c.kind == u'i';
    QString sign;
    QString prefix;
    std::uint64_t magnitude = 0;
    if (isSigned) {
        std::int64_t v = value;
        if (c.length == Length::Short)
            v = static_cast<std::int16_t>(value);
        else if (c.length == Length::Char)
            v = static_cast<std::int8_t>(value);
        magnitude = static_cast<std::uint64_t>(v < 0 ? -v : v);
        if (v < 0)
            sign = QStringLiteral("-");
        else if (c.plusSign)
            sign = QStringLiteral("+");
        else if (c.blankSign)
            sign = QStringLiteral(" ");
    } else {
        magnitude = static_cast<std::uint32_t>(value);
        if (c.length == Length::Short)
            magnitude = static_cast<std::uint16_t>(value);
        else if (c.length == Length::Char)
            magnitude = static_cast<std::uint8_t>(value);
    }

    const int base = c.kind == u'o' ? 8 : (c.kind == u'x' || c.kind == u'X') ? 16 : 10;
    // As printf: precision 0 prints no digit for the value 0.
    QString digits = (c.precision == 0 && magnitude == 0) ? QString() : Digits(magnitude, base, c.kind == u'X');
    if (c.precision > digits.size())
        digits = QString(c.precision - digits.size(), u'0') + digits;
    if (c.alternate && base == 8 && !digits.startsWith(u'0'))
        digits.prepend(u'0');
    if (c.alternate && base == 16 && magnitude != 0)
        prefix = c.kind == u'X' ? QStringLiteral("0X") : QStringLiteral("0x");

    const qsizetype length = sign.size() + prefix.size() + digits.size();
    const qsizetype padding = c.width > length ? c.width - length : 0;
    if (c.leftAlign)
        return sign + prefix + digits + QString(padding, u' ');
    if (c.zeroPad && c.precision < 0)
        return sign + prefix + QString(padding, u'0') + digits;
    return QString(padding, u' ') + sign + prefix + digits;
}

} // namespace

std::optional<QString> FillNoneTemplate(const QString &templ, int scanCode, int vkCode, int extended)
{
    const int values[kValueCount] = {scanCode, vkCode, extended};
    int next = 0;
    QString result;
    for (qsizetype i = 0; i < templ.size(); ++i) {
        if (templ[i] != u'%') {
            result += templ[i];
            continue;
        }
        qsizetype pos = i + 1;
        if (pos < templ.size() && templ[pos] == u'%') {
            result += u'%';
            i = pos;
            continue;
        }
        // Digits followed by ":" are an argument index; otherwise they are
        // flags and width, read again below.
        qsizetype afterIndex = pos;
        while (afterIndex < templ.size() && IsDigit(templ[afterIndex]))
            ++afterIndex;
        if (afterIndex > pos && afterIndex < templ.size() && templ[afterIndex] == u':') {
            bool ok = false;
            const int index = QStringView(templ).mid(pos, afterIndex - pos).toInt(&ok);
            if (!ok || index >= kValueCount)
                return std::nullopt;
            next = index;
            pos = afterIndex + 1;
        }
        Conversion c;
        if (!ParseConversion(templ, pos, c) || next >= kValueCount)
            return std::nullopt;
        result += Format(c, values[next++]);
        i = pos - 1;
    }
    return result;
}
