#pragma once

#include <QMainWindow>

// The main window. For now it only carries the program's title; the learning
// modes, capture and menus grow into it.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
};
