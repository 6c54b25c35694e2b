#include "data/NoneTemplate.h"

std::optional<QString> FillNoneTemplate(const QString &templ, int scanCode, int vkCode, int extended)
{
    const int values[3] = {scanCode, vkCode, extended};
    int used = 0;
    QString result;
    for (qsizetype i = 0; i < templ.size(); ++i) {
        if (templ[i] != u'%') {
            result += templ[i];
            continue;
        }
        if (i + 1 >= templ.size())
            return std::nullopt;
        const QChar next = templ[++i];
        if (next == u'%') {
            result += u'%';
        } else if (next == u'd' && used < 3) {
            result += QString::number(values[used++]);
        } else {
            return std::nullopt;
        }
    }
    return result;
}
