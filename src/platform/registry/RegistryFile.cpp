#include "platform/registry/RegistryFile.h"

#include <QHash>
#include <QStringView>
#include <ostream>

namespace {

bool IsLoneSurrogate(QStringView text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate())
        return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return false;
}

void AppendCodeEscape(QString &out, QChar c)
{
    out += QStringLiteral("\\u") + QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
}

bool NeedsCodeEscape(QStringView text, qsizetype i, bool isName)
{
    const QChar c = text.at(i);
    // Control characters and lone surrogates do not survive editors or UTF-8;
    // U+FEFF is invisible, and at the start of a file it is taken for a byte
    // order mark.
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() == 0xFEFF || IsLoneSurrogate(text, i))
        return true;
    // Editors strip trailing blanks; the parser trims around a name and takes
    // a line that starts with a comment mark for a comment.
    if (c.isSpace() && (i == text.size() - 1 || (isName && i == 0)))
        return true;
    return isName && i == 0 && (c == u';' || c == u'#' || c == u'[');
}

// A name also escapes "=", where the parser splits the line.
QString Escape(QStringView text, bool isName)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (isName && c == u'=')
            out += QStringLiteral("\\=");
        else if (NeedsCodeEscape(text, i, isName))
            AppendCodeEscape(out, c);
        else
            out += c;
    }
    return out;
}

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Unknown escapes stay as written, so a hand-edited path like C:\Daten
// survives.
QString Unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar n = text.at(i + 1);
        if (n == u'\\' || n == u'=') {
            out += n;
            ++i;
        } else if (n == u'n') {
            out += u'\n';
            ++i;
        } else if (n == u'r') {
            out += u'\r';
            ++i;
        } else if (n == u't') {
            out += u'\t';
            ++i;
        } else if (n == u'u' && i + 5 < text.size()) {
            int code = 0;
            bool ok = true;
            for (qsizetype k = i + 2; k < i + 6 && ok; ++k) {
                const int d = HexDigit(text.at(k));
                ok = d >= 0;
                code = code * 16 + d;
            }
            if (ok) {
                out += QChar(static_cast<char16_t>(code));
                i += 5;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// Position of the first "=" that is not escaped; -1 when there is none.
qsizetype FindSeparator(QStringView line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == u'\\')
            ++i;
        else if (line.at(i) == u'=')
            return i;
    }
    return -1;
}

RegistryValue ParseValuePart(const QString &name, QStringView part)
{
    RegistryValue value;
    value.Name = name;
    value.Text = part.toString();
    const QStringView trimmed = part.trimmed();
    if (trimmed.size() < 2 || trimmed.at(1) != u':')
        return value;
    const QChar kind = trimmed.at(0).toLower();
    // The text of a string starts right after the colon: leading blanks are
    // part of it.
    const QStringView rest = part.mid(part.indexOf(u':') + 1);
    if (kind == u's') {
        value.Type = RegistryValueType::String;
        value.Text = Unescape(rest);
    } else if (kind == u'i' || kind == u'b') {
        const std::optional<std::int32_t> number = ParseRegistryInteger(rest.trimmed());
        if (!number)
            return value;
        value.Type = kind == u'i' ? RegistryValueType::Integer : RegistryValueType::Boolean;
        value.Number = *number;
        // Booleans are written in decimal, whatever style they came in.
        value.Style = kind == u'i' && rest.trimmed().startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                          ? RegistryIntegerStyle::Hex
                          : RegistryIntegerStyle::Decimal;
        value.Text.clear();
    }
    return value;
}

} // namespace

void PrintTo(const RegistryValue &value, std::ostream *out)
{
    static const char *const types[] = {"String", "Integer", "Boolean", "Unknown"};
    *out << '{' << value.Name.toUtf8().toPercentEncoding(" ").constData() << ' ' << types[static_cast<int>(value.Type)]
         << " \"" << value.Text.toUtf8().toPercentEncoding(" ").constData() << "\" " << value.Number
         << (value.Style == RegistryIntegerStyle::Hex ? " hex}" : "}");
}

std::optional<std::int32_t> ParseRegistryInteger(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    int base = 10;
    std::uint64_t limit = 0xFFFFFFFFull; // registry numbers are unsigned 32-bit words
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        i = 2;
    } else if (text.at(0) == u'-' || text.at(0) == u'+') {
        negative = text.at(0) == u'-';
        limit = negative ? 0x80000000ull : limit;
        i = 1;
    }
    if (i >= text.size())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int d = HexDigit(text.at(i));
        if (d < 0 || d >= base)
            return std::nullopt;
        magnitude = magnitude * base + d;
        if (magnitude > limit)
            return std::nullopt;
    }
    const std::uint32_t word = negative ? static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(magnitude))
                                        : static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(word);
}

qsizetype FindRegistryValue(const RegistryValues &values, const QString &name)
{
    const QString folded = name.toCaseFolded();
    for (qsizetype i = 0; i < values.size(); ++i)
        if (values.at(i).Name.toCaseFolded() == folded)
            return i;
    return -1;
}

RegistryValues ParseRegistryFile(const QByteArray &bytes)
{
    RegistryValues values;
    // Folded name -> position; a long hand-made file must not cost n².
    QHash<QString, qsizetype> positions;
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    for (QStringView line : QStringView(text).split(u'\n')) {
        while (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView head = line.trimmed();
        if (head.isEmpty() || head.startsWith(u';') || head.startsWith(u'#') || head.startsWith(u'['))
            continue;
        const qsizetype sep = FindSeparator(line);
        if (sep < 0)
            continue;
        const QString name = Unescape(line.left(sep).trimmed());
        if (name.isEmpty())
            continue;
        RegistryValue value = ParseValuePart(name, line.mid(sep + 1));
        const QString folded = name.toCaseFolded();
        const qsizetype at = positions.value(folded, -1);
        if (at < 0) {
            positions.insert(folded, values.size());
            values.append(std::move(value));
        } else {
            value.Name = values.at(at).Name;
            values[at] = std::move(value);
        }
    }
    return values;
}

QByteArray FormatRegistryFile(const RegistryValues &values)
{
    QString text;
    for (const RegistryValue &value : values) {
        if (value.Name.isEmpty())
            continue;
        text += Escape(value.Name, true);
        text += u'=';
        switch (value.Type) {
        case RegistryValueType::String:
            text += QStringLiteral("s:") + Escape(value.Text, false);
            break;
        case RegistryValueType::Integer:
            text += QStringLiteral("i:");
            if (value.Style == RegistryIntegerStyle::Hex)
                text +=
                    QStringLiteral("0x") + QStringLiteral("%1")
                                               .arg(static_cast<std::uint32_t>(value.Number), 6, 16, QLatin1Char('0'))
                                               .toUpper();
            else
                text += QString::number(value.Number);
            break;
        case RegistryValueType::Boolean:
            text += QStringLiteral("b:") + QString::number(value.Number);
            break;
        case RegistryValueType::Unknown:
            // Written back as it was read; it came from one line, so it
            // holds no line feed and does not end in a carriage return.
            text += value.Text;
            break;
        }
        text += u'\n';
    }
    return text.toUtf8();
}
