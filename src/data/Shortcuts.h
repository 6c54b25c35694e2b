// Shortcuts.h: the shortcut list read from Shortcuts.txt or one of Shortcuts1..9.txt, and the key-combination notation.

#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class TKeyNames;

// A key combination in normal form with its meaning.
struct TShortcutRec {
    QString KeyCombo;
    QString Beschreibung;

    bool operator==(const TShortcutRec &) const = default;
};

using TShortcutListe = QList<TShortcutRec>;
using TShortcutStringArray = QStringList;

// Key-combination notation: identifiers joined by "+", generic modifiers
// "_STRG_", "_ALT_", "_UMSCH_", "_WIN_" and their left/right forms.
int KeyIdRank(const QString &keyId);
bool IsGenericModifier(const QString &keyId);
TShortcutStringArray SplitKeyCombo(const QString &text);
QString NormalizeKeyCombo(const QString &text);
bool KeyIdMatches(const QString &expected, const QString &pressed);
bool KeyCombosMatch(const QString &expected, const QString &pressed);

// The shortcut list from Shortcuts.txt or one of Shortcuts1..9.txt.
class TShortcuts {
public:
    // Keeps the catalogue (not owned) and loads the standard list.
    explicit TShortcuts(const TKeyNames *AKeyNames);

    int Count() const { return static_cast<int>(FListe.size()); }
    bool LoadFile(const QString &AFilename);
    bool LoadListe(int Nr);
    TShortcutRec FindShortcut(const QString &KeyCombo) const;
    bool MatchesExpected(const QString &KeyCombo, const TShortcutRec &Expected, bool BedeutungPruefen) const;
    TShortcutRec GetRandomShortcut(bool BedeutungPruefen);
    const QString &LastError() const { return FLastError; }

    QString Filename;
    int LadeNr = 0;

private:
    TShortcutRec GetItem(int index) const { return FListe.at(index); }
    // Normal form of a written combination, or the reason it is invalid;
    // keyNames holds the identifiers of the catalogue.
    bool ValidateCombo(QStringView combo, const QSet<QStringView> &keyNames, QString &normal, QString &message) const;

    const TKeyNames *FKeyNames;
    TShortcutListe FListe;
    // Position in FListe of each entry's normal form. The keys view the
    // entries' own strings, which nothing changes once loaded, so the index
    // holds no string of its own and costs nothing to free.
    QHash<QStringView, qsizetype> FIndex;
    QString FLastRandom;
    QString FLastError;
};
