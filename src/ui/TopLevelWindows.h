// The desktop's top-level windows with their titles, for finding another program's window.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <memory>

struct TTopLevelWindow {
    quintptr Id = 0; // native window id, as TForegroundSwitcher takes it
    QString Title;
    qint64 ProcessId = 0; // as the window states it; 0 when it does not
};

class TTopLevelWindowList {
public:
    virtual ~TTopLevelWindowList() = default;
    // The top-level windows of every program on the desktop, the topmost first.
    virtual QList<TTopLevelWindow> TopFirst() = 0;
};

// The list of the desktop the application runs on; nullptr when this build
// knows no way to ask it (Qt's offscreen platform, for one).
std::unique_ptr<TTopLevelWindowList> CreateTopLevelWindowList();
