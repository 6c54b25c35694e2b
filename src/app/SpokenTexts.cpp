#include "app/SpokenTexts.h"

#include "data/KeyText.h"
#include "data/NoneTemplate.h"
#include "data/TextUtils.h"

#include <QDebug>

namespace {

// Identifiers with a fixed spoken word.
struct FixedWord {
    const char16_t *keyId;
    const char16_t *spoken;
};
constexpr FixedWord kFixedWords[] = {
    {u"_STRG_", u"Steuerung"},
    {u"_ALT_", u"Alt"},
    {u"_UMSCH_", u"Umschalt"},
    {u"_WIN_", u"Windows"},
    {u"_NONE_", u"Unbekannte Taste"},
    {u"_AE_", u"Ä"},
    {u"_OE_", u"Ö"},
    {u"_UE_", u"Ü"},
    {u"_SZ_", u"ß"},
};

const QString kCarriageReturn = QStringLiteral("\r");

} // namespace

QString TSpokenTexts::KeyIdToSpoken(const QString &keyId) const
{
    for (const FixedWord &w : kFixedWords)
        if (keyId == QStringView(w.keyId))
            return QString::fromUtf16(w.spoken);
    if (keyId.size() == 3 && keyId.startsWith(u'_') && keyId.endsWith(u'_'))
        return keyId.mid(1, 1);

    QString spoken = Trim(FKeyText.FindKeyText(keyId).Beschreibung);
    const qsizetype wie = spoken.indexOf(QStringLiteral(" wie "));
    if (wie >= 0)
        spoken = spoken.left(wie);
    if (!spoken.isEmpty())
        return spoken;

    if (keyId.size() >= 2 && keyId.startsWith(u'_') && keyId.endsWith(u'_'))
        return keyId.mid(1, keyId.size() - 2);
    return keyId;
}

QString TSpokenTexts::ComboToSpoken(const QString &keyCombo) const
{
    QString spoken;
    for (const QString &part : NormalizeKeyCombo(keyCombo).split(u'+', Qt::SkipEmptyParts)) {
        if (!spoken.isEmpty())
            spoken += QStringLiteral(" plus ");
        spoken += KeyIdToSpoken(part);
    }
    return spoken;
}

QString TSpokenTexts::ShortcutFrageText(const TShortcutRec &shortcut, int fragePruefart) const
{
    if (shortcut.KeyCombo.isEmpty())
        return QStringLiteral("Keine Shortcut-Aufgabe verfügbar.");
    if (fragePruefart != 0)
        return QStringLiteral("Drücke ") + ComboToSpoken(shortcut.KeyCombo);
    return QStringLiteral("Führe aus: ") + shortcut.Beschreibung;
}

QString TSpokenTexts::KeyFrageText(const TKeyNameRec &findKey)
{
    return QStringLiteral("Drücke ") + FKeyText.GetKeyBeschreibung(findKey.KeyName);
}

QString TSpokenTexts::NoneKeyEntry(const TKeyNameRec &merkAktKey)
{
    const QString templ = FKeyText.GetKeyBeschreibung(merkAktKey.KeyName);
    const std::optional<QString> filled =
        FillNoneTemplate(templ, merkAktKey.ScanCodem, merkAktKey.vkCode, merkAktKey.ExtendedS ? 1 : 0);
    if (!filled) {
        qWarning("Vorlage für unbekannte Tasten ist fehlerhaft und wird unverändert angesagt: %s",
                 qUtf8Printable(templ));
        return templ;
    }
    return *filled;
}

QString TSpokenTexts::ErforschungEntry(const TKeyNameRec &merkAktKey)
{
    return FKeyText.GetKeyBeschreibung(merkAktKey.KeyName);
}

QString TSpokenTexts::ShortcutErforschungEntry(const QString &lastCombo) const
{
    const QString spoken = ComboToSpoken(lastCombo);
    const TShortcutRec found = FShortcuts.FindShortcut(lastCombo);
    if (!found.KeyCombo.isEmpty())
        return spoken + QStringLiteral(" - ") + found.Beschreibung;
    return spoken + QStringLiteral(" - keine Beschreibung vorhanden.");
}

TJudgedEntries TSpokenTexts::JudgedEntries(TSpeakModus speakModus, bool endPending,
                                           const std::function<QString()> &nextQuestion, const TKeyNameRec &merkAktKey,
                                           const QString &lastCombo)
{
    std::optional<QString> question;
    if (!endPending)
        question = nextQuestion();

    TJudgedEntries entries;
    switch (speakModus) {
    case smPruefungFalsch:
        entries.Answer = FKeyText.GetKeyBeschreibung(merkAktKey.KeyName) + QStringLiteral(" ist falsch!");
        break;
    case smShortcutPruefungFalsch:
        entries.Answer = ComboToSpoken(lastCombo) + QStringLiteral(" ist falsch!");
        break;
    case smPruefungRichtig:
    case smShortcutPruefungRichtig:
        entries.Answer = QStringLiteral("Richtig!");
        break;
    case smPruefungTimeout:
    case smShortcutPruefungTimeout:
        entries.Answer = QStringLiteral("Zeit ist abgelaufen!");
        break;
    default:
        break;
    }
    if (question)
        entries.AnswerWithQuestion = entries.Answer + kCarriageReturn + *question;
    return entries;
}
