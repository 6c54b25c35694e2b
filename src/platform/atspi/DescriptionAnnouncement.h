#pragma once

#include <QString>

class QWidget;

// Tells screen readers that the widget's description changed to text, so
// that they speak it; over AT-SPI on this platform. False when the program
// is not on the accessibility bus (no screen reader can listen then).
bool AnnounceDescriptionChange(QWidget *widget, const QString &text);
