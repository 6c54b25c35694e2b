// StimmeDlgC: the voice, volume and rate dialog TStimmeDlg, a modal Qt dialog.
#pragma once

#include "settings/DatenC.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class DigitField;
class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class SpinButtons;
class TSpeech;

// The user picks a voice (or "Keine": the screen reader speaks), its volume
// and its rate, and hears each choice at once through a speech facade of the
// dialog's own; the main window's voice is touched only by whoever runs the
// dialog, after OK.
class TStimmeDlg : public QDialog {
    Q_OBJECT
public:
    // Hands a text to the screen reader without interrupting it.
    using TAnnounce = std::function<void(const QString &text)>;
    // Makes the dialog's own speech facade; the platform's voices by default.
    using TSpeechFactory = std::function<std::unique_ptr<TSpeech>()>;

    TStimmeDlg(TAnnounce announce, QWidget *owner, TSpeechFactory speech = {});
    ~TStimmeDlg() override;

    // Before showing: the voice list afresh, the stored voice selected (or
    // "Keine" when no voice lists it), volume and rate. Plays nothing.
    void SetEinstellungen(const TEinstellungen &AEinstellungen);
    // After OK: the record given to SetEinstellungen with the three voice
    // fields as chosen.
    TEinstellungen GetEinstellungen() const;

    void StimmenEinlesen();
    // Volume and rate can be changed only for a voice, not for "Keine".
    void VolumeRateEinAusClick();

    void CaptionZuweisen();
    void SetTabOrders();
    void SchriftartZuweisen();
    void SchalterEinrichten();
    // Centres the dialog on its owner's window; without one it stays put.
    void FensterEinrichten();

    // The descriptions in list order; entry 0 is empty and stands for "Keine".
    const QStringList &Stimmen() const { return StimmenSl; }
    TSpeech &DialogSpeech() const { return *Speech; }

    void setVisible(bool visible) override;

    static constexpr int LabelSpacing = 5;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void FormShow();
    void FormClose();
    int SelectedRow() const;
    // Selects the first row listing the description (any letter case), or
    // "Keine", and scrolls it into view.
    void SelectVoice(const QString &description);
    // The speech server's voice list came (anew): the list is rebuilt.
    void VoicesListed();
    // Sender null: asked from code, played whatever has the focus.
    void Lv1StimmenClick(QObject *Sender);
    void Lv1StimmenSelectItem(int row);
    void Lv1StimmenEnter();
    void Lv1StimmenExit();
    void Le1VolumeExit();
    void Le2RateExit();
    void LeVolumeRateEnters(int Tag);
    void LesKeyDown(int Tag, QKeyEvent *Key, bool &handled);
    void UdsChanging();
    void Timer1SprechenTimer();
    void PopupMenu1Popup();
    void Pu1StimmentestClick();
    void ShowPopupMenu1(QWidget *control, const QPoint &pos);

    QListWidget *Lv1Stimmen = nullptr;
    QLabel *Le1VolumeLabel = nullptr;
    DigitField *Le1Volume = nullptr;
    SpinButtons *Ud1Volume = nullptr;
    QLabel *Le2RateLabel = nullptr;
    DigitField *Le2Rate = nullptr;
    SpinButtons *Ud2Rate = nullptr;
    QPushButton *Btn1OK = nullptr;
    QPushButton *Btn2Abbrechen = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Pu1Stimmentest = nullptr;
    QTimer Timer1Sprechen;
    QTimer FSelectItem;

    std::unique_ptr<TSpeech> Speech;
    QStringList StimmenSl;
    bool InStimmenS = false;
    // The user moved in the list since it was filled from the settings.
    bool FSelectionMoved = false;
    bool FRefilling = false;
    TEinstellungen FEinstellungen;
    TAnnounce FAnnounce;
};
