/*
 * Builds the table of named colours from the fixed values and the caller's names, and finds
 * entries by value, by name or by index. Each entry's Index equals its position, so the lists
 * filled by FillStringList line up item by item with Get.
 */
#include "settings/Colors.h"

const TBackFontDlgColorNames &DefaultColorNames()
{
    // A function-local static, built once on the first call and returned by reference, so the
    // reference stays valid until the program ends.
    static const TBackFontDlgColorNames names = {
        QStringLiteral("Schwarz"),  QStringLiteral("Weiß"),       QStringLiteral("Gelb"),
        QStringLiteral("Blau"),     QStringLiteral("Marineblau"), QStringLiteral("Himmelblau"),
        QStringLiteral("Blaugrün"), QStringLiteral("Grün"),       QStringLiteral("Minzgrün"),
        QStringLiteral("Gelbgrün"), QStringLiteral("Olivgrün"),   QStringLiteral("Grau"),
        QStringLiteral("Rot"),      QStringLiteral("Violett"),    QStringLiteral("Lila"),
        QStringLiteral("Silber"),   QStringLiteral("Braun"),
    };
    return names;
}

QString DefaultBackgroundSuffix()
{
    return QStringLiteral(" (Hintergrund)");
}

TColors::TColors() : TColors(DefaultColorNames(), DefaultBackgroundSuffix()) {}

TColors::TColors(const TBackFontDlgColorNames &AColorNames, const QString &ABackgroundSuffix)
    : FBackgroundSuffix(ABackgroundSuffix)
{
    FList.reserve(kNamedColorCount);
    // The value always comes from kNamedColorValues, whatever names are passed; the names are
    // taken as given, even empty ones.
    for (int i = 0; i < kNamedColorCount; ++i)
        FList.push_back({i, kNamedColorValues[static_cast<std::size_t>(i)], AColorNames[static_cast<std::size_t>(i)]});
}

void TColors::FillStringList(QStringList &Sl, bool IsBackground) const
{
    Sl.clear();
    for (const TColorName &entry : FList)
        Sl.append(IsBackground ? entry.Name + FBackgroundSuffix : entry.Name);
}

bool TColors::FindColor(TColor Color, TColorName &ColorName) const
{
    for (const TColorName &entry : FList) {
        // The comparison covers all 32 bits, so a system colour such as clWindowText (0xFF000008)
        // matches no entry.
        if (entry.Color == Color) {
            ColorName = entry;
            return true;
        }
    }
    return false;
}

bool TColors::FindName(const QString &Name, TColorName &ColorName) const
{
    if (Name.trimmed().isEmpty())
        return false;
    for (const TColorName &entry : FList) {
        // The names are not trimmed here: "Gelb " finds nothing, while "gelb" finds entry 2.
        if (entry.Name.compare(Name, Qt::CaseInsensitive) == 0) {
            ColorName = entry;
            return true;
        }
    }
    return false;
}

TColorName TColors::Get(int Index) const
{
    // The table always holds kNamedColorCount entries, so front() is valid; an index of -1 or 17
    // gives Schwarz.
    if (Index < 0 || Index >= Count())
        return FList.front();
    return FList[static_cast<std::size_t>(Index)];
}
