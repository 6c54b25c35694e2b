// PruefOptDlgC: the key-test options dialog TPruefOptDlg, a modal Qt dialog.
#pragma once

#include "settings/DatenC.h"
#include "settings/TestOptionsDialog.h"

class QCheckBox;

// Which key groups the key test asks, its thinking time and its number of
// questions. OK needs at least one key group.
class TPruefOptDlg : public TestOptionsDialog {
    Q_OBJECT
public:
    TPruefOptDlg(TAnnounce announce, QWidget *owner);

    void CaptionZuweisen();
    void SchriftartZuweisen() override;
    void SchalterEinrichten();

    // The check boxes from the three lowest bits of KeyFlags, the fields from
    // KeyTimeout in whole seconds and KeyFragen.
    void LoadFrom(const TEinstellungen &settings);
    // KeyFlags (only the three bits), KeyTimeout and KeyFragen as confirmed.
    void StoreInto(TEinstellungen &settings) const;

protected:
    bool ChoiceMade() const override;
    QWidget *FirstControl() const override;

private:
    QCheckBox *Cb1Zeichen = nullptr;
    QCheckBox *Cb2Nummernblock = nullptr;
    QCheckBox *Cb3Sonstige = nullptr;
};
