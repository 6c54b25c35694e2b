#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// Line and word helpers that every data-file parser shares.

// Splits at CR LF, lone CR and lone LF. A final line break adds no empty line;
// a NUL character ends the text.
QStringList SplitLines(const QString &text);
// The same lines as views into text, for a reader that copies none of them.
QList<QStringView> SplitLineViews(QStringView text);

// Removes leading and trailing characters with a code of 32 or less.
QString Trim(const QString &text);

// A word is a maximal run of characters not in delimiters; counted from 1.
int WordCount(const QString &text, const QString &delimiters);
QString ExtractWord(int n, const QString &text, const QString &delimiters);
// All words in order, in one pass: ExtractWord(1..WordCount) without
// searching from the start for each of them.
QStringList Words(const QString &text, const QString &delimiters);

// Upper-cases character by character (ä -> Ä); nothing changes length, so ß stays ß.
QString UpperCaseId(const QString &text);

// Optional leading blanks, optional sign, then decimal digits or hex digits
// after "$", "x", "X", "0x", "0X"; nothing may follow. Anything else: defaultValue.
std::int32_t StrToIntDef(const QString &text, std::int32_t defaultValue);
