/*
 * Builds the dialog's German default texts and completes a partly filled set of texts from them.
 * Defaults sets every field, taking the colour names and the background suffix from the colour
 * table's own defaults, so the two files cannot drift apart. CompletedByDefaults copies the given
 * texts and replaces only the fields left empty, keeping every non-empty field as given.
 */
#include "settings/BackFontDlgTexts.h"

TBackFontDlgTexts TBackFontDlgTexts::Defaults()
{
    TBackFontDlgTexts t;
    t.WindowCaption = QStringLiteral("Schrifteinstellungen");
    t.FontColumnCaption = QStringLiteral("Schriftart");
    // An ampersand before a letter makes that letter the control's access key in Qt, here the "g"
    // of the size field.
    t.FontSizeCaption = QStringLiteral("Schrift&größe (%1-%2):");
    t.BoldCaption = QStringLiteral("&Fett");
    t.PreviewText = QStringLiteral("Das ist eine Vorschau, wie der Text aussehen wird.");
    t.OkCaption = QStringLiteral("O&K");
    t.CancelCaption = QStringLiteral("&Abbrechen");
    t.InsertCaption = QStringLiteral("Einfügen");
    t.CopyCaption = QStringLiteral("&Kopieren");
    t.SelectAllCaption = QStringLiteral("Alles &markieren");
    t.BackgroundSuffix = DefaultBackgroundSuffix();
    t.EqualColorsQuestion =
        QStringLiteral("Schriftfarbe und Hintergrundfarbe sind identisch!\r\nSoll trotzdem fortgesetzt werden?");
    t.TolkFontName = QStringLiteral("Schriftart: %1");
    t.TolkFontColor = QStringLiteral("Schriftfarbe: %1");
    t.TolkFontSize = QStringLiteral("Schriftgröße (%1 bis %2): %3");
    t.TolkBackColor = QStringLiteral("Hintergrundfarbe: %1");
    t.ColorNames = DefaultColorNames();
    return t;
}

TBackFontDlgTexts TBackFontDlgTexts::CompletedByDefaults() const
{
    const TBackFontDlgTexts defaults = Defaults();
    TBackFontDlgTexts t = *this;
    // Only a truly empty string is replaced: a field holding just a space stays a space and is
    // shown as such.
    const auto fill = [](QString &field, const QString &fallback) {
        if (field.isEmpty())
            field = fallback;
    };
    fill(t.WindowCaption, defaults.WindowCaption);
    fill(t.FontColumnCaption, defaults.FontColumnCaption);
    fill(t.FontSizeCaption, defaults.FontSizeCaption);
    fill(t.BoldCaption, defaults.BoldCaption);
    fill(t.PreviewText, defaults.PreviewText);
    fill(t.OkCaption, defaults.OkCaption);
    fill(t.CancelCaption, defaults.CancelCaption);
    fill(t.InsertCaption, defaults.InsertCaption);
    fill(t.CopyCaption, defaults.CopyCaption);
    fill(t.SelectAllCaption, defaults.SelectAllCaption);
    fill(t.BackgroundSuffix, defaults.BackgroundSuffix);
    fill(t.EqualColorsQuestion, defaults.EqualColorsQuestion);
    fill(t.TolkFontName, defaults.TolkFontName);
    fill(t.TolkFontColor, defaults.TolkFontColor);
    fill(t.TolkFontSize, defaults.TolkFontSize);
    fill(t.TolkBackColor, defaults.TolkBackColor);
    // ColorNames is a fixed-size array of kNamedColorCount entries in both records, so index i is
    // always valid in the defaults too; an empty entry 3, for example, becomes "Blau" while its
    // neighbours keep their given names.
    for (std::size_t i = 0; i < t.ColorNames.size(); ++i)
        fill(t.ColorNames[i], defaults.ColorNames[i]);
    return t;
}
