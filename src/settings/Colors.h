// Colors: TColors, the 17 named colours of the font dialog, also the table behind the legacy "HintColor".
#pragma once

#include "settings/DatenC.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// One named colour.
struct TColorName {
    int Index = 0;
    TColor Color = clBlack;
    QString Name;

    bool operator==(const TColorName &) const = default;
};

inline constexpr int kNamedColorCount = 17;

// The colour names by index; replaceable through the dialog's texts.
using TBackFontDlgColorNames = std::array<QString, kNamedColorCount>;

// The values are fixed, whatever the names: settings files of every version
// store the index of HintColor or the value itself, never a name.
inline constexpr std::array<TColor, kNamedColorCount> kNamedColorValues = {
    0x000000, // Schwarz
    0xFFFFFF, // Weiß
    0x00FFFF, // Gelb
    0xFF0000, // Blau
    0x800000, // Marineblau
    0xF0CAA6, // Himmelblau
    0x808000, // Blaugrün
    0x008000, // Grün
    0xC0DCC0, // Minzgrün
    0x00FF00, // Gelbgrün
    0x008080, // Olivgrün
    0x808080, // Grau
    0x0000FF, // Rot
    0x800080, // Violett
    0xFF00FF, // Lila
    0xC0C0C0, // Silber
    0x000080, // Braun
};

// The German names, and the suffix of the background list.
const TBackFontDlgColorNames &DefaultColorNames();
QString DefaultBackgroundSuffix();

class TColors {
public:
    // The default names and suffix.
    TColors();
    TColors(const TBackFontDlgColorNames &AColorNames, const QString &ABackgroundSuffix);

    int Count() const { return static_cast<int>(FList.size()); }

    // Clears Sl and adds the names in index order, each with the background
    // suffix when IsBackground.
    void FillStringList(QStringList &Sl, bool IsBackground) const;
    // The first entry of exactly that value; a system colour matches none.
    bool FindColor(TColor Color, TColorName &ColorName) const;
    // The first entry of that name, ignoring case; never for a blank name.
    bool FindName(const QString &Name, TColorName &ColorName) const;
    // The entry at Index; an index out of range gives entry 0.
    TColorName Get(int Index) const;

private:
    QString FBackgroundSuffix;
    std::vector<TColorName> FList;
};
