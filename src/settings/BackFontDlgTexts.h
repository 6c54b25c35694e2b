// BackFontDlgTexts: TBackFontDlgTexts, every text of the font and colour dialog, with the German defaults.
#pragma once

#include "settings/Colors.h"

#include <QString>

struct TBackFontDlgTexts {
    QString WindowCaption;
    QString FontColumnCaption;
    QString FontSizeCaption; // %1 minimum, %2 maximum size
    QString BoldCaption;
    QString PreviewText;
    QString OkCaption;
    QString CancelCaption;
    QString InsertCaption;
    QString CopyCaption;
    QString SelectAllCaption;
    QString BackgroundSuffix;
    QString EqualColorsQuestion; // lines separated by CR LF
    QString TolkFontName;        // %1 the font list's entry
    QString TolkFontColor;       // %1 the text colour's entry
    QString TolkFontSize;        // %1 minimum, %2 maximum, %3 the size field's text
    QString TolkBackColor;       // %1 the background colour's entry
    TBackFontDlgColorNames ColorNames;

    bool operator==(const TBackFontDlgTexts &) const = default;

    static TBackFontDlgTexts Defaults();
    // These texts with every empty field and every empty colour name taken
    // from the defaults.
    TBackFontDlgTexts CompletedByDefaults() const;
};
