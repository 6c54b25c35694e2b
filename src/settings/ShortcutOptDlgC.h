// ShortcutOptDlgC: the shortcut-test options dialog TShortcutOptDlg, a modal Qt dialog.
#pragma once

#include "settings/DatenC.h"
#include "settings/TestOptionsDialog.h"

class QButtonGroup;
class QGroupBox;
class QRadioButton;

// How the shortcut test puts a question (by meaning, by key combination or
// either at random), its thinking time and its number of questions. OK needs
// one of the three kinds chosen.
class TShortcutOptDlg : public TestOptionsDialog {
    Q_OBJECT
public:
    TShortcutOptDlg(TAnnounce announce, QWidget *owner);

    void CaptionZuweisen();
    void SchriftartZuweisen() override;
    void SchalterEinrichten();

    // The radio item from ShortcutPruefart (none for a value outside 0 to
    // 2), the fields from ShortcutTimeout in whole seconds and ShortcutFragen.
    void LoadFrom(const TEinstellungen &settings);
    void StoreInto(TEinstellungen &settings) const;

    // The radio group's item index: 0, 1, 2, or -1 when none is selected.
    int ItemIndex() const;
    void SetItemIndex(int index);

protected:
    bool ChoiceMade() const override;
    QWidget *FirstControl() const override;

private:
    QGroupBox *Rg1Pruefart = nullptr;
    QRadioButton *FItems[3] = {};
    QButtonGroup *FItemGroup = nullptr;
};
