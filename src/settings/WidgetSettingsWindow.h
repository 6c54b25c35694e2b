#pragma once

#include "settings/SettingsPersistence.h"

class QWidget;

// A top-level widget seen as the window whose state and size the settings
// keep.
class TWidgetSettingsWindow : public TSettingsWindow {
public:
    explicit TWidgetSettingsWindow(QWidget &window) : FWindow(window) {}

    QSize WorkAreaSize() const override;
    TSettingsWindowState State() const override;
    QSize RestoredSize() const override;
    void SetHeight(int height) override;
    void SetWidth(int width) override;
    void SetState(TSettingsWindowState state) override;

private:
    QWidget &FWindow;
};
