#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <iosfwd>
#include <optional>

// The text form of one registry key, meant to be read and edited by people:
//
//   Name=s:text        string
//   Name=i:42          32-bit integer (also -5, 4294967295, 0xFF000008)
//   Name=b:1           Boolean, 0 or 1 (any other number reads as true)
//
// UTF-8, one value per line. Blank lines and lines starting with ";" or "#"
// and "[section]" lines are skipped (and not kept on the next write). Names
// and texts escape backslash as \\, line feed \n, carriage return \r, tab \t,
// any other control character or lone UTF-16 surrogate as \uXXXX; a name also
// escapes "=" as \= and whitespace or a comment mark at its edges. Names are
// matched without regard to case, as the registry does.

enum class RegistryValueType {
    String,
    Integer,
    Boolean,
    // A line whose value part this format does not understand. It is kept as
    // written, exists, and reads as missing with every type.
    Unknown,
};

enum class RegistryIntegerStyle { Decimal, Hex };

struct RegistryValue {
    QString Name;
    RegistryValueType Type = RegistryValueType::Unknown;
    QString Text;            // String: the text; Unknown: the value part as written
    std::int32_t Number = 0; // Integer and Boolean
    RegistryIntegerStyle Style = RegistryIntegerStyle::Decimal;

    bool operator==(const RegistryValue &) const = default;
};

// For test failure messages.
void PrintTo(const RegistryValue &value, std::ostream *out);

using RegistryValues = QList<RegistryValue>;

// Never fails: what cannot be understood is skipped or kept as Unknown. When
// a name appears twice the later value wins, at the place of the first.
RegistryValues ParseRegistryFile(const QByteArray &bytes);
QByteArray FormatRegistryFile(const RegistryValues &values);

// Position of name in values, ignoring case; -1 when absent.
qsizetype FindRegistryValue(const RegistryValues &values, const QString &name);

// The number in the text form of an integer ("42", "-5", "0xFF"); nothing
// when it is not one or does not fit into 32 bits.
std::optional<std::int32_t> ParseRegistryInteger(QStringView text);
