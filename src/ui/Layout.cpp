#include "ui/Layout.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

namespace {

bool HaveScreen()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && QGuiApplication::primaryScreen();
}

QFont FontOrIconFont(const QFont *font)
{
    return font ? *font : QGuiApplication::font();
}

} // namespace

QString StripAccelerators(const QString &text)
{
    return QString(text).remove(u'&');
}

int FontTextHeight(const QFont *font)
{
    if (!HaveScreen())
        return 0;
    return QFontMetrics(FontOrIconFont(font)).height();
}

int FontTextWidth(const QFont *font, const QString &text)
{
    if (text.isEmpty() || !HaveScreen())
        return 0;
    return QFontMetrics(FontOrIconFont(font)).horizontalAdvance(text);
}

int PaddedTextWidth(const QFont *font, const QString &text)
{
    return FontTextWidth(font, text + u' ');
}

int ControlHeightFor(const QFont *font, TControlKind kind)
{
    int h = FontTextHeight(font);
    if (h <= 0)
        h = 12;
    switch (kind) {
    case TControlKind::SingleLineEdit: return h + 8;
    case TControlKind::PushButton: return h + 12;
    case TControlKind::StatusBar: return h + 6;
    case TControlKind::RadioOrCheck: return h + 8;
    case TControlKind::Other: break;
    }
    return h;
}

QColor ToQColor(TColor color)
{
    const auto value = static_cast<std::uint32_t>(color);
    if ((value & 0xFF000000u) == 0xFF000000u) {
        // System colours: the few the program uses, from the palette.
        const QPalette palette = QGuiApplication::palette();
        switch (value & 0xFF) {
        case 5: return palette.color(QPalette::Base);           // window background
        case 8: return palette.color(QPalette::WindowText);     // window text
        case 15: return palette.color(QPalette::Button);        // button face
        case 18: return palette.color(QPalette::ButtonText);
        default: return palette.color(QPalette::WindowText);
        }
    }
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

QFont ToQFont(const TDisplayFont &font)
{
    QFont qfont(font.Name);
    qfont.setPointSize(font.Size > 0 ? font.Size : 12);
    qfont.setBold(font.Bold);
    qfont.setItalic(font.Italic);
    qfont.setUnderline(font.Underline);
    qfont.setStrikeOut(font.StrikeOut);
    return qfont;
}
