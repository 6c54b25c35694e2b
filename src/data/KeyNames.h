// KeyNames.h: the key catalogue read from KeyNames.txt.

#pragma once

#include "data/KeyStruct.h"

#include <QList>
#include <QString>
#include <cstdint>

// One key of the catalogue: an identifier ("_ESC_"), its key-test groups and
// one code group that identifies it.
struct TKeyNameRec {
    QString KeyName;
    std::int32_t KeyFlag = 0;
    std::int32_t ScanCodem = 0;
    std::int32_t vkCode = 0;
    bool ExtendedS = false;

    bool operator==(const TKeyNameRec &) const = default;
};

using TKeyNamesListe = QList<TKeyNameRec>;

// The entries one line of KeyNames.txt adds, one per code group, in order;
// none for a line the catalogue ignores.
TKeyNamesListe KeyNameRecsOfLine(const QString &line);

// Whether a captured key event belongs to this entry: by its virtual-key code
// alone (an entry without groups and scan code), or by scan code, extended
// flag and a virtual-key code that is either given and equal or left 0.
bool KeyNameRecMatches(const TKeyNameRec &rec, const TKeyStruct &keyStruct);

// The key catalogue from KeyNames.txt: tells which physical key a captured
// key event belongs to and draws the keys the key test asks for.
class TKeyNames {
public:
    // Loads the standard KeyNames.txt; a missing or unreadable file leaves
    // the catalogue empty without a message.
    TKeyNames();
    explicit TKeyNames(const QString &fileName);

    int Count() const { return static_cast<int>(Liste.size()); }
    TKeyNameRec FindKey(const TKeyStruct &keyStruct) const;
    TKeyNameRec GetNoneKey(const TKeyStruct &keyStruct) const;
    TKeyNameRec GetRandomKey();
    bool ContainsKeyName(const QString &keyName) const;

    QString LastRandomKey;
    QString Filename;
    TKeyNamesListe Liste;

private:
    void Load();
    TKeyNameRec GetKeyNameRec(int index) const { return Liste.at(index); }
};
