#include "data/CatalogueCheck.h"

#include "data/KeyStruct.h"
#include "data/VirtualKeys.h"

#include <QSet>

namespace {

struct StopKey {
    const char *name; // German, as list authors know the key
    std::uint32_t scanCode;
    std::uint32_t vkCode;
    bool extended;
    const char *role; // completes "keine Taste mit den Codes von ..."
};

const QString kEscape = QStringLiteral("_ESC_");

// The shortcut modes stop on Escape and the key modes on Ctrl+Space, and Alt+F4
// ends the program, all by their codes; a catalogue without them still lets
// the user out, but names these keys "Unbekannte Taste" or by another name.
constexpr StopKey kStopKeys[] = {
    {"Escape", 0x01, 0x1B, false, ", die lange gehalten die Shortcut-Modi beendet."},
    {"Leertaste", 0x39, VirtualKey::Space, false, ", die mit Strg die Tasten-Modi beendet."},
    {"Strg links", 0x1D, VirtualKey::LControl, false, ", die mit der Leertaste die Tasten-Modi beendet."},
    {"Strg rechts", 0x1D, VirtualKey::RControl, true, ", die mit der Leertaste die Tasten-Modi beendet."},
    {"Alt", 0x38, VirtualKey::LMenu, false, ", die mit F4 das Programm beendet."},
    {"F4", 0x3E, VirtualKey::F4, false, ", die mit Alt das Programm beendet."},
};

struct NumberedRec {
    TKeyNameRec rec;
    int line;
};

QString Codes(const StopKey &key)
{
    return QStringLiteral("%1 (Scancode %2, Tastencode %3%4)")
        .arg(QLatin1String(key.name))
        .arg(key.scanCode)
        .arg(key.vkCode)
        .arg(key.extended ? QStringLiteral(", erweitert") : QString());
}

QString Claim(const NumberedRec &claim)
{
    return claim.rec.KeyName + QStringLiteral(" in Zeile %1").arg(claim.line);
}

} // namespace

QStringList KeysWithoutDescription(const TKeyNamesListe &keys, const TKeyTextListe &descriptions)
{
    QSet<QString> described;
    for (const TKeyTextRec &rec : descriptions)
        described.insert(rec.KeyName);
    QStringList missing;
    QSet<QString> reported;
    for (const TKeyNameRec &key : keys) {
        if (described.contains(key.KeyName) || reported.contains(key.KeyName))
            continue;
        reported.insert(key.KeyName);
        missing.append(key.KeyName);
    }
    return missing;
}

QStringList StopKeyWarnings(const QStringList &catalogueLines)
{
    QList<NumberedRec> recs;
    for (qsizetype i = 0; i < catalogueLines.size(); ++i)
        for (const TKeyNameRec &rec : KeyNameRecsOfLine(catalogueLines[i]))
            recs.append({rec, static_cast<int>(i + 1)});

    QStringList warnings;
    for (const StopKey &key : kStopKeys) {
        const TKeyStruct event{key.vkCode, key.scanCode, key.extended ? LLKHF_EXTENDED : 0u};
        const bool isEscape = key.vkCode == 0x1B;
        // Every entry the event matches; the first one names it, as in FindKey.
        QList<NumberedRec> claims;
        for (const NumberedRec &numbered : recs)
            if (KeyNameRecMatches(numbered.rec, event))
                claims.append(numbered);

        const QString warning = QStringLiteral("Warnung: ");
        if (claims.isEmpty()) {
            warnings.append(warning + QStringLiteral("keine Taste mit den Codes von ") + Codes(key) +
                            QString::fromUtf8(key.role));
            continue;
        }
        const NumberedRec &first = claims.first();
        // The entry the author meant: for Escape the one named "_ESC_", for
        // the others the first later one under a name of its own.
        const NumberedRec *meant = nullptr;
        for (const NumberedRec &claim : claims) {
            if (isEscape ? claim.rec.KeyName == kEscape : claim.rec.KeyName != first.rec.KeyName) {
                meant = &claim;
                break;
            }
        }
        const QString consequence =
            isEscape ? QStringLiteral(": Escape wird unter diesem Namen angesagt.") : QStringLiteral(".");
        if (isEscape && first.rec.KeyName != kEscape && !meant) {
            warnings.append(warning + QStringLiteral("die Codes von ") + Codes(key) + QStringLiteral(" gehören zu ") +
                            Claim(first) + QStringLiteral(", nicht zu ") + kEscape + consequence);
        } else if (meant && meant->rec.KeyName != first.rec.KeyName) {
            warnings.append(warning + QStringLiteral("die Codes von ") + Codes(key) +
                            QStringLiteral(" gehören schon zu ") + Claim(first) + QStringLiteral(", nicht zu ") +
                            Claim(*meant) + consequence);
        }
    }
    return warnings;
}
