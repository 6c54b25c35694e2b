#pragma once

#include <QString>

// The line rule shared by the key catalogue and the description files: a line
// counts only with at least two words (blanks and "=" delimit), a first
// blank-delimited word other than ";", and at least one "=" and one "_".
// It is cut at the equals signs; text behind a second "=" is dropped.
// False when the line is not used or either side is empty.
bool SplitCatalogueLine(const QString &line, QString &left, QString &right);
