#pragma once

#include <QString>

namespace SpeechTest {

// About one and a half seconds at normal rate.
inline QString ShortText()
{
    return QStringLiteral("Drücke die Taste Escape.");
}

// Well over ten seconds: still talking long after any cut-off is checked.
inline QString LongText()
{
    return QStringLiteral(
        "Dies ist ein langer Text, der viele Sekunden dauert. Links unten liegt die Steuerungstaste, daneben die "
        "Windows-Taste und die Alt-Taste. In der Mitte liegt die lange Leertaste. Rechts davon folgen Alt Gr, noch "
        "einmal die Windows-Taste, die Kontextmenütaste und die rechte Steuerungstaste. Darüber liegen die "
        "Umschalttasten, die Feststelltaste und die Eingabetaste.");
}

// Silence that no cut-off may exceed, and the span after it in which the
// replaced or stopped text would certainly have gone on sounding.
constexpr int CutOffMarginMs = 400;
constexpr int SilenceSpanMs = 1500;

} // namespace SpeechTest
