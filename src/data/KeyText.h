// KeyText.h: the key descriptions read from KeyText.txt or one of KeyText1..9.txt.

#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// A key's German description; may hold one group of alternative wordings
// "{…|…}", of which one is drawn each time.
struct TKeyTextRec {
    QString KeyName;
    QString Beschreibung;

    bool operator==(const TKeyTextRec &) const = default;
};

using TKeyTextListe = QList<TKeyTextRec>;

// The key description list from KeyText.txt or one of KeyText1..9.txt.
class TKeyText {
public:
    // Loads the standard description file.
    TKeyText();

    // Loads file Nr (0 or less: the standard file) from the folder of the
    // current file. False, and nothing changed, when it is missing,
    // unreadable or holds no entry.
    bool LoadListe(int Nr);

    TKeyTextRec FindKeyText(const QString &keyName) const;
    QString GetKeyBeschreibung(const QString &keyName);
    int Count() const { return static_cast<int>(Liste.size()); }

    // Every text GetKeyBeschreibung can give for this description, in the
    // order of its alternatives.
    static QStringList Wordings(const QString &description);

    // Loads any file by the same rules, without touching the current list.
    static bool ParseFile(const QString &fileName, TKeyTextListe &entries);

    QString Filename;
    int LadeNr = 0;

    // A trimmed description split at its one group of alternatives: prefix,
    // the distinct non-empty choices, suffix. Without choices the prefix is
    // the whole description.
    struct Alternatives {
        QString prefix;
        QStringList choices;
        QString suffix;
    };

private:
    TKeyTextRec GetKeyTextRec(int index) const { return Liste.at(index); }

    QString LastRandomWort;
    TKeyTextListe Liste;
    // The first description of each key, split once when the file is loaded.
    QHash<QString, Alternatives> FSpoken;
};
