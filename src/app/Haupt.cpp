#include "app/Haupt.h"

#include "app/HelpMenu.h"
#include "app/LearningModes.h"
#include "app/LearningModesHost.h"
#include "app/LogView.h"
#include "app/ProgramTitle.h"
#include "data/DataFolder.h"
#include "data/KeyText.h"
#include "data/RandomSource.h"
#include "keyboard/CaptureControl.h"
#include "keyboard/TastavoxHookThread.h"
#include "platform/registry/RegistryKey.h"
#include "settings/BackFontDlgC.h"
#include "settings/PruefOptDlgC.h"
#include "settings/SettingsPersistence.h"
#include "settings/ShortcutOptDlgC.h"
#include "settings/StimmeDlgC.h"
#include "settings/WidgetSettingsWindow.h"
#include "speech/Sapi5_1.h"
#include "speech/Sapi5_4.h"
#include "speech/TolkSRD.h"
#include "speech/ZkSpeech.h"
#include "ui/Foreground.h"
#include "ui/Layout.h"
#include "ui/Menus.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QThread>
#include <QWindow>

namespace {

// How long a start or stop from the controls waits for held keys to come up.
constexpr qint64 kKeysUpPatienceMs = 2000;
// How long after its start the window takes its stored voice even when the
// desktop has not reported it on screen.
constexpr int kStimmeAtTheLatestMs = 1000;

} // namespace

// The window as the learning modes see it.
class TForm1::ModesHost final : public TLearningModesHost {
public:
    explicit ModesHost(TForm1 &form) : FForm(form) {}

    bool IsClosing() const override { return FForm.IsClosing; }
    void LogClear() override { FForm.RichEdit1->Clear(); }
    void LogAppend(const QString &entry, TAnnouncement how) override
    {
        // The user's screen reader says the entry and shows it in braille.
        // Where none is found, the entry is still offered the way a screen
        // reader without a remote control notices it. Handed over before it
        // is written, so that the announcement leaves ahead of anything the
        // writing sets off.
        if (how != TAnnouncement::Silent)
            Announce(entry, how == TAnnouncement::ReplacingPrevious);
        FForm.RichEdit1->AppendEntry(entry);
    }
    void TellScreenReader(const QString &text) override { Announce(text, true); }
    void LogCaretToLastLineStart() override { FForm.RichEdit1->CaretToLastLineStart(); }
    QString LogText() const override { return FForm.RichEdit1->AllText(); }
    void SetStatusText(const QString &text) override { FForm.StatusPanel->setText(text); }
    void ModeChanged(TModus modus) override { FForm.ModeChanged(modus); }
    void FocusLogView() override
    {
        if (FForm.isVisible())
            FForm.RichEdit1->setFocus();
    }
    // Any number but 1 to 5 only stops the cue still playing.
    void PlayCue(int cue) override { FForm.FSoundCues.PlayCue(cue); }
    bool VoiceInUse() const override { return FForm.VoiceInUse(); }
    bool SpeakWithVoice(const QString &text) override { return FForm.FSpeech->SpeakReplace(text); }
    void StopScreenReader() override
    {
        if (FForm.IsClosing || !FForm.FTolkSRD || !VoiceInUse())
            return;
        try {
            FForm.FTolkSRD->Stop();
        } catch (...) {
            // Silencing the screen reader is a courtesy; its failure changes nothing here.
        }
    }
    void RequestStop() override { FForm.PostToSelf(WM_STOP_REQUEST); }
    void RequestClose() override { FForm.PostToSelf(WM_CLOSE_REQUEST); }
    void Beep() override { QApplication::beep(); }

private:
    void Announce(const QString &entry, bool cutPrevious)
    {
        if (!FForm.FTolkSRD || !FForm.FTolkSRD->Output(entry, cutPrevious))
            FForm.RichEdit1->AnnounceToScreenReader(entry);
    }

    TForm1 &FForm;
};

TForm1::TForm1(TKeyboardSources keyboard, QWidget *parent) : QMainWindow(parent)
{
    FormCreate(std::move(keyboard));
}

void TForm1::ShowErrorBox(const QString &text)
{
    // The messages keep their line breaks as CR LF; a label shows LF.
    const QString shown = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kProgramTitle), shown, QMessageBox::Ok, this);
    box.setAccessibleDescription(shown);
    box.exec();
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::FormCreate(TKeyboardSources keyboard)
{
    setObjectName(QStringLiteral("Form1"));
    IsClosing = false;
    FShutdownPrepared = false;
    ApplyInitialSize(1200, 900, 1000, 700, 0, 0);

    ResetSettingsToDefaults();
    SeedRandomFromClock();

    CreateControls();
    CreateMenus();
    RichEdit1->Clear();
    CaptionZuweisen();

    FKeyNames = std::make_unique<TKeyNames>();
    FKeyText = std::make_unique<TKeyText>();
    FShortcuts = std::make_unique<TShortcuts>(FKeyNames.get());
    FModesHost = std::make_unique<ModesHost>(*this);
    FModes = std::make_unique<TLearningModes>(*FModesHost, *FKeyNames, *FKeyText, *FShortcuts);

    Timer2Beenden.setSingleShot(true);
    Timer2Beenden.setInterval(1);
    Timer2Beenden.setTimerType(Qt::PreciseTimer);
    connect(&Timer2Beenden, &QTimer::timeout, this, &TForm1::Timer2BeendenTimer);

    // A hook that cannot be installed ends the creation here: the error
    // leaves the constructor and the program body reports it.
    FCapture = new TCaptureControl(this, std::move(keyboard));
    FCapture->SetWindows(this, RichEdit1);
    FCapture->SetClient(FModes.get());
    FCapture->CreateKeyHook(this, winId());
    FCapture->InstallApplicationEventFilter();

    FModes->UpdateStatustext();
    // A screen reader reads the log view when it gets the focus, but never
    // the status bar: the description tells a new user how to begin. It is
    // set once and never changed, so no mode start makes it speak again.
    RichEdit1->setAccessibleDescription(FModes->StatusText());

    FSpeech = std::make_unique<TSpeech>();
    FSpeech->SetOnStartStream([this](void *, int, const QVariant &) { FModes->SpeechStartStream(); });
    FSpeech->SetOnEndStream([this](void *, int, const QVariant &) { FModes->SpeechEndStream(); });
    // The stored voice may come only after a mode started: the mode follows
    // the change as it does for a voice chosen in the dialog.
    FSpeech->SetOnAwaitedVoiceSelected([this] { FModes->VoiceApplied(); });

    FTolkSRD = std::make_unique<TTolkSRD>();
    try {
        FTolkSRD->Load();
    } catch (const std::exception &e) {
        // Without a screen reader driver the trainer still speaks with its own voices.
        qWarning("Bildschirmleser-Ausgabe nicht verfügbar: %s", e.what());
    }
}

void TForm1::ApplyInitialSize(int width, int height, int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    ::ApplyInitialSize(*this, width, height, minWidth, minHeight, maxWidth, maxHeight, WorkAreaOf(this));
    FStartMinimumWidth = minimumWidth();
}

void TForm1::CreateControls()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Client"));
    setCentralWidget(central);

    RichEdit1 = new TLogView(central);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pu1AllesKopieren = PopupMenu1->addAction(QStringLiteral("Alles &kopieren"));
    Pu1AllesKopieren->setObjectName(QStringLiteral("Pu1AllesKopieren"));
    connect(Pu1AllesKopieren, &QAction::triggered, this, &TForm1::Pu1AllesKopierenClick);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TForm1::PopupMenu1Popup);
    KeepDisabledItemsReachable(PopupMenu1);
    connect(RichEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (RichEdit1->contextMenuPolicy() == Qt::CustomContextMenu && Modus() == mStop)
            PopupMenu1->exec(RichEdit1->viewport()->mapToGlobal(pos));
    });

    // Component order: the layout takes the longest caption from the buttons in this order.
    auto makeButton = [central](const char *name, int tag) {
        auto *button = new QPushButton(central);
        button->setObjectName(QString::fromLatin1(name));
        button->setProperty("Tag", tag);
        return button;
    };
    Btn1Erforschung = makeButton("Btn1Erforschung", 1);
    Btn2Pruefung = makeButton("Btn2Pruefung", 2);
    Btn3Stoppen = makeButton("Btn3Stoppen", 3);
    Btn4Beenden = makeButton("Btn4Beenden", 4);
    Btn5ShortcutErforschung = makeButton("Btn5ShortcutErforschung", 1);
    Btn6ShortcutPruefung = makeButton("Btn6ShortcutPruefung", 2);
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

    // Tab order: the log first, then the buttons row by row as they stand.
    setTabOrder(RichEdit1, Btn1Erforschung);
    setTabOrder(Btn1Erforschung, Btn2Pruefung);
    setTabOrder(Btn2Pruefung, Btn3Stoppen);
    setTabOrder(Btn3Stoppen, Btn5ShortcutErforschung);
    setTabOrder(Btn5ShortcutErforschung, Btn6ShortcutPruefung);
    setTabOrder(Btn6ShortcutPruefung, Btn4Beenden);
}

void TForm1::CreateMenus()
{
    KeepDisabledItemsReachable(menuBar());

    auto addMenu = [this](QMenu *parent, const char *name, const QString &caption, void (TForm1::*opening)()) {
        QMenu *menu = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        KeepDisabledItemsReachable(menu);
        if (opening)
            connect(menu, &QMenu::aboutToShow, this, opening);
        return menu;
    };

    // A shortcut key acts as if its submenu had been opened and the item
    // chosen: the opening handler runs first, and the item acts only when it
    // is enabled then. A disabled action's own shortcut would never fire, so
    // the key is a shortcut of the window. The menu shows it after a tab in
    // the item's text, which also makes screen readers say it with the name
    // (in the words of Qt's German translation: "Strg+E").
    auto addItem = [this](QMenu *menu, const char *name, const QString &caption, const QKeySequence &key, int tag,
                          void (TForm1::*opening)(), std::function<void()> action) {
        QAction *item =
            menu->addAction(key.isEmpty() ? caption : caption + u'\t' + key.toString(QKeySequence::NativeText));
        item->setObjectName(QString::fromLatin1(name));
        if (tag != 0)
            item->setProperty("Tag", tag);
        connect(item, &QAction::triggered, this, std::move(action));
        if (!key.isEmpty()) {
            auto *shortcut = new QShortcut(key, this);
            shortcut->setObjectName(QString::fromLatin1(name) + QStringLiteral("Taste"));
            connect(shortcut, &QShortcut::activated, this, [this, item, opening] {
                if (IsClosing)
                    return;
                if (opening)
                    (this->*opening)();
                if (item->isEnabled() && item->isVisible())
                    item->trigger();
            });
        }
        return item;
    };

    MenuDatei = addMenu(nullptr, "MenuDatei", QStringLiteral("&Datei"), nullptr);
    MenuDateiBeenden = addItem(MenuDatei, "MenuDateiBeenden", QStringLiteral("&Beenden"),
                               QKeySequence(Qt::ALT | Qt::Key_F4), 4, nullptr, [this] { Btn1_4Clicks(4); });

    MenuAkt = addMenu(nullptr, "MenuAkt", QStringLiteral("A&ktionen"), &TForm1::MenuAktClick);
    MenuAktErforschung =
        addItem(MenuAkt, "MenuAktErforschung", QStringLiteral("Tasten &erforschen"), QKeySequence(Qt::CTRL | Qt::Key_E),
                1, &TForm1::MenuAktClick, [this] { Btn1_4Clicks(1); });
    MenuAktPruefung =
        addItem(MenuAkt, "MenuAktPruefung", QStringLiteral("Tasten &prüfen"), QKeySequence(Qt::CTRL | Qt::Key_P), 2,
                &TForm1::MenuAktClick, [this] { Btn1_4Clicks(2); });
    MenuAktShortcutErforschung =
        addItem(MenuAkt, "MenuAktShortcutErforschung", QStringLiteral("Shortcuts e&rforschen"),
                QKeySequence(Qt::CTRL | Qt::Key_R), 1, &TForm1::MenuAktClick, [this] { MenuAktShortcutClick(1); });
    MenuAktShortcutPruefung =
        addItem(MenuAkt, "MenuAktShortcutPruefung", QStringLiteral("Shortc&uts prüfen"),
                QKeySequence(Qt::CTRL | Qt::Key_U), 2, &TForm1::MenuAktClick, [this] { MenuAktShortcutClick(2); });
    MenuAktStoppen = addItem(MenuAkt, "MenuAktStoppen", QStringLiteral("&Stoppen"), QKeySequence(), 3, nullptr,
                             [this] { Btn1_4Clicks(3); });

    MenuAns = addMenu(nullptr, "MenuAns", QStringLiteral("&Ansicht"), nullptr);
    MenuAnsSchriftart = addItem(MenuAns, "MenuAnsSchriftart", QStringLiteral("&Schrifteinstellungen..."),
                                QKeySequence(), 0, nullptr, [this] { MenuAnsSchriftartClick(); });

    MenuEinst = addMenu(nullptr, "MenuEinst", QStringLiteral("&Einstellungen"), &TForm1::MenuEinstClick);
    MenuEinstStimme =
        addItem(MenuEinst, "MenuEinstStimme", QStringLiteral("&Stimme, Lautstärke und Geschwindigkeit..."),
                QKeySequence(), 0, nullptr, [this] { MenuEinstStimmeClick(); });
    MenuEinstPruefOpt = addItem(MenuEinst, "MenuEinstPruefOpt", QStringLiteral("Tasten-&Prüfung..."), QKeySequence(), 0,
                                nullptr, [this] { MenuEinstPruefOptClick(); });
    MenuEinstShortcutOpt = addItem(MenuEinst, "MenuEinstShortcutOpt", QStringLiteral("S&hortcut-Prüfung..."),
                                   QKeySequence(), 0, nullptr, [this] { MenuEinstShortcutOptClick(); });
    MenuEinstDateien =
        addMenu(MenuEinst, "MenuEinstDateien", QStringLiteral("&Tastenbeschreibungsdatei auswählen"), nullptr);
    MenuEinstShortcutDateien =
        addMenu(MenuEinst, "MenuEinstShortcutDateien", QStringLiteral("Shortcut&datei auswählen"), nullptr);
    MenuEinstSounds = addItem(MenuEinst, "MenuEinstSounds", QStringLiteral("Sounds &wiedergeben"), QKeySequence(), 0,
                              nullptr, [this] { MenuEinstSoundsClick(); });
    MenuEinstSounds->setCheckable(true);
    // Radio items: at most one file of each list carries the check mark.
    FKeyTextDateiGruppe = new QActionGroup(MenuEinstDateien);
    FKeyTextDateiGruppe->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    FShortcutDateiGruppe = new QActionGroup(MenuEinstShortcutDateien);
    FShortcutDateiGruppe->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);

    MenuHilfe = addMenu(nullptr, "MenuHilfe", QStringLiteral("&Hilfe"), &TForm1::MenuHilfeClick);
    MenuHilfeHilfe = addItem(MenuHilfe, "MenuHilfeHilfe", QStringLiteral("&Hilfe..."), QKeySequence(Qt::Key_F1), 0,
                             &TForm1::MenuHilfeClick, [this] { MenuHilfeHilfeClick(); });
    MenuHilfeKurztasten = addItem(MenuHilfe, "MenuHilfeKurztasten", QStringLiteral("&Kurztasten..."), QKeySequence(), 0,
                                  nullptr, [this] { MenuHilfeKurztastenClick(); });
    MenuHilfeHistory = addItem(MenuHilfe, "MenuHilfeHistory", QStringLiteral("&Änderungen..."), QKeySequence(), 0,
                               nullptr, [this] { MenuHilfeHistoryClick(); });
    MenuHilfeMail = addItem(MenuHilfe, "MenuHilfeMail", QStringLiteral("&Mail an den Programmierer..."), QKeySequence(),
                            0, nullptr, [this] { MenuHilfeMailClick(); });
    MenuHilfeHomepage = addItem(MenuHilfe, "MenuHilfeHomepage", QStringLiteral("Home&page..."), QKeySequence(), 0,
                                nullptr, [this] { MenuHilfeHomepageClick(); });
    MenuHilfeSpenden = addItem(MenuHilfe, "MenuHilfeSpenden", QStringLiteral("&Spenden..."), QKeySequence(), 0, nullptr,
                               [this] { MenuHilfeSpendenClick(); });
    MenuHilfeUpdate = addItem(MenuHilfe, "MenuHilfeUpdate", QStringLiteral("&Aktualisierung..."), QKeySequence(), 0,
                              nullptr, [this] { MenuHilfeUpdateClick(); });
    MenuHilfeInfo = addItem(MenuHilfe, "MenuHilfeInfo", QStringLiteral("&Info"), QKeySequence(), 0, nullptr,
                            [this] { MenuHilfeInfoClick(); });
    MenuHilfeClick();
}

void TForm1::CaptionZuweisen()
{
    const QString title = QString::fromUtf8(kProgramTitle);
    setWindowTitle(title);
    // The window manager's title of a window that carries exactly this text
    // stays as it is; only windows with titles of their own get it appended.
    QGuiApplication::setApplicationDisplayName(title);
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

void TForm1::SchriftartZuweisen()
{
    const QFont font = ToQFont(DisplayFont);
    const QColor background = ToQColor(BackColor);
    const QColor text = ToQColor(DisplayFont.Color);
    // Text areas take the whole font with its colour, and the background colour.
    for (QWidget *widget : std::initializer_list<QWidget *>{statusBar(), StatusPanel, RichEdit1}) {
        QPalette palette = widget->palette();
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window})
            palette.setColor(role, background);
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText})
            palette.setColor(role, text);
        widget->setPalette(palette);
        widget->setFont(font);
    }
    statusBar()->setAutoFillBackground(true);
    // Buttons keep their own colours; face, size and style follow the font.
    SetButtonFaces(
        {Btn1Erforschung, Btn2Pruefung, Btn3Stoppen, Btn4Beenden, Btn5ShortcutErforschung, Btn6ShortcutPruefung}, font);
    SchalterEinrichten();
}

void TForm1::SchalterEinrichten()
{
    // Setting the minimum width below resizes the window, which comes back
    // here; the outer call finishes the layout.
    if (FInLayout)
        return;
    FInLayout = true;

    QStatusBar *bar = statusBar();
    const QFont barFont = bar->font();
    bar->setFixedHeight(ControlHeightFor(&barFont, TControlKind::StatusBar));

    const int w = FitButtonsToLongestCaption(
        {Btn1Erforschung, Btn2Pruefung, Btn3Stoppen, Btn4Beenden, Btn5ShortcutErforschung, Btn6ShortcutPruefung},
        ToQFont(DisplayFont), QStringLiteral("MMM"));

    // The window becomes wide enough for three buttons and their gaps, and
    // the window manager is told so: it will not make it narrower again, and
    // a size it refuses cannot start a tug of war between it and this layout.
    const int needed = 3 * w + 40;
    setMinimumWidth(std::max(FStartMinimumWidth, needed));
    if (width() < needed)
        resize(needed, height());
    if (QLayout *frame = layout())
        frame->activate();
    const int cw = std::max(width(), needed);

    // The status bar's top in the coordinates of the client area below the menu.
    const int statusTop = bar->y() - centralWidget()->y();
    RichEdit1->setGeometry(10, 10, cw - 2 * 10, statusTop - 2 * Btn1Erforschung->height() - 30);
    const int gap = (cw - 3 * w) / 4;
    const int row1 = RichEdit1->y() + RichEdit1->height() + 10;
    Btn1Erforschung->move(gap, row1);
    Btn2Pruefung->move(w + 2 * gap, row1);
    Btn3Stoppen->move(2 * w + 3 * gap, row1);
    const int row2 = Btn1Erforschung->y() + Btn1Erforschung->height() + 10;
    Btn5ShortcutErforschung->move(gap, row2);
    Btn6ShortcutPruefung->move(w + 2 * gap, row2);
    Btn4Beenden->move(2 * w + 3 * gap, row2);

    FInLayout = false;
}

void TForm1::FensterEinrichten()
{
    const QRect work = WorkAreaOf(this);
    if (work.isEmpty())
        return;
    // A maximised window already fills the work area from its top-left
    // corner; moving it would take it out of the maximised state on X11.
    if (isMaximized())
        return;
    const QSize outer = frameGeometry().size();
    move((work.width() - outer.width()) / 2 + work.left(), (work.height() - outer.height()) / 2 + work.top());
}

void TForm1::SetActiveControl()
{
    // Without a control to go back to, the focus stays where it is rather
    // than nowhere.
    QWidget *control = MerkActiveControl;
    if (!control || control->window() != this || !control->isVisible() || !control->isEnabled() ||
        control->focusPolicy() == Qt::NoFocus)
        return;
    control->setFocus(Qt::OtherFocusReason);
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!FShown) {
        FShown = true;
        if (QWindow *window = windowHandle())
            window->installEventFilter(this);
        FormShow();
    }
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (!FExposed && event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        FExposed = true;
        windowHandle()->removeEventFilter(this);
        // After the first frame is drawn.
        QTimer::singleShot(0, this, [this] { SetPendingStimme(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::SetStimmeOnceShown()
{
    if (FExposed) {
        SetStimme(*FSpeech, Einstellungen);
        return;
    }
    FStimmePending = true;
    // A window the desktop never reports as on screen (started minimised,
    // say) still gets its voice.
    QTimer::singleShot(kStimmeAtTheLatestMs, this, [this] { SetPendingStimme(); });
}

void TForm1::SetPendingStimme()
{
    if (!FStimmePending || IsClosing)
        return;
    FStimmePending = false;
    SetStimme(*FSpeech, Einstellungen);
    // A mode may have started meanwhile; a voice found at once is taken as one
    // that came while it runs.
    if (VoiceInUse())
        FModes->VoiceApplied();
}

void TForm1::FormShow()
{
    FCapture->FormShow();
    // Before anything else changes the window: loading sets the stored size
    // on the normal window and maximises it itself.
    RegistryLadenSpeichern(true);
    SchriftartZuweisen();
    FensterEinrichten();

    EnableModeButtons();
    Btn3Stoppen->setEnabled(false);
    MenuAktShortcutErforschung->setEnabled(Btn5ShortcutErforschung->isEnabled());
    MenuAktShortcutPruefung->setEnabled(Btn6ShortcutPruefung->isEnabled());

    DateiMenusEinrichten();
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

void TForm1::MenuAnsSchriftartClick()
{
    if (IsClosing)
        return;
    FCapture->FontDialogOpening();
    MerkActiveControl = focusWidget();
    if (RunFontDialog()) {
        SchriftartZuweisen();
        RegistryLadenSpeichern(false);
    }
    SetActiveControl();
    FCapture->FontDialogClosed();
}

bool TForm1::RunFontDialog()
{
    TTolkSRD *screenReader = FTolkSRD.get();
    TBackFontDlg dialog(this, BackColor, &DisplayFont, [screenReader](const QString &text) {
        if (screenReader)
            screenReader->Output(text, false);
    });
    if (dialog.exec() != QDialog::Accepted || IsClosing)
        return false;
    BackColor = dialog.NewBackColor();
    dialog.GetNewFont(DisplayFont);
    return true;
}

void TForm1::MenuEinstSoundsClick()
{
    if (IsClosing)
        return;
    // The item has already inverted its check mark.
    Einstellungen.SoundS = MenuEinstSounds->isChecked();
    RegistryLadenSpeichern(false);
}

// Runs one of the two test-options dialogs modally over the main window;
// true when it was confirmed and its values are in the settings record.
template <class TDialog> bool TForm1::RunTestOptionsDialog()
{
    TTolkSRD *screenReader = FTolkSRD.get();
    TDialog dialog(
        [screenReader](const QString &text) {
            if (screenReader)
                screenReader->Output(text, false);
        },
        this);
    dialog.LoadFrom(Einstellungen);
    if (dialog.exec() != QDialog::Accepted || IsClosing)
        return false;
    dialog.StoreInto(Einstellungen);
    return true;
}

void TForm1::MenuEinstStimmeClick()
{
    // Open in every mode: capture is off while the dialog is.
    if (IsClosing)
        return;
    TTolkSRD *screenReader = FTolkSRD.get();
    TStimmeDlg dialog(
        [screenReader](const QString &text) {
            if (screenReader)
                screenReader->Output(text, false);
        },
        this);
    dialog.SetEinstellungen(Einstellungen);
    if (dialog.exec() != QDialog::Accepted || IsClosing)
        return;
    Einstellungen = dialog.GetEinstellungen();
    RegistryLadenSpeichern(false);
    SetStimme(*FSpeech, Einstellungen);
    FModes->VoiceApplied();
}

void TForm1::MenuEinstPruefOptClick()
{
    // The item is disabled while a mode runs; a trigger from elsewhere is
    // refused here as well.
    if (IsClosing || Modus() != mStop || !RunTestOptionsDialog<TPruefOptDlg>())
        return;
    FModes->SetThinkingTime(Einstellungen.KeyTimeout);
    RegistryLadenSpeichern(false);
}

void TForm1::MenuEinstShortcutOptClick()
{
    if (IsClosing || Modus() != mStop || !RunTestOptionsDialog<TShortcutOptDlg>())
        return;
    RegistryLadenSpeichern(false);
}

void TForm1::MenuHilfeClick()
{
    const auto exists = [](const char *name) { return QFileInfo(THelpMenu::HelpFile(name)).isFile(); };
    MenuHilfeHistory->setEnabled(exists(THelpMenu::kHistoryFile));
    MenuHilfeHilfe->setEnabled(exists(THelpMenu::kHelpFile));
    MenuHilfeKurztasten->setEnabled(exists(THelpMenu::kShortcutsFile));
    MenuHilfeUpdate->setVisible(THelpMenu::UpdateProgramPresent());
    // An address the build did not get leaves nothing to open.
    const TMakerAddresses addresses = THelpMenu::MakerAddresses();
    MenuHilfeMail->setVisible(!addresses.Mail.isEmpty());
    MenuHilfeHomepage->setVisible(!addresses.Homepage.isEmpty());
    MenuHilfeSpenden->setVisible(!addresses.Donation.isEmpty());
}

void TForm1::MenuHilfeHilfeClick()
{
    THelpMenu::OpenTextFile(THelpMenu::HelpFile(THelpMenu::kHelpFile));
}

void TForm1::MenuHilfeKurztastenClick()
{
    THelpMenu::OpenTextFile(THelpMenu::HelpFile(THelpMenu::kShortcutsFile));
}

void TForm1::MenuHilfeHistoryClick()
{
    THelpMenu::OpenTextFile(THelpMenu::HelpFile(THelpMenu::kHistoryFile));
}

void TForm1::MenuHilfeMailClick()
{
    THelpMenu::OpenUrl(THelpMenu::MailUrl());
}

void TForm1::MenuHilfeHomepageClick()
{
    THelpMenu::OpenUrl(QUrl(THelpMenu::MakerAddresses().Homepage));
}

void TForm1::MenuHilfeSpendenClick()
{
    THelpMenu::OpenUrl(QUrl(THelpMenu::MakerAddresses().Donation));
}

void TForm1::MenuHilfeUpdateClick()
{
    if (IsClosing)
        return;
    const QByteArray config =
        THelpMenu::UpdateConfigBytes(windowTitle(), QCoreApplication::applicationFilePath(), DisplayFont, BackColor);
    if (!THelpMenu::StartUpdate(config))
        ShowErrorBox(QStringLiteral("Es ist ein Fehler beim Aktualisieren aufgetreten!\r\n"
                                    "Die Datei \"%1\" konnte nicht gespeichert werden.")
                         .arg(THelpMenu::UpdateConfigPath()));
}

void TForm1::MenuHilfeInfoClick()
{
    if (IsClosing)
        return;
    TAboutFacts facts;
    facts.ProgramFile = QCoreApplication::applicationFilePath();
    facts.KeyTextFile = FKeyText->Filename;
    facts.ShortcutFile = FShortcuts ? FShortcuts->Filename : QString();
    facts.SettingsFile = RegistryKey::FileForKey(kSettingsKey);
    facts.Voice = VoiceInUse() ? Einstellungen.Stimme : QString();
    if (TSapi5_4 *espeak = FSpeech->Sapi5_4())
        facts.EspeakVoices = static_cast<int>(espeak->Tokens().size());
    if (TSapi5_1 *speechd = FSpeech->Sapi5_1())
        facts.SpeechdVoices = static_cast<int>(speechd->Tokens().size());
    if (FTolkSRD)
        facts.ScreenReader = FTolkSRD->DetectScreenReader();
    const QString text = THelpMenu::AboutText(facts);
    const QString shown = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(kProgramTitle), shown, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("InfoBox"));
    box.setAccessibleDescription(shown);
    box.exec();
}

void TForm1::PopupMenu1Popup()
{
    Pu1AllesKopieren->setEnabled(!RichEdit1->AllText().isEmpty());
}

void TForm1::Pu1AllesKopierenClick()
{
    // Copies the text itself, so the caret and the selection are never touched.
    RichEdit1->CopyAll();
}

void TForm1::WaitUntilKeysUp()
{
    // The release of a modifier must reach this program, not the next one to
    // get the focus. A key that reads as held for good (a stuck key from a
    // remote-desktop client) must not freeze the window: after about two
    // seconds the start or stop goes ahead.
    QElapsedTimer waited;
    waited.start();
    while ((AnyModifierDown() || AnyLockKeyDown()) && waited.elapsed() < kKeysUpPatienceMs) {
        QThread::msleep(1);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void TForm1::Btn1_4Clicks(int tag)
{
    WaitUntilKeysUp();
    switch (tag) {
    case 1:
        FModes->SetModus(mErforschung);
        break;
    case 2:
        FModes->SetModus(mPruefung);
        break;
    case 3:
        FModes->SetModus(mStop);
        break;
    default:
        close();
        return;
    }
    if (tag == 1 || tag == 2)
        FModes->StartedFromControl();
}

void TForm1::MenuAktShortcutClick(int tag)
{
    WaitUntilKeysUp();
    switch (tag) {
    case 1:
        FModes->SetModus(mShortcutErforschung);
        break;
    case 2:
        FModes->SetModus(mShortcutPruefung);
        break;
    default:
        return;
    }
    FModes->StartedFromControl();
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
        if (!IsClosing && Modus() != mStop)
            FModes->SetModus(mStop);
        return true;
    case WM_CLOSE_REQUEST:
        if (!IsClosing) {
            IsClosing = true;
            Timer2Beenden.stop();
            FModes->StopAllTimers();
            FCapture->CloseRequest();
            Timer2Beenden.start();
        }
        return true;
    case WM_RELAY_CLOSE:
        if (!IsClosing)
            MenuDateiBeenden->trigger();
        return true;
    case WM_RELAY_SETFOCUS:
        // The main window first, an open modal dialog last and so on top.
        if (!IsClosing) {
            const auto *relayed = dynamic_cast<const TRelaySetFocusEvent *>(event);
            BringWindowAndOwnedForward(this, relayed ? relayed->ActivationToken() : QByteArray());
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
    const bool done = ::RegistryLadenSpeichern(
        LadenS, TSettingsPorts{window, *FKeyText, FShortcuts.get(), [this](int ms) { FModes->SetThinkingTime(ms); },
                               [this] { SetStimmeOnceShown(); }, [this](bool on) { MenuEinstSounds->setChecked(on); },
                               [this](const QString &note) { FModes->SetReText(note); }});
    if (LadenS || done)
        return;
    // Unsaid, the loss would only show at the next start, with the old
    // settings back. At the end the log goes with the window: a box says it.
    if (FShutdownPrepared)
        ShowErrorBox(NotSavedNotice());
    else
        FModes->SetReText(NotSavedNotice());
}

void TForm1::PrepareShutdown()
{
    if (FShutdownPrepared)
        return;
    FShutdownPrepared = true;
    IsClosing = true;
    Timer2Beenden.stop();
    if (FModes)
        FModes->StopAllTimers();
    // Capture off, the hook thread ended and its queued keys purged, before
    // sound, voice and screen reader are silenced.
    if (FCapture)
        FCapture->PrepareShutdown();
    FSoundCues.PlayCue(0);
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
    FModes.reset();
    FModesHost.reset();
    FShortcuts.reset();
    FKeyNames.reset();
    FKeyText.reset();
    FSpeech.reset();
    FTolkSRD.reset();
}

bool TForm1::AnyModifierDown()
{
    return FCapture->AnyModifierDown();
}

bool TForm1::AnyLockKeyDown()
{
    return FCapture->AnyLockKeyDown();
}

TModus TForm1::Modus() const
{
    return FModes ? FModes->Modus() : mStop;
}

bool TForm1::VoiceInUse() const
{
    return !Einstellungen.Stimme.isEmpty() && FSpeech && FSpeech->TokenNrIndex().Nr >= 0;
}

void TForm1::ModeChanged(TModus modus)
{
    const bool stopped = modus == mStop;
    FCapture->ClearModifierState();
    // A voice awaited from a speech server that was down is looked for
    // between modes only, never while the keyboard is held.
    FSpeech->SetAwaitPaused(!stopped);
    MenuEinstPruefOpt->setEnabled(stopped);
    MenuEinstShortcutOpt->setEnabled(stopped);
    MenuEinstDateien->setEnabled(stopped && !MenuEinstDateien->actions().isEmpty());
    MenuEinstShortcutDateien->setEnabled(stopped && !MenuEinstShortcutDateien->actions().isEmpty());
    if (!stopped) {
        RichEdit1->setContextMenuPolicy(Qt::NoContextMenu);
        for (QPushButton *button : {Btn1Erforschung, Btn2Pruefung, Btn5ShortcutErforschung, Btn6ShortcutPruefung})
            button->setEnabled(false);
        Btn3Stoppen->setEnabled(true);
        const bool shortcutMode = modus == mShortcutErforschung || modus == mShortcutPruefung;
        FCapture->SetExitKeys(shortcutMode ? TExitKeys::EscapeHeld : TExitKeys::CtrlSpaceAltF4);
        FCapture->ModeStarted();
    } else {
        FCapture->ModeStopped();
        EnableModeButtons();
        Btn3Stoppen->setEnabled(false);
        RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    }
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Capture goes off when minimised, also while closing.
    if (FCapture)
        FCapture->WindowStateChanged();
    if (!IsClosing && isVisible() && !isMinimized())
        SchalterEinrichten();
}

void TForm1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Restoring a minimised window need not change its size; it is laid out
    // again all the same, since sizes changed while minimised were skipped.
    if (event->type() == QEvent::WindowStateChange && !IsClosing && isVisible() && !isMinimized())
        SchalterEinrichten();
}
