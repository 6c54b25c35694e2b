#include "relay/WindowSearch.h"

quintptr FindWindowByTitleEnd(const QString &text, TTopLevelWindowList &windows)
{
    if (text.isEmpty())
        return 0;
    for (const TTopLevelWindow &window : windows.TopFirst()) {
        const QString title = window.Title.left(kWindowTitleLimit);
        if (title.isEmpty())
            continue;
        // "Tastavox V1.22 - Tastavox V1.22" does not count: the first
        // occurrence has to be the one at the end.
        const qsizetype at = title.indexOf(text);
        if (at >= 0 && at + text.size() == title.size())
            return window.Id;
    }
    return 0;
}

quintptr FindWindowByTitleEnd(const QString &text)
{
    const std::unique_ptr<TTopLevelWindowList> windows = CreateTopLevelWindowList();
    return windows ? FindWindowByTitleEnd(text, *windows) : 0;
}
