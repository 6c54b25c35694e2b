#include "data/Shortcuts.h"

#include "data/DataFileLines.h"
#include "data/DataFolder.h"
#include "data/KeyNames.h"
#include "data/RandomSource.h"
#include "data/TextUtils.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

const QString kPattern = QStringLiteral("Shortcuts%s.txt");

struct ModifierFamily {
    const char16_t *generic;
    const char16_t *left;
    const char16_t *right;
    int rank;
};

constexpr ModifierFamily kFamilies[] = {
    {u"_STRG_", u"_STRGL_", u"_STRGR_", 10},
    {u"_ALT_", u"_ALTL_", u"_ALTR_", 20},
    {u"_UMSCH_", u"_UMSCHL_", u"_UMSCHR_", 30},
    {u"_WIN_", u"_WINL_", u"_WINR_", 40},
};
constexpr int kOtherRank = 100;

} // namespace

int KeyIdRank(const QString &keyId)
{
    for (const ModifierFamily &f : kFamilies)
        if (keyId == QStringView(f.generic) || keyId == QStringView(f.left) || keyId == QStringView(f.right))
            return f.rank;
    return kOtherRank;
}

bool IsGenericModifier(const QString &keyId)
{
    for (const ModifierFamily &f : kFamilies)
        if (keyId == QStringView(f.generic))
            return true;
    return false;
}

TShortcutStringArray SplitKeyCombo(const QString &text)
{
    TShortcutStringArray parts;
    // A set beside the list keeps a line of many parts linear.
    QSet<QString> seen;
    for (const QString &raw : text.split(u'+')) {
        const QString part = UpperCaseId(Trim(raw));
        if (part.isEmpty() || seen.contains(part))
            continue;
        seen.insert(part);
        parts.append(part);
    }
    std::stable_sort(parts.begin(), parts.end(), [](const QString &a, const QString &b) {
        const int ra = KeyIdRank(a), rb = KeyIdRank(b);
        if (ra != rb)
            return ra < rb;
        return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
    });
    return parts;
}

QString NormalizeKeyCombo(const QString &text)
{
    return SplitKeyCombo(text).join(u'+');
}

bool KeyIdMatches(const QString &expected, const QString &pressed)
{
    if (expected == pressed)
        return true;
    for (const ModifierFamily &f : kFamilies)
        if (expected == QStringView(f.generic))
            return pressed == QStringView(f.left) || pressed == QStringView(f.right);
    return false;
}

bool KeyCombosMatch(const QString &expected, const QString &pressed)
{
    const TShortcutStringArray expectedParts = SplitKeyCombo(expected);
    const TShortcutStringArray pressedParts = SplitKeyCombo(pressed);
    if (expectedParts.size() != pressedParts.size())
        return false;
    QList<bool> used(pressedParts.size(), false);
    for (const QString &e : expectedParts) {
        bool found = false;
        for (qsizetype i = 0; i < pressedParts.size(); ++i) {
            if (!used[i] && KeyIdMatches(e, pressedParts[i])) {
                used[i] = true;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

TShortcuts::TShortcuts(const TKeyNames *AKeyNames)
    : Filename(StandardDataPath(QStringLiteral("Shortcuts.txt"))), FKeyNames(AKeyNames)
{
    LoadListe(0);
}

bool TShortcuts::ValidateCombo(const QString &combo, const QSet<QString> &keyNames, QString &normal,
                               QString &message) const
{
    const TShortcutStringArray parts = SplitKeyCombo(combo);
    normal = parts.join(u'+');
    if (parts.size() < 2) {
        message = QStringLiteral("Ein Shortcut muss aus mindestens zwei Tasten bestehen.");
        return false;
    }
    for (const QString &part : parts) {
        if (part.size() < 3 || !part.startsWith(u'_') || !part.endsWith(u'_')) {
            message = QStringLiteral("Ungültige Tastenkennung \"") + part + QStringLiteral("\".");
            return false;
        }
        if (IsGenericModifier(part))
            continue;
        if (!FKeyNames) {
            message = QStringLiteral("Die Tastendatenbank ist nicht verfügbar.");
            return false;
        }
        if (!keyNames.contains(UpperCaseId(part))) {
            message = QStringLiteral("Die Tastenkennung \"") + part +
                      QStringLiteral("\" ist in KeyNames.txt nicht vorhanden.");
            return false;
        }
    }
    return true;
}

bool TShortcuts::LoadFile(const QString &AFilename)
{
    FLastError.clear();
    const DataFileLines file = ReadDataFileLines(AFilename);
    if (!file.Exists) {
        FLastError = QStringLiteral("Die Shortcutdatei wurde nicht gefunden:\r\n") + AFilename;
        return false;
    }
    if (!file.Read()) {
        FLastError = QStringLiteral("Die Shortcutdatei konnte nicht gelesen werden:\r\n") + file.Error;
        return false;
    }

    auto lineError = [](int n, const QString &what) { return QStringLiteral("Fehler in Zeile %1: ").arg(n) + what; };

    // The catalogue's identifiers as ContainsKeyName would find them, gathered
    // once, so that a line of many parts costs no catalogue search per part.
    QSet<QString> keyNames;
    if (FKeyNames)
        for (const TKeyNameRec &rec : FKeyNames->Liste)
            keyNames.insert(rec.KeyName);

    TShortcutListe entries;
    // Normal forms read so far: a duplicate is found in constant time, and the
    // first line that repeats an earlier one is reported, as a linear search
    // would.
    QSet<QString> seen;
    const QStringList &lines = file.Lines;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int n = static_cast<int>(i + 1);
        const QString line = Trim(lines[i]);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) {
            FLastError = lineError(n, QStringLiteral("Gleichheitszeichen fehlt."));
            return false;
        }
        const QString combo = Trim(line.left(eq));
        const QString meaning = Trim(line.mid(eq + 1));
        if (meaning.isEmpty()) {
            FLastError = lineError(n, QStringLiteral("Beschreibung fehlt."));
            return false;
        }
        QString normal, message;
        if (!ValidateCombo(combo, keyNames, normal, message)) {
            FLastError = lineError(n, message);
            return false;
        }
        if (seen.contains(normal)) {
            FLastError =
                lineError(n, QStringLiteral("Der Shortcut \"") + combo + QStringLiteral("\" ist doppelt vorhanden."));
            return false;
        }
        seen.insert(normal);
        entries.append({normal, meaning});
    }
    if (entries.isEmpty()) {
        FLastError = QStringLiteral("Die Shortcutdatei enthält keine gültigen Einträge.");
        return false;
    }
    FListe = std::move(entries);
    Filename = AFilename;
    FLastRandom.clear();
    return true;
}

bool TShortcuts::LoadListe(int Nr)
{
    if (!LoadFile(NumberedDataPath(Filename, kPattern, Nr)))
        return false;
    LadeNr = Nr > 0 ? Nr : 0;
    return true;
}

TShortcutRec TShortcuts::FindShortcut(const QString &KeyCombo) const
{
    const QString pressed = NormalizeKeyCombo(KeyCombo);
    for (const TShortcutRec &rec : FListe)
        if (rec.KeyCombo == pressed)
            return rec;
    // Entries are stored in normal form, so the part count is known from the
    // separators; only entries of the same length need the full match.
    const qsizetype pressedSeparators = pressed.count(u'+');
    for (const TShortcutRec &rec : FListe)
        if (rec.KeyCombo.count(u'+') == pressedSeparators && KeyCombosMatch(rec.KeyCombo, pressed))
            return rec;
    return {};
}

bool TShortcuts::MatchesExpected(const QString &KeyCombo, const TShortcutRec &Expected, bool BedeutungPruefen) const
{
    if (!BedeutungPruefen)
        return KeyCombosMatch(Expected.KeyCombo, KeyCombo);
    for (const TShortcutRec &rec : FListe)
        if (rec.Beschreibung == Expected.Beschreibung && KeyCombosMatch(rec.KeyCombo, KeyCombo))
            return true;
    return false;
}

TShortcutRec TShortcuts::GetRandomShortcut(bool BedeutungPruefen)
{
    QList<int> candidates;
    QSet<QString> meanings;
    for (int i = 0; i < Count(); ++i) {
        if (BedeutungPruefen) {
            const QString &meaning = FListe.at(i).Beschreibung;
            if (meanings.contains(meaning))
                continue;
            meanings.insert(meaning);
        }
        candidates.append(i);
    }
    if (candidates.isEmpty())
        return {};
    auto keyOf = [&](int candidate) -> const QString & {
        const TShortcutRec &rec = FListe.at(candidates.at(candidate));
        return BedeutungPruefen ? rec.Beschreibung : rec.KeyCombo;
    };
    const int chosen =
        DrawAvoidingLast(static_cast<int>(candidates.size()), [&](int i) { return keyOf(i) == FLastRandom; });
    FLastRandom = keyOf(chosen);
    return GetItem(candidates.at(chosen));
}
