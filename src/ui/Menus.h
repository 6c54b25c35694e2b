#pragma once

class QWidget;

// Menus as keyboard and screen reader users meet them.

// Lets the arrow keys stop on disabled items of a menu or menu bar, so that
// a screen reader announces them as unavailable instead of passing over
// them in silence (Qt's own styles skip them).
void KeepDisabledItemsReachable(QWidget *menuOrMenuBar);
