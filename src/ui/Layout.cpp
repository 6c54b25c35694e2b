#include "ui/Layout.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

bool HaveScreen()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && QGuiApplication::primaryScreen();
}

// Windows measures the icon font when no font is given; Qt has none of its
// own, and the application font is what its labels are drawn in.
QFont FontOrDefault(const QFont *font)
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
    // Qt's height is ascent + descent, like Windows' tmHeight, which holds
    // the internal leading; the external leading is not part of either.
    return QFontMetrics(FontOrDefault(font)).height();
}

int FontTextWidth(const QFont *font, const QString &text)
{
    if (text.isEmpty() || !HaveScreen())
        return 0;
    return QFontMetrics(FontOrDefault(font)).horizontalAdvance(text);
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
    case TControlKind::SingleLineEdit:
        return h + 8;
    case TControlKind::PushButton:
        return h + 12;
    case TControlKind::StatusBar:
        return h + 6;
    case TControlKind::RadioOrCheck:
        return h + 8;
    case TControlKind::Other:
        break;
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
        case 5:
            return palette.color(QPalette::Base); // window background
        case 8:
            return palette.color(QPalette::WindowText); // window text
        case 15:
            return palette.color(QPalette::Button); // button face
        case 18:
            return palette.color(QPalette::ButtonText);
        default:
            return palette.color(QPalette::WindowText);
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

QRect WorkAreaOf(const QWidget *widget)
{
    QScreen *screen = widget ? widget->screen() : nullptr;
    if (!screen && HaveScreen())
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

TInitialSize InitialSizeFor(QSize requested, QSize minimum, QSize maximum, QSize workArea)
{
    const auto side = [](int want, int &min, int &max, int work) {
        if (work > 0 && min > 0 && min > work)
            min = work;
        if (max > 0 && max < min)
            max = min;
        if (work > 0)
            want = std::min(want, work);
        want = std::max(want, min);
        if (max > 0)
            want = std::min(want, max);
        return want;
    };
    TInitialSize result{{}, minimum, maximum};
    result.Size.setWidth(side(requested.width(), result.Minimum.rwidth(), result.Maximum.rwidth(), workArea.width()));
    result.Size.setHeight(
        side(requested.height(), result.Minimum.rheight(), result.Maximum.rheight(), workArea.height()));
    return result;
}

void ApplyInitialSize(QWidget &window, int width, int height, int minWidth, int minHeight, int maxWidth, int maxHeight,
                      const QRect &workArea)
{
    const TInitialSize initial =
        InitialSizeFor({width, height}, {minWidth, minHeight}, {maxWidth, maxHeight}, workArea.size());
    window.setMinimumSize(std::max(0, initial.Minimum.width()), std::max(0, initial.Minimum.height()));
    window.setMaximumSize(initial.Maximum.width() > 0 ? initial.Maximum.width() : QWIDGETSIZE_MAX,
                          initial.Maximum.height() > 0 ? initial.Maximum.height() : QWIDGETSIZE_MAX);
    window.resize(initial.Size);
}

int FitButtonsToLongestCaption(std::initializer_list<QPushButton *> buttons, const QFont &font, const QString &padding)
{
    QString longest;
    for (QPushButton *button : buttons) {
        const QFont buttonFont = button->font();
        button->resize(button->width(), ControlHeightFor(&buttonFont, TControlKind::PushButton));
        const QString caption = StripAccelerators(button->text());
        if (caption.size() > longest.size())
            longest = caption;
    }
    const int width = PaddedTextWidth(&font, longest + padding);
    for (QPushButton *button : buttons)
        button->resize(width, button->height());
    return width;
}

void SetButtonFaces(std::initializer_list<QPushButton *> buttons, const QFont &font)
{
    for (QPushButton *button : buttons) {
        QFont buttonFont = button->font();
        buttonFont.setFamily(font.family());
        buttonFont.setPointSize(font.pointSize());
        buttonFont.setBold(font.bold());
        buttonFont.setItalic(font.italic());
        buttonFont.setUnderline(font.underline());
        buttonFont.setStrikeOut(font.strikeOut());
        button->setFont(buttonFont);
    }
}

void CenterOnOwner(QWidget &dialog, bool keepWithinWorkArea)
{
    QWidget *owner = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    if (!owner)
        return;
    const QRect reference = owner->frameGeometry();
    QSize outer = dialog.frameGeometry().size();
    if (!dialog.isVisible())
        outer = dialog.size() + (reference.size() - owner->size());
    int left = (reference.width() - outer.width()) / 2 + reference.left();
    int top = (reference.height() - outer.height()) / 2 + reference.top();
    const QRect work = keepWithinWorkArea ? WorkAreaOf(owner) : QRect();
    if (!work.isEmpty()) {
        left = std::max(work.left(), std::min(left, work.left() + work.width() - outer.width()));
        top = std::max(work.top(), std::min(top, work.top() + work.height() - outer.height()));
    }
    dialog.move(left, top);
}
