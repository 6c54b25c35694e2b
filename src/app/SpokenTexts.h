#pragma once

#include "data/KeyNames.h"
#include "data/Shortcuts.h"
#include "settings/DatenC.h"

#include <QString>
#include <functional>
#include <optional>

class TKeyText;

// Log entries of a judged answer or a timeout: the answer alone, then, when
// a next question exists, answer and question as one entry of two lines.
struct TJudgedEntries {
    QString Answer;
    std::optional<QString> AnswerWithQuestion;
};

// Everything the trainer says about keys, composed without a window. The
// description list and the shortcut list are the program's own (not owned).
class TSpokenTexts {
public:
    TSpokenTexts(TKeyText &keyText, const TShortcuts &shortcuts) : FKeyText(keyText), FShortcuts(shortcuts) {}

    QString KeyIdToSpoken(const QString &keyId) const;
    QString ComboToSpoken(const QString &keyCombo) const;
    // fragePruefart 0: the meaning is asked; otherwise the combination.
    QString ShortcutFrageText(const TShortcutRec &shortcut, int fragePruefart) const;
    QString KeyFrageText(const TKeyNameRec &findKey);

    // Entries of key and shortcut exploration.
    QString NoneKeyEntry(const TKeyNameRec &merkAktKey);
    QString ErforschungEntry(const TKeyNameRec &merkAktKey);
    QString ShortcutErforschungEntry(const QString &lastCombo) const;

    // Entries of a judged answer or timeout (the six judged announcements).
    // nextQuestion draws and words the next question; it runs first, before
    // the answer is worded, and not at all when the test ends with this answer.
    TJudgedEntries JudgedEntries(TSpeakModus speakModus, bool endPending, const std::function<QString()> &nextQuestion,
                                 const TKeyNameRec &merkAktKey, const QString &lastCombo);

private:
    TKeyText &FKeyText;
    const TShortcuts &FShortcuts;
};
