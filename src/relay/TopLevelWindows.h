#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <memory>

struct TTopLevelWindow {
    quintptr Id = 0; // the native window id
    QString Title;
};

// The desktop's top-level windows as its window manager stacks them.
class TTopLevelWindows {
public:
    virtual ~TTopLevelWindows() = default;

    // Every top-level window with its title, the topmost first; empty when
    // the desktop cannot be asked.
    virtual QList<TTopLevelWindow> TopFirst() = 0;
};

// The windows of the desktop the application runs on; nullptr when this
// build knows no way to list them (Qt's offscreen platform, for one).
std::unique_ptr<TTopLevelWindows> CreateTopLevelWindows();
