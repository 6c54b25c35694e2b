// The main window of the trainer: a Qt main window; the learning modes it hosts are in LearningModes.h.
#pragma once

#include "keyboard/CaptureControl.h"
#include "relay/RelayMessages.h"
#include "settings/DatenC.h"
#include "speech/SoundCues.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;
class QShortcut;
class TKeyNames;
class TKeyText;
class TLogView;
class TLearningModes;
class TShortcuts;
class TSpeech;
class TTolkSRD;

// Private messages of the main window, as posted event types; those of the
// relay (WM_RELAY_CLOSE, WM_RELAY_SETFOCUS) come with its header.
constexpr int WM_STOP_REQUEST = 0x800A;
constexpr int WM_CLOSE_REQUEST = 0x800B;

// The main window: owns the catalogues, the learning modes, the speech and
// capture objects, and is the window the modes run in.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // keyboard: where capture and key state come from; the desktop's by default.
    explicit TForm1(TKeyboardSources keyboard = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    // Set once the program is closing; handlers then return at once.
    bool IsClosing = false;

    // The learning modes that run in this window, owned.
    TLearningModes &Modes() const { return *FModes; }
    TModus Modus() const;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class ModesHost;

    // Life cycle.
    void FormCreate(TKeyboardSources keyboard);
    void FormShow();
    void FormDestroy();
    void PrepareShutdown();
    void CreateControls();
    void CreateMenus();
    void EnableModeButtons();
    void ShowErrorBox(const QString &text);
    // Loads (true) or saves (false) every setting.
    void RegistryLadenSpeichern(bool LadenS);
    // The stored voice is looked up once the window is on screen: the voice
    // lists are read beside it (speech-dispatcher's espeak-ng module lists
    // some 13,000 voices), which on a machine of few cores would hold the
    // window back. Until the voice is there, the screen reader speaks.
    void SetStimmeOnceShown();
    void SetPendingStimme();

    // Layout and placement, all from DisplayFont and BackColor.
    void ApplyInitialSize(int width, int height, int minWidth, int minHeight, int maxWidth, int maxHeight);
    void CaptionZuweisen();
    void SchriftartZuweisen();
    void SchalterEinrichten();
    void FensterEinrichten();
    // Gives the focus back to MerkActiveControl.
    void SetActiveControl();

    // Data-file menus.
    void DateiMenusEinrichten();
    void DateiMenusMarkieren();
    static void MenuLeeren(QMenu *menu);

    // Handlers of the controls, menus and timers.
    void Btn1_4Clicks(int tag);
    void MenuAktShortcutClick(int tag);
    void MenuAktClick();
    void MenuAnsSchriftartClick();
    void MenuEinstClick();
    void MenuEinstSoundsClick();
    void MenuEinstStimmeClick();
    void MenuEinstPruefOptClick();
    void MenuEinstShortcutOptClick();
    void MenuEinstKeyTextDateiClick(QObject *Sender);
    void MenuEinstShortcutDateiClick(QObject *Sender);
    void MenuHilfeClick();
    void MenuHilfeHilfeClick();
    void MenuHilfeKurztastenClick();
    void MenuHilfeHistoryClick();
    void MenuHilfeMailClick();
    void MenuHilfeHomepageClick();
    void MenuHilfeSpendenClick();
    void MenuHilfeUpdateClick();
    void MenuHilfeInfoClick();
    void PopupMenu1Popup();
    void Pu1AllesKopierenClick();
    void Timer2BeendenTimer();

    template <class TDialog> bool RunTestOptionsDialog();
    // The font dialog's part of MenuAnsSchriftartClick; true when confirmed.
    bool RunFontDialog();
    // Physically held right now: a modifier, or a lock key (the key itself).
    bool AnyModifierDown();
    bool AnyLockKeyDown();
    void WaitUntilKeysUp();
    void PostToSelf(int type);
    // The window's side of a mode switch.
    void ModeChanged(TModus modus);
    bool VoiceInUse() const;

    // Controls and timers, by the names the rest of the program knows;
    // tests find them by these object names.
    TLogView *RichEdit1 = nullptr;
    QLabel *StatusPanel = nullptr;
    QPushButton *Btn1Erforschung = nullptr;
    QPushButton *Btn2Pruefung = nullptr;
    QPushButton *Btn3Stoppen = nullptr;
    QPushButton *Btn4Beenden = nullptr;
    QPushButton *Btn5ShortcutErforschung = nullptr;
    QPushButton *Btn6ShortcutPruefung = nullptr;
    QTimer Timer2Beenden;

    // Main menu and context menu.
    QMenu *MenuDatei = nullptr;
    QAction *MenuDateiBeenden = nullptr;
    QMenu *MenuAkt = nullptr;
    QAction *MenuAktErforschung = nullptr;
    QAction *MenuAktPruefung = nullptr;
    QAction *MenuAktShortcutErforschung = nullptr;
    QAction *MenuAktShortcutPruefung = nullptr;
    QAction *MenuAktStoppen = nullptr;
    QMenu *MenuAns = nullptr;
    QAction *MenuAnsSchriftart = nullptr;
    QMenu *MenuEinst = nullptr;
    QAction *MenuEinstStimme = nullptr;
    QAction *MenuEinstPruefOpt = nullptr;
    QAction *MenuEinstShortcutOpt = nullptr;
    QMenu *MenuEinstDateien = nullptr;
    QMenu *MenuEinstShortcutDateien = nullptr;
    QAction *MenuEinstSounds = nullptr;
    QMenu *MenuHilfe = nullptr;
    QAction *MenuHilfeHilfe = nullptr;
    QAction *MenuHilfeKurztasten = nullptr;
    QAction *MenuHilfeHistory = nullptr;
    QAction *MenuHilfeMail = nullptr;
    QAction *MenuHilfeHomepage = nullptr;
    QAction *MenuHilfeSpenden = nullptr;
    QAction *MenuHilfeUpdate = nullptr;
    QAction *MenuHilfeInfo = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Pu1AllesKopieren = nullptr;

    QPointer<QWidget> MerkActiveControl;
    bool FShutdownPrepared = false;
    bool FShown = false;
    bool FExposed = false;
    bool FStimmePending = false;

    std::unique_ptr<TKeyNames> FKeyNames;
    std::unique_ptr<TKeyText> FKeyText;
    std::unique_ptr<TShortcuts> FShortcuts;
    std::unique_ptr<ModesHost> FModesHost;
    std::unique_ptr<TLearningModes> FModes;
    std::unique_ptr<TSpeech> FSpeech;
    std::unique_ptr<TTolkSRD> FTolkSRD;
    TCaptureControl *FCapture = nullptr;
    TSoundCues FSoundCues;
    QActionGroup *FKeyTextDateiGruppe = nullptr;
    QActionGroup *FShortcutDateiGruppe = nullptr;
    // The minimum width of the start size rule; the layout may raise it.
    int FStartMinimumWidth = 0;
    bool FInLayout = false;
};
