/*
 * Teaches gtest to print QString, QByteArray and QStringList in failure messages as quoted,
 * percent-encoded text, so line breaks and control bytes show as escapes; list items print through
 * the same string printer, separated by commas.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable gtest failure messages for Qt's strings.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toUtf8().toPercentEncoding(" !\"#$&'()*+,/:;<=>?@[]^`{|}~\xC3\x84").constData() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toPercentEncoding(" !\"#$&'()*+,/:;<=>?@[]^`{|}~").constData() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            *out << ", ";
        PrintTo(list.at(i), out);
    }
    *out << '}';
}
