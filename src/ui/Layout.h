// The layout functions shared by every window, measured with Qt font metrics.
#pragma once

#include "settings/DatenC.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <initializer_list>

class QPushButton;

class QWidget;

// Layout helpers shared by every window: sizes follow the user's font.

// The text with every "&" removed.
QString StripAccelerators(const QString &text);

// Height of a line of text in the font as the screen's text metrics give it
// (ascent + descent, internal leading included); the application font when
// none is given; 0 when there is no screen to measure on.
int FontTextHeight(const QFont *font);
// Width of the text in the font; 0 for an empty text or without a screen.
int FontTextWidth(const QFont *font, const QString &text);
// FontTextWidth of the text with one blank appended.
int PaddedTextWidth(const QFont *font, const QString &text);

// A labelled edit field is Other, not SingleLineEdit.
enum class TControlKind { SingleLineEdit, PushButton, StatusBar, RadioOrCheck, Other };
// The text height (12 when it cannot be measured) plus the kind's margin.
int ControlHeightFor(const QFont *font, TControlKind kind);

// A row of buttons of one size: each as high as its own font asks, all as
// wide as the longest caption (accelerators stripped) with padding appended,
// measured in font. Returns that width.
int FitButtonsToLongestCaption(std::initializer_list<QPushButton *> buttons, const QFont &font, const QString &padding);

// The program's colours and font in Qt's terms, for painting only.
QColor ToQColor(TColor color);
QFont ToQFont(const TDisplayFont &font);

// The work area (screen minus panels) of the screen the widget is on.
QRect WorkAreaOf(const QWidget *widget);

// Push buttons keep their own colours; face, size and style follow font.
void SetButtonFaces(std::initializer_list<QPushButton *> buttons, const QFont &font);

// Centres a dialog on its owner's window; with keepWithinWorkArea also
// within the owner's work area (an owner partly off the screen must not take
// a large dialog with it). Before the dialog is first mapped its frame is not
// known: it will get one like its owner's.
void CenterOnOwner(QWidget &dialog, bool keepWithinWorkArea = false);

// The start size rule: a minimum larger than the work area shrinks to it, a
// maximum smaller than the minimum grows to it (0: no maximum), and the
// requested size is cut to the work area, then kept within minimum and
// maximum. An empty work area cuts nothing.
struct TInitialSize {
    QSize Size;
    QSize Minimum;
    QSize Maximum; // a zero side: unlimited

    bool operator==(const TInitialSize &) const = default;
};
TInitialSize InitialSizeFor(QSize requested, QSize minimum, QSize maximum, QSize workArea);

// Applies InitialSizeFor to a top-level window. Qt sizes a window without its
// frame, and before the window is first mapped the frame is not known; so the
// sizes are the window's own, frame excluded.
void ApplyInitialSize(QWidget &window, int width, int height, int minWidth, int minHeight, int maxWidth, int maxHeight,
                      const QRect &workArea);
