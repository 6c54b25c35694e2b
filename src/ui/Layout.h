#pragma once

#include "settings/DatenC.h"

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// Layout helpers shared by every window: sizes follow the user's font.

// The text with every "&" removed.
QString StripAccelerators(const QString &text);

// Height of a line of text in the font (ascent + descent, internal leading
// included); the icon font when none is given; 0 when there is no screen.
int FontTextHeight(const QFont *font);
// Width of the text in the font; 0 for an empty text or without a screen.
int FontTextWidth(const QFont *font, const QString &text);
// FontTextWidth of the text with one blank appended.
int PaddedTextWidth(const QFont *font, const QString &text);

enum class TControlKind { SingleLineEdit, PushButton, StatusBar, RadioOrCheck, Other };
int ControlHeightFor(const QFont *font, TControlKind kind);

// The program's colours and font in Qt's terms, for painting only.
QColor ToQColor(TColor color);
QFont ToQFont(const TDisplayFont &font);
