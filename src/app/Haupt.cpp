#include "app/Haupt.h"

#include "app/LogView.h"
#include "app/ProgramTitle.h"
#include "data/KeyText.h"
#include "data/RandomSource.h"
#include "keyboard/CaptureControl.h"
#include "keyboard/TastavoxHookThread.h"
#include "settings/SettingsPersistence.h"
#include "settings/WidgetSettingsWindow.h"
#include "speech/TolkSRD.h"
#include "speech/ZkSpeech.h"
#include "ui/Layout.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QThread>

namespace {

void StartIfStopped(QTimer &timer)
{
    if (!timer.isActive())
        timer.start();
}

void InitTimer(QTimer &timer, int interval, TForm1 *form, void (TForm1::*handler)())
{
    timer.setSingleShot(true);
    timer.setInterval(interval);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, form, handler);
}

} // namespace

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    ShowErrorBox = [this](const QString &text) {
        QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kProgramTitle), text, QMessageBox::Ok, this);
        box.setAccessibleDescription(text);
        box.exec();
    };
    FormCreate();
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::FormCreate()
{
    setObjectName(QStringLiteral("Form1"));
    IsClosing = false;
    FShutdownPrepared = false;
    resize(1200, 900);
    setMinimumSize(1000, 700);

    EinstellungenStartwerte();
    SeedRandomFromClock();

    CreateControls();
    CreateMenus();
    RichEdit1->Clear();
    CaptionZuweisen();
    TimeoutS = false;

    FKeyNames = std::make_unique<TKeyNames>();
    FKeyText = std::make_unique<TKeyText>();
    FShortcuts = std::make_unique<TShortcuts>(FKeyNames.get());
    FSpokenTexts = std::make_unique<TSpokenTexts>(*FKeyText, *FShortcuts);

    InitTimer(Timer2Beenden, 1, this, &TForm1::Timer2BeendenTimer);
    InitTimer(Timer4Timeout, 1000, this, &TForm1::Timer4TimeoutTimer);
    InitTimer(Timer5VoicePlay, 1, this, &TForm1::Timer5VoicePlayTimer);
    InitTimer(Timer6TimeoutS, 500, this, &TForm1::Timer6TimeoutSTimer);
    InitTimer(Timer7TolkStop, 100, this, &TForm1::Timer7TolkStopTimer);
    InitTimer(Timer8ShortcutStop, 1500, this, &TForm1::Timer8ShortcutStopTimer);

    ResetShortcutState();
    FShortcutFragePruefart = 0;
    ResetPruefung();

    // A hook that cannot be installed ends the creation here: the error
    // leaves the constructor and the program body reports it.
    FCapture = new TCaptureControl(this);
    FCapture->SetWindows(this, RichEdit1);
    FCapture->KeyModeKey = [this](const TKeyStruct &key, bool released, bool ctrlHeld, bool altHeld) {
        HandleKeyModeEvent(key, released, ctrlHeld, altHeld);
    };
    FCapture->TrackShortcutKey = [this](const TKeyStruct &key) { TrackShortcutKey(key); };
    FCapture->PruefungEndPending = [this] { return FPruefungEndPending; };
    FCapture->CaptureSwitchedOn = [this] { CaptureSwitchedOn(); };
    FCapture->CaptureSwitchedOff = [this] { CaptureSwitchedOff(); };
    AnyModifierDown = [this] { return FCapture->AnyModifierDown(); };
    AnyLockKeyDown = [this] { return FCapture->AnyLockKeyDown(); };
    FCapture->CreateKeyHook(this, winId());
    FCapture->InstallApplicationEventFilter();

    FModus = mStop;
    FReText.clear();
    UpdateStatustext();
    ClearKeyRecs();

    FSpeech = std::make_unique<TSpeech>();
    FSpeech->SetOnStartStream([this](void *, int, const QVariant &) { SpeechStartStream(); });
    FSpeech->SetOnEndStream([this](void *, int, const QVariant &) { SpeechEndStream(); });

    FTolkSRD = std::make_unique<TTolkSRD>();
    try {
        FTolkSRD->Load();
    } catch (const std::exception &e) {
        // Without a screen reader driver the trainer still speaks with its own voices.
        qWarning("Bildschirmleser-Ausgabe nicht verfügbar: %s", e.what());
    }
}

void TForm1::CreateControls()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);

    RichEdit1 = new TLogView(central);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    FPopupMenu1 = new QMenu(this);
    FPopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *copyAll = FPopupMenu1->addAction(QStringLiteral("Alles &kopieren"));
    copyAll->setObjectName(QStringLiteral("Pu1AllesKopieren"));
    connect(copyAll, &QAction::triggered, RichEdit1, &TLogView::CopyAll);
    connect(FPopupMenu1, &QMenu::aboutToShow, this,
            [this, copyAll] { copyAll->setEnabled(!RichEdit1->AllText().isEmpty()); });
    connect(RichEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (RichEdit1->contextMenuPolicy() == Qt::CustomContextMenu && FModus == mStop)
            FPopupMenu1->exec(RichEdit1->mapToGlobal(pos));
    });

    auto makeButton = [central](const char *name, int tag) {
        auto *button = new QPushButton(central);
        button->setObjectName(QString::fromLatin1(name));
        button->setProperty("Tag", tag);
        return button;
    };
    Btn1Erforschung = makeButton("Btn1Erforschung", 1);
    Btn2Pruefung = makeButton("Btn2Pruefung", 2);
    Btn3Stoppen = makeButton("Btn3Stoppen", 3);
    Btn5ShortcutErforschung = makeButton("Btn5ShortcutErforschung", 1);
    Btn6ShortcutPruefung = makeButton("Btn6ShortcutPruefung", 2);
    Btn4Beenden = makeButton("Btn4Beenden", 4);
    for (QPushButton *button : {Btn1Erforschung, Btn2Pruefung, Btn3Stoppen, Btn4Beenden})
        connect(button, &QPushButton::clicked, this, [this, button] { Btn1_4Clicks(button->property("Tag").toInt()); });
    for (QPushButton *button : {Btn5ShortcutErforschung, Btn6ShortcutPruefung})
        connect(button, &QPushButton::clicked, this,
                [this, button] { MenuAktShortcutClick(button->property("Tag").toInt()); });

    StatusPanel = new QLabel(this);
    StatusPanel->setObjectName(QStringLiteral("StatusBar1"));
    StatusPanel->setAlignment(Qt::AlignCenter);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(StatusPanel, 1);

    // Tab order: the log first, then the buttons row by row.
    setTabOrder(RichEdit1, Btn1Erforschung);
    setTabOrder(Btn1Erforschung, Btn2Pruefung);
    setTabOrder(Btn2Pruefung, Btn3Stoppen);
    setTabOrder(Btn3Stoppen, Btn5ShortcutErforschung);
    setTabOrder(Btn5ShortcutErforschung, Btn6ShortcutPruefung);
    setTabOrder(Btn6ShortcutPruefung, Btn4Beenden);
}

void TForm1::CreateMenus()
{
    // Shortcut keys act as if their submenu had been opened first: the
    // opening handler runs, and the item acts only when it is then enabled.
    // So they are window shortcuts of ours, and the menu shows their text.
    auto addItem = [this](QMenu *menu, const char *name, const QString &caption, const QKeySequence &key,
                          std::function<void()> opening, std::function<void()> action) {
        QAction *item = menu->addAction(key.isEmpty() ? caption : caption + u'\t' + key.toString(QKeySequence::NativeText));
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, action);
        if (!key.isEmpty()) {
            auto *shortcut = new QShortcut(key, this);
            connect(shortcut, &QShortcut::activated, this, [item, opening] {
                if (opening)
                    opening();
                if (item->isEnabled())
                    item->trigger();
            });
        }
        return item;
    };

    QMenu *datei = menuBar()->addMenu(QStringLiteral("&Datei"));
    datei->setObjectName(QStringLiteral("MenuDatei"));
    MenuDateiBeenden = addItem(datei, "MenuDateiBeenden", QStringLiteral("&Beenden"), QKeySequence(Qt::ALT | Qt::Key_F4),
                               nullptr, [this] { Btn1_4Clicks(4); });

    MenuAkt = menuBar()->addMenu(QStringLiteral("A&ktionen"));
    MenuAkt->setObjectName(QStringLiteral("MenuAkt"));
    connect(MenuAkt, &QMenu::aboutToShow, this, &TForm1::MenuAktClick);
    auto aktOpening = [this] { MenuAktClick(); };
    MenuAktErforschung = addItem(MenuAkt, "MenuAktErforschung", QStringLiteral("Tasten &erforschen"),
                                 QKeySequence(Qt::CTRL | Qt::Key_E), aktOpening, [this] { Btn1_4Clicks(1); });
    MenuAktPruefung = addItem(MenuAkt, "MenuAktPruefung", QStringLiteral("Tasten &prüfen"),
                              QKeySequence(Qt::CTRL | Qt::Key_P), aktOpening, [this] { Btn1_4Clicks(2); });
    MenuAktShortcutErforschung = addItem(MenuAkt, "MenuAktShortcutErforschung", QStringLiteral("Shortcuts e&rforschen"),
                                         QKeySequence(Qt::CTRL | Qt::Key_R), aktOpening,
                                         [this] { MenuAktShortcutClick(1); });
    MenuAktShortcutPruefung = addItem(MenuAkt, "MenuAktShortcutPruefung", QStringLiteral("Shortc&uts prüfen"),
                                      QKeySequence(Qt::CTRL | Qt::Key_U), aktOpening, [this] { MenuAktShortcutClick(2); });
    MenuAktStoppen = addItem(MenuAkt, "MenuAktStoppen", QStringLiteral("&Stoppen"), QKeySequence(), nullptr,
                             [this] { Btn1_4Clicks(3); });

    QMenu *einst = menuBar()->addMenu(QStringLiteral("&Einstellungen"));
    einst->setObjectName(QStringLiteral("MenuEinst"));
    MenuEinstPruefOpt = addItem(einst, "MenuEinstPruefOpt", QStringLiteral("Tasten-&Prüfung..."), QKeySequence(), nullptr,
                                [] {});
    MenuEinstShortcutOpt = addItem(einst, "MenuEinstShortcutOpt", QStringLiteral("S&hortcut-Prüfung..."), QKeySequence(),
                                   nullptr, [] {});
    MenuEinstDateien = einst->addMenu(QStringLiteral("&Tastenbeschreibungsdatei auswählen"));
    MenuEinstDateien->setObjectName(QStringLiteral("MenuEinstDateien"));
    MenuEinstShortcutDateien = einst->addMenu(QStringLiteral("Shortcut&datei auswählen"));
    MenuEinstShortcutDateien->setObjectName(QStringLiteral("MenuEinstShortcutDateien"));
    MenuEinstSounds = einst->addAction(QStringLiteral("Sounds &wiedergeben"));
    MenuEinstSounds->setObjectName(QStringLiteral("MenuEinstSounds"));
    MenuEinstSounds->setCheckable(true);
    connect(MenuEinstSounds, &QAction::triggered, this, [this] {
        Einstellungen.SoundS = MenuEinstSounds->isChecked();
        RegistryLadenSpeichern(false);
    });
}

void TForm1::CaptionZuweisen()
{
    const QString title = QString::fromUtf8(kProgramTitle);
    setWindowTitle(title);
    QApplication::setApplicationDisplayName(QString());
    const struct {
        QPushButton *button;
        const char *caption;
        const char *hint;
    } captions[] = {
        {Btn1Erforschung, "Tasten erforschen", "Startet die Erforschung einzelner Tasten"},
        {Btn2Pruefung, "Tasten prüfen", "Startet die Prüfung einzelner Tasten"},
        {Btn5ShortcutErforschung, "Shortcuts erforschen", "Startet die Erforschung von Shortcuts"},
        {Btn6ShortcutPruefung, "Shortcuts prüfen", "Startet die Prüfung von Shortcuts"},
        {Btn3Stoppen, "Stoppen", "Stoppt die laufende Lernart"},
        {Btn4Beenden, "&Beenden", "Beendet die Anwendung"},
    };
    for (const auto &c : captions) {
        c.button->setText(QString::fromUtf8(c.caption));
        c.button->setToolTip(QString::fromUtf8(c.hint));
        c.button->setAccessibleDescription(QString::fromUtf8(c.hint));
    }
}

void TForm1::SchalterEinrichten()
{
    const QFont font = ToQFont(DisplayFont);
    QPushButton *buttons[] = {Btn1Erforschung, Btn2Pruefung, Btn3Stoppen, Btn5ShortcutErforschung,
                              Btn6ShortcutPruefung, Btn4Beenden};
    QString longest;
    int buttonHeight = 0;
    for (QPushButton *button : buttons) {
        const QFont buttonFont = button->font();
        buttonHeight = ControlHeightFor(&buttonFont, TControlKind::PushButton);
        button->setFixedHeight(buttonHeight);
        const QString caption = StripAccelerators(button->text());
        if (caption.size() > longest.size())
            longest = caption;
    }
    const int w = PaddedTextWidth(&font, longest + QStringLiteral("MMM"));
    for (QPushButton *button : buttons)
        button->setFixedWidth(w);

    const QFont statusFont = StatusPanel->font();
    statusBar()->setFixedHeight(ControlHeightFor(&statusFont, TControlKind::StatusBar));

    QWidget *client = centralWidget();
    if (client->width() < 3 * w + 40)
        resize(width() + (3 * w + 40 - client->width()), height());
    const int cw = std::max(client->width(), 3 * w + 40);
    const int clientHeight = client->height();
    const int logHeight = std::max(0, clientHeight - 2 * buttonHeight - 30);
    RichEdit1->setGeometry(10, 10, cw - 20, logHeight);
    const int gap = (cw - 3 * w) / 4;
    const int row1 = RichEdit1->geometry().bottom() + 1 + 10;
    Btn1Erforschung->move(gap, row1);
    Btn2Pruefung->move(w + 2 * gap, row1);
    Btn3Stoppen->move(2 * w + 3 * gap, row1);
    const int row2 = row1 + buttonHeight + 10;
    Btn5ShortcutErforschung->move(gap, row2);
    Btn6ShortcutPruefung->move(w + 2 * gap, row2);
    Btn4Beenden->move(2 * w + 3 * gap, row2);
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TForm1::FormShow()
{
    FCapture->FormShow();
    // Before anything else changes the window: loading sets the stored size
    // on the normal window and maximises it itself.
    RegistryLadenSpeichern(true);
    const QFont font = ToQFont(DisplayFont);
    for (QWidget *w : std::initializer_list<QWidget *>{RichEdit1, StatusPanel, Btn1Erforschung, Btn2Pruefung,
                                                         Btn3Stoppen, Btn4Beenden, Btn5ShortcutErforschung,
                                                         Btn6ShortcutPruefung})
        w->setFont(font);
    SchalterEinrichten();

    EnableModeButtons();
    Btn3Stoppen->setEnabled(false);
    MenuAktShortcutErforschung->setEnabled(Btn5ShortcutErforschung->isEnabled());
    MenuAktShortcutPruefung->setEnabled(Btn6ShortcutPruefung->isEnabled());
    MenuEinstSounds->setChecked(Einstellungen.SoundS);

    const bool keyDataMissing = FKeyNames->Count() < 2 || FKeyText->Count() < 1;
    const bool shortcutsMissing = !FShortcuts || FShortcuts->Count() < 1;
    if (keyDataMissing || shortcutsMissing) {
        // After the window is on screen, so the boxes have a visible owner.
        QTimer::singleShot(0, this, [this, keyDataMissing, shortcutsMissing] {
            if (keyDataMissing)
                ShowErrorBox(QStringLiteral("Die Tastendaten konnten nicht vollständig geladen werden.\r\n"
                                            "Erforschung und Prüfung sind deshalb nicht verfügbar."));
            if (shortcutsMissing)
                ShowErrorBox(QStringLiteral("Die Shortcutliste konnte nicht geladen werden.\r\n"
                                            "Shortcut-Erforschung und Shortcut-Prüfung sind deshalb nicht verfügbar."));
        });
    }
}

void TForm1::EnableModeButtons()
{
    const bool keyData = FKeyNames->Count() >= 2 && FKeyText->Count() >= 1;
    Btn1Erforschung->setEnabled(keyData);
    Btn2Pruefung->setEnabled(keyData);
    const bool shortcuts = FShortcuts && FShortcuts->Count() >= 1;
    Btn5ShortcutErforschung->setEnabled(shortcuts);
    Btn6ShortcutPruefung->setEnabled(shortcuts);
}

void TForm1::MenuAktClick()
{
    MenuAktErforschung->setEnabled(Btn1Erforschung->isEnabled());
    MenuAktPruefung->setEnabled(Btn2Pruefung->isEnabled());
    MenuAktShortcutErforschung->setEnabled(Btn5ShortcutErforschung->isEnabled());
    MenuAktShortcutPruefung->setEnabled(Btn6ShortcutPruefung->isEnabled());
    MenuAktStoppen->setEnabled(Btn3Stoppen->isEnabled());
}

void TForm1::WaitUntilKeysUp()
{
    // The release of a modifier must reach this program, not the next one to
    // get the focus.
    while (AnyModifierDown() || AnyLockKeyDown()) {
        QThread::msleep(1);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void TForm1::Btn1_4Clicks(int tag)
{
    WaitUntilKeysUp();
    switch (tag) {
    case 1: SetModus(mErforschung); break;
    case 2: SetModus(mPruefung); break;
    case 3: SetModus(mStop); break;
    default: close(); return;
    }
    if (tag == 1 || tag == 2)
        Timer7TolkStop.start();
}

void TForm1::MenuAktShortcutClick(int tag)
{
    WaitUntilKeysUp();
    switch (tag) {
    case 1: SetModus(mShortcutErforschung); break;
    case 2: SetModus(mShortcutPruefung); break;
    default: return;
    }
    Timer7TolkStop.start();
}

void TForm1::Timer2BeendenTimer()
{
    Timer2Beenden.stop();
    if (FShutdownPrepared)
        return;
    if (AnyModifierDown() || AnyLockKeyDown()) {
        Timer2Beenden.start();
        return;
    }
    close();
}

void TForm1::PostToSelf(int type)
{
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(type)));
}

bool TForm1::event(QEvent *event)
{
    if (FCapture && FCapture->HandleHookKeyEvent(event))
        return true;
    switch (static_cast<int>(event->type())) {
    case WM_STOP_REQUEST:
        if (!IsClosing && FModus != mStop)
            SetModus(mStop);
        return true;
    case WM_CLOSE_REQUEST:
        if (!IsClosing) {
            IsClosing = true;
            for (QTimer *timer : {&Timer2Beenden, &Timer4Timeout, &Timer5VoicePlay, &Timer6TimeoutS, &Timer7TolkStop,
                                  &Timer8ShortcutStop})
                timer->stop();
            FCapture->CloseRequest();
            Timer2Beenden.start();
        }
        return true;
    case WM_RELAY_CLOSE:
        if (!IsClosing)
            MenuDateiBeenden->trigger();
        return true;
    case WM_RELAY_SETFOCUS:
        if (!IsClosing) {
            if (isMinimized())
                showNormal();
            raise();
            activateWindow();
        }
        return true;
    default:
        return QMainWindow::event(event);
    }
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (!FShutdownPrepared && !IsClosing && (AnyModifierDown() || AnyLockKeyDown())) {
        // Closed from outside (the window manager's Alt+F4) while keys are
        // down: leave once they are up, through the close request's path.
        event->ignore();
        PostToSelf(WM_CLOSE_REQUEST);
        return;
    }
    const bool firstClose = !FShutdownPrepared;
    PrepareShutdown();
    if (firstClose)
        RegistryLadenSpeichern(false);
    event->accept();
}

void TForm1::RegistryLadenSpeichern(bool LadenS)
{
    TWidgetSettingsWindow window(*this);
    ::RegistryLadenSpeichern(LadenS, TSettingsPorts{window, *FKeyText, FShortcuts.get(),
                                                    [this](int ms) { Timer4Timeout.setInterval(ms); },
                                                    [this] { SetStimme(*FSpeech, Einstellungen); },
                                                    [this](bool on) { MenuEinstSounds->setChecked(on); }});
}

void TForm1::PrepareShutdown()
{
    if (FShutdownPrepared)
        return;
    FShutdownPrepared = true;
    IsClosing = true;
    for (QTimer *timer : {&Timer2Beenden, &Timer4Timeout, &Timer5VoicePlay, &Timer6TimeoutS, &Timer7TolkStop,
                          &Timer8ShortcutStop})
        timer->stop();
    FShortcutStopPending = false;
    // Capture off, the hook thread ended and its queued keys purged, before
    // sound, voice and screen reader are silenced.
    if (FCapture)
        FCapture->PrepareShutdown();
    PlayCue(0);
    if (FSpeech) {
        FSpeech->SetOnStartStream(nullptr);
        FSpeech->SetOnEndStream(nullptr);
        FSpeech->Stop();
    }
    if (FTolkSRD) {
        try {
            FTolkSRD->Stop();
        } catch (...) {
            // A screen reader's trouble must not stop the program from ending.
        }
    }
}

void TForm1::FormDestroy()
{
    PrepareShutdown();
    FSpokenTexts.reset();
    FShortcuts.reset();
    FKeyNames.reset();
    FKeyText.reset();
    FSpeech.reset();
    FTolkSRD.reset();
}

void TForm1::ClearKeyRecs()
{
    AktKey = {};
    MerkAktKey = {};
    FindKey = {};
}

void TForm1::BeepDefault()
{
    QApplication::beep();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (!IsClosing && isVisible() && !isMinimized())
        SchalterEinrichten();
}
