#include "data/Shortcuts.h"

#include "data/DataFileLines.h"
#include "data/DataFolder.h"
#include "data/KeyNames.h"
#include "data/RandomSource.h"
#include "data/TextUtils.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>
#include <algorithm>

namespace {

const QString kPattern = QStringLiteral("Shortcuts%s.txt");

// Views with their lengths fixed at compile time: the names are compared for
// every part of every line, and sorting compares them again.
struct ModifierFamily {
    QStringView generic;
    QStringView left;
    QStringView right;
    int rank;
};

constexpr ModifierFamily kFamilies[] = {
    {u"_STRG_", u"_STRGL_", u"_STRGR_", 10},
    {u"_ALT_", u"_ALTL_", u"_ALTR_", 20},
    {u"_UMSCH_", u"_UMSCHL_", u"_UMSCHR_", 30},
    {u"_WIN_", u"_WINL_", u"_WINR_", 40},
};
constexpr int kOtherRank = 100;
// No modifier name is shorter or longer.
constexpr qsizetype kShortestModifier = 5, kLongestModifier = 8;

constexpr bool LengthsCoverEveryModifier()
{
    for (const ModifierFamily &f : kFamilies)
        for (const QStringView name : {f.generic, f.left, f.right})
            if (name.size() < kShortestModifier || name.size() > kLongestModifier)
                return false;
    return true;
}
static_assert(LengthsCoverEveryModifier());

// FamilyOf looks at the second character before it compares names.
constexpr bool FormsShareTheSecondCharacter()
{
    for (const ModifierFamily &f : kFamilies)
        if (f.left[1] != f.generic[1] || f.right[1] != f.generic[1])
            return false;
    return true;
}
static_assert(FormsShareTheSecondCharacter());

bool MayBeModifier(QStringView keyId)
{
    return keyId.size() >= kShortestModifier && keyId.size() <= kLongestModifier;
}

bool SameUnits(QStringView a, QStringView b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The family of a modifier in any of its forms; null for other keys. Every
// part of every line asks, so the names are compared in place, and only
// with the family that the second character can still name.
const ModifierFamily *FamilyOf(QStringView keyId)
{
    if (!MayBeModifier(keyId))
        return nullptr;
    for (const ModifierFamily &f : kFamilies)
        if (keyId[1] == f.generic[1] &&
            (SameUnits(keyId, f.generic) || SameUnits(keyId, f.left) || SameUnits(keyId, f.right)))
            return &f;
    return nullptr;
}

int RankOf(QStringView keyId)
{
    const ModifierFamily *family = FamilyOf(keyId);
    return family ? family->rank : kOtherRank;
}

bool IsGeneric(QStringView keyId)
{
    const ModifierFamily *family = FamilyOf(keyId);
    return family && keyId == family->generic;
}

void AppendPart(QString &combo, QStringView part)
{
    if (!combo.isEmpty())
        combo += u'+';
    combo += part;
}

} // namespace

int KeyIdRank(const QString &keyId)
{
    return RankOf(keyId);
}

bool IsGenericModifier(const QString &keyId)
{
    return IsGeneric(keyId);
}

namespace {

QStringView TrimmedView(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.sliced(first, last - first);
}

// Up to this many parts the repeats are found by comparing with each kept
// part; a longer line uses a set so that it stays linear.
constexpr qsizetype kPartsWithoutSet = 16;

// The parts of a written combination in normal form: trimmed, upper-cased,
// each once, modifiers first in their fixed order, then the other keys in
// code-unit order. Loading splits every line of a list, so no part gets a
// string of its own: all of them are upper-cased into one buffer, which is
// sized once to the whole combination (the parts together are never longer)
// and so never moves while the views of the kept parts are compared.
class ComboParts {
public:
    explicit ComboParts(QStringView text);

    qsizetype Size() const { return FParts.size(); }
    QStringView operator[](qsizetype i) const { return View(FParts[i]); }
    int Rank(qsizetype i) const { return FParts[i].rank; }
    // The normal form: the parts joined by "+"; null when there are none.
    QString Joined() const;
    TShortcutStringArray List() const;

private:
    struct Part {
        qsizetype at;
        qsizetype size;
        int rank;
    };
    QStringView View(const Part &part) const { return QStringView(FBuffer.constData() + part.at, part.size); }

    QVarLengthArray<char16_t, 256> FBuffer;
    QVarLengthArray<Part, 16> FParts;
};

ComboParts::ComboParts(QStringView text) : FBuffer(text.size())
{
    QSet<QStringView> seen;
    qsizetype used = 0;
    // Combinations are short: a plain loop finds each "+" sooner than a
    // library search called for every part.
    for (qsizetype start = 0, end = 0; start <= text.size(); start = end + 1) {
        end = start;
        while (end < text.size() && text[end] != u'+')
            ++end;
        const QStringView trimmed = TrimmedView(text.sliced(start, end - start));
        if (trimmed.isEmpty())
            continue;
        char16_t *out = FBuffer.data() + used;
        // ASCII, which nearly every identifier is, is upper-cased here,
        // anything else by the shared rule, which keeps the length.
        bool ascii = true;
        for (qsizetype i = 0; i < trimmed.size() && ascii; ++i) {
            const char16_t c = trimmed[i].unicode();
            ascii = c < 0x80;
            out[i] = c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
        }
        if (!ascii) {
            const QString upper = UpperCaseId(trimmed.toString());
            std::copy_n(reinterpret_cast<const char16_t *>(upper.constData()), trimmed.size(), out);
        }
        const QStringView part(out, trimmed.size());
        if (FParts.size() < kPartsWithoutSet) {
            if (std::any_of(FParts.cbegin(), FParts.cend(), [&](const Part &kept) { return View(kept) == part; }))
                continue;
        } else {
            if (seen.isEmpty())
                for (const Part &kept : FParts)
                    seen.insert(View(kept));
            if (seen.contains(part))
                continue;
            seen.insert(part);
        }
        FParts.append({used, part.size(), RankOf(part)});
        used += part.size();
    }
    // The parts are distinct, so no two are equal in this order and any sort
    // gives the one result; std::sort needs no buffer, unlike a stable sort.
    std::sort(FParts.begin(), FParts.end(), [this](const Part &a, const Part &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return View(a).compare(View(b), Qt::CaseSensitive) < 0;
    });
}

QString ComboParts::Joined() const
{
    if (FParts.isEmpty())
        return QString();
    qsizetype length = FParts.size() - 1;
    for (const Part &part : FParts)
        length += part.size;
    QString joined(length, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(joined.data());
    for (const Part &part : FParts) {
        if (out != reinterpret_cast<char16_t *>(joined.data()))
            *out++ = u'+';
        out = std::copy_n(FBuffer.constData() + part.at, part.size, out);
    }
    return joined;
}

TShortcutStringArray ComboParts::List() const
{
    TShortcutStringArray parts;
    parts.reserve(FParts.size());
    for (const Part &part : FParts)
        parts.append(View(part).toString());
    return parts;
}

} // namespace

TShortcutStringArray SplitKeyCombo(const QString &text)
{
    return ComboParts(text).List();
}

QString NormalizeKeyCombo(const QString &text)
{
    return ComboParts(text).Joined();
}

bool KeyIdMatches(const QString &expected, const QString &pressed)
{
    if (expected == pressed)
        return true;
    for (const ModifierFamily &f : kFamilies)
        if (expected == f.generic)
            return pressed == f.left || pressed == f.right;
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

bool TShortcuts::ValidateCombo(QStringView combo, const QSet<QStringView> &keyNames, QString &normal,
                               QString &message) const
{
    const ComboParts parts(combo);
    if (parts.Size() < 2) {
        message = QStringLiteral("Ein Shortcut muss aus mindestens zwei Tasten bestehen.");
        return false;
    }
    for (qsizetype i = 0; i < parts.Size(); ++i) {
        const QStringView part = parts[i];
        if (part.size() < 3 || !part.startsWith(u'_') || !part.endsWith(u'_')) {
            message = QStringLiteral("Ungültige Tastenkennung \"") + part.toString() + QStringLiteral("\".");
            return false;
        }
        if (parts.Rank(i) != kOtherRank && IsGeneric(part))
            continue;
        if (!FKeyNames) {
            message = QStringLiteral("Die Tastendatenbank ist nicht verfügbar.");
            return false;
        }
        // Parts are upper-cased already, and upper-casing twice changes
        // nothing, so the part is its own catalogue key.
        if (!keyNames.contains(part)) {
            message = QStringLiteral("Die Tastenkennung \"") + part.toString() +
                      QStringLiteral("\" ist in KeyNames.txt nicht vorhanden.");
            return false;
        }
    }
    normal = parts.Joined();
    return true;
}

bool TShortcuts::LoadFile(const QString &AFilename)
{
    FLastError.clear();
    const DataFileText file = ReadDataFileText(AFilename);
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
    // The catalogue outlives the load, and with it the strings seen here.
    QSet<QStringView> keyNames;
    if (FKeyNames)
        for (const TKeyNameRec &rec : FKeyNames->Liste)
            keyNames.insert(rec.KeyName);

    TShortcutListe entries;
    entries.reserve(file.Lines.size());
    // Each normal form read so far with its position: a duplicate is found in
    // constant time, the first line that repeats an earlier one is reported,
    // as a linear search would, and the finished map is the lookup index.
    QHash<QStringView, qsizetype> index;
    index.reserve(file.Lines.size());
    QString normal, message;
    for (qsizetype i = 0; i < file.Lines.size(); ++i) {
        const int n = static_cast<int>(i + 1);
        const QStringView line = TrimmedView(file.Lines[i]);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        qsizetype eq = 0;
        while (eq < line.size() && line[eq] != u'=')
            ++eq;
        if (eq == line.size())
            eq = -1;
        if (eq <= 0) {
            FLastError = lineError(n, QStringLiteral("Gleichheitszeichen fehlt."));
            return false;
        }
        const QStringView combo = TrimmedView(line.first(eq));
        const QStringView meaning = TrimmedView(line.sliced(eq + 1));
        if (meaning.isEmpty()) {
            FLastError = lineError(n, QStringLiteral("Beschreibung fehlt."));
            return false;
        }
        if (!ValidateCombo(combo, keyNames, normal, message)) {
            FLastError = lineError(n, message);
            return false;
        }
        // One search both finds an earlier entry and adds this one; a repeat
        // leaves the size as it was (and the map is dropped with the error).
        // The key views the characters that the entry takes over below.
        const qsizetype before = index.size();
        index.emplace(QStringView(normal), entries.size());
        if (index.size() == before) {
            FLastError = lineError(n, QStringLiteral("Der Shortcut \"") + combo.toString() +
                                          QStringLiteral("\" ist doppelt vorhanden."));
            return false;
        }
        entries.append({std::move(normal), meaning.toString()});
    }
    if (entries.isEmpty()) {
        FLastError = QStringLiteral("Die Shortcutdatei enthält keine gültigen Einträge.");
        return false;
    }
    FIndex = std::move(index);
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
    // Normal forms are unique in the list, so the exact entry is the first.
    if (const auto exact = FIndex.constFind(pressed); exact != FIndex.cend())
        return FListe.at(*exact);

    // An entry that accepts the pressed sides names the same keys, with some
    // of the pressed side-specific modifiers in their generic form. Its normal
    // form is one of those few variants, so instead of trying every entry,
    // every variant is looked up, and the earliest entry found wins.
    const TShortcutStringArray parts = SplitKeyCombo(pressed);
    const qsizetype n = parts.size();
    QVarLengthArray<const ModifierFamily *, 8> families(n);
    // The bit of each side-specific part in the variant masks; -1 for others.
    QVarLengthArray<int, 8> sideBit(n);
    int sided = 0; // at most 8: parts are distinct
    for (qsizetype i = 0; i < n; ++i) {
        families[i] = FamilyOf(parts[i]);
        sideBit[i] = families[i] && parts[i] != families[i]->generic ? sided++ : -1;
    }
    qsizetype first = -1;
    QString variant;
    for (quint32 mask = 1; mask < (quint32(1) << sided); ++mask) {
        // A family's parts stand together in the normal form, its generic
        // form last, so the parts that become generic join it there without
        // sorting again. Two of them would name a key twice, which no entry
        // does.
        variant.clear();
        bool repeated = false;
        for (qsizetype i = 0; i < n && !repeated;) {
            const ModifierFamily *family = families[i];
            if (!family) {
                AppendPart(variant, parts[i++]);
                continue;
            }
            int generic = 0;
            for (; i < n && families[i] == family; ++i) {
                if (sideBit[i] < 0 || (mask & (quint32(1) << sideBit[i])))
                    ++generic;
                else
                    AppendPart(variant, parts[i]);
            }
            if (generic > 1)
                repeated = true;
            else if (generic == 1)
                AppendPart(variant, family->generic);
        }
        if (repeated)
            continue;
        const auto found = FIndex.constFind(variant);
        if (found == FIndex.cend() || (first >= 0 && *found >= first))
            continue;
        // The list's own rule decides, so a variant can only find what a
        // search through the whole list would find.
        if (KeyCombosMatch(FListe.at(*found).KeyCombo, pressed))
            first = *found;
    }
    return first >= 0 ? FListe.at(first) : TShortcutRec{};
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
