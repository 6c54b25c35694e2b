// The voice, volume and rate dialog on the offscreen platform, its speech
// facade over recording voice objects: filled from a settings record,
// worked with keys, clicks and its menu, read back after OK; what it plays
// and when it falls silent; its names, tab order and layout at two font sizes.

#include "FakeVoices.h"
#include "settings/DatenC.h"
#include "settings/DigitField.h"
#include "settings/SpinButtons.h"
#include "settings/StimmeDlgC.h"
#include "speech/ZkSpeech.h"
#include "ui/Layout.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// Gives gtest a readable form of a QString in failure messages, in quotes so that an empty string
// still shows as two quote marks.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Joins the entries with " | " so that list entries holding spaces, such as "Anna (de)", stay
// apart when a list comparison fails.
inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

// Prints a rectangle as "x,y wxh", the form the layout checks compare against.
inline void PrintTo(const QRect &r, std::ostream *out)
{
    *out << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

namespace {

using namespace SpeechTest;

// The texts the dialog hands to its announce callback when the volume or the rate field takes the
// focus; the range checks compare the recorded announcements against these two.
const QString kVolumeGesprochen = QStringLiteral("Lautstärke 5 bis 100");
const QString kRateGesprochen = QStringLiteral("Geschwindigkeit -10 bis +10");

// Each engine lists its voices sorted; one description is in both.
const QStringList kServerVoices = {QStringLiteral("Anna (de)"), QStringLiteral("Bernd (de)"),
                                   QStringLiteral("Zweimal")};
// "Zweimal" is in both lists, so the dialog shows two rows with the same text: row 3 from the
// server and row 5 from the in-process engine.
const QStringList kLocalVoices = {QStringLiteral("Carla (en)"), QStringLiteral("Zweimal")};

// Builds the dialog over fake voices that record every speak call, and reads back what was said,
// what was cut off and what was announced.
class VoiceDialogTest : public ::testing::Test {
protected:
    // Settings are reset on both sides of every test, because LayoutFollowsTheFont changes the
    // global DisplayFont.Size.
    void SetUp() override { ResetSettingsToDefaults(); }
    void TearDown() override
    {
        // The dialog is destroyed before the settings are reset.
        dialog.reset();
        ResetSettingsToDefaults();
    }

    // The dialog's own facade over recording voices (none when empty).
    TStimmeDlg &Open(const TEinstellungen &settings, bool withVoices = true, QWidget *owner = nullptr)
    {
        // Open may be called more than once in a test. The old dialog goes first and both raw
        // pointers are cleared, since the voices they point to belong to that dialog's speech.
        dialog.reset();
        server = nullptr;
        local = nullptr;
        // Each fake voice takes the first five characters of its description as its id, so "Anna
        // (de)" gets "Anna " and both "Zweimal" entries get "Zweim".
        QList<ServerVoiceInfo> serverVoices;
        QList<LocalVoiceInfo> localVoices;
        if (withVoices) {
            for (const QString &d : kServerVoices)
                serverVoices.append(ServerVoice(d.left(5), d));
            for (const QString &d : kLocalVoices)
                localVoices.append(LocalVoice(d.left(5), d));
        }
        // The first lambda records announcements, and owner becomes the dialog's owner. The
        // factory builds a TSpeech from two voice factories, each holding its own copy of its
        // voice list.
        dialog = std::make_unique<TStimmeDlg>(
            [this](const QString &text) { announced.append(text); }, owner,
            [this, serverVoices, localVoices] {
                return std::make_unique<TSpeech>(
                    [this, serverVoices] {
                        // With serverListLate the server voice starts out unreachable, so its list
                        // joins only when a test raises VoicesListed.
                        auto voice = std::make_unique<FakeStreamEventVoice>(serverVoices);
                        voice->Unreachable = serverListLate;
                        // Kept only to raise events and read calls; the voice itself is owned by
                        // the speech object inside the dialog.
                        server = voice.get();
                        return voice;
                    },
                    [this, localVoices] {
                        // The in-process voice writes into the fixture's shared journal. With
                        // localListLate it holds its list back until ListVoices is called.
                        auto voice = std::make_unique<FakeCompletionVoice>(localVoices, localJournal);
                        if (localListLate)
                            voice->HoldVoices();
                        local = voice.get();
                        return voice;
                    });
            });
        // Settings go in before open, so the selection, field values and enabled states start from
        // them.
        dialog->SetEinstellungen(settings);
        dialog->open();
        // Key clicks sent before the window is active could miss it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return *dialog;
    }

    // Looks up a dialog child by object name. A missing name fails the test, but null is still
    // returned, so callers that go on with the result will crash rather than pass.
    template <class T> T *Find(const char *name) const
    {
        T *found = dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << "no " << name;
        return found;
    }
    QListWidget *List() const { return Find<QListWidget>("Lv1Stimmen"); }
    DigitField *Volume() const { return Find<DigitField>("Le1Volume"); }
    DigitField *Rate() const { return Find<DigitField>("Le2Rate"); }
    QPushButton *Ok() const { return Find<QPushButton>("Btn1OK"); }
    QWidget *Focused() const { return QApplication::focusWidget(); }
    // The list's row texts from top to bottom, row 0 being "Keine".
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < List()->count(); ++i)
            rows << List()->item(i)->text();
        return rows;
    }

    // What either voice was given to say (stops are empty purges, left out).
    QStringList Heard() const
    {
        // Server texts come before in-process texts, whatever order they were spoken in; the
        // expected lists in the tests follow this order.
        QStringList texts;
        // The server pointer is null until the dialog has built its speech.
        if (server)
            for (const SpeakCall &call : server->Calls)
                if (!call.Text.isEmpty())
                    texts << call.Text;
        // The journal is a fixture member, so in-process calls are counted even when the local
        // pointer is null.
        for (const SpeakCall &call : *localJournal)
            if (!call.Text.isEmpty())
                texts << call.Text;
        return texts;
    }
    // A stop is a call with empty text and the purge flag; the bool adds 1 for each one.
    int Stops() const
    {
        int stops = 0;
        if (server)
            for (const SpeakCall &call : server->Calls)
                stops += call.Text.isEmpty() && (call.Flags & SpeakPurgeBeforeSpeak);
        for (const SpeakCall &call : *localJournal)
            stops += call.Text.isEmpty() && (call.Flags & SpeakPurgeBeforeSpeak);
        return stops;
    }
    // Clears the server's calls only when there is a server voice; the shared journal is always
    // cleared.
    void ForgetHeard()
    {
        if (server)
            server->Calls.clear();
        localJournal->clear();
    }
    // Lets the dialog's 1 ms timer run until the condition holds.
    static bool WaitFor(const std::function<bool()> &condition)
    {
        // Gives up after 5 seconds. Each pass runs pending events for at most 5 ms, so the
        // dialog's timer gets its turn.
        QDeadlineTimer deadline(5000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    // Lets queued events and short timers run, for checks that nothing happens.
    static void Settle() { QTest::qWait(30); }

    // Owned here so that Open can replace it and TearDown can destroy it.
    std::unique_ptr<TStimmeDlg> dialog;
    FakeStreamEventVoice *server = nullptr;
    FakeCompletionVoice *local = nullptr;
    // Created once per test and shared with every in-process voice made, so it outlives them.
    SpeakJournal localJournal = std::make_shared<std::vector<SpeakCall>>();
    // Each text the dialog asked to be announced, in order.
    QStringList announced;
    // The speech server's voice list, or the in-process voices, have not
    // come when the dialog opens.
    bool serverListLate = false;
    // Set before Open; VoicesComingLaterJoinTheList sets exactly one of the two.
    bool localListLate = false;
};

// Opening sets the list, the fields and their enabled state from the stored record and plays
// nothing.
TEST_F(VoiceDialogTest, OpensOnTheStoredVoiceAndPlaysNothing)
{
    // The expected current row and the texts the two fields should show.
    struct Case {
        const char *stimme;
        int volume, rate;
        int row;
        const char *volumeShown, *rateShown;
    };
    // Volume is held to 5..100 and rate to -10..10, so 150 shows as 100, -20 as -10, 0 as 5 and 11
    // as 10. An empty name selects row 0.
    const Case cases[] = {
        {"", 100, 0, 0, "100", "0"},
        {"Bernd (de)", 50, -3, 2, "50", "-3"},
        // Found whatever its letter case; the first of two equal descriptions.
        {"zWEIMAL", 5, 10, 3, "5", "10"},
        {"Carla (en)", 75, 4, 4, "75", "4"},
        // No longer installed: "Keine".
        {"Microsoft Hedda", 80, 0, 0, "80", "0"},
        // Out of range from an old store: the range's end.
        {"Anna (de)", 150, -20, 1, "100", "-10"},
        {"Anna (de)", 0, 11, 1, "5", "10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stimme);
        TEinstellungen settings;
        settings.Stimme = QString::fromUtf8(c.stimme);
        settings.Volume = c.volume;
        settings.Rate = c.rate;
        Open(settings);
        // Server voices come first, then in-process ones, each in its engine's order. Equal
        // descriptions are not merged.
        EXPECT_EQ(Rows(), QStringList{QStringLiteral("Keine")} + kServerVoices + kLocalVoices);
        // Stimmen() parallels the rows; its empty first entry is what "Keine" stores.
        EXPECT_EQ(dialog->Stimmen().first(), QString()) << "entry 0 stands for no voice";
        EXPECT_EQ(List()->currentRow(), c.row);
        EXPECT_TRUE(List()->currentItem()->isSelected());
        EXPECT_EQ(Volume()->text(), QString::fromLatin1(c.volumeShown));
        EXPECT_EQ(Rate()->text(), QString::fromLatin1(c.rateShown));
        EXPECT_EQ(Focused(), List());
        // The fields and their spin buttons are usable only when a real voice (row above 0) is
        // selected.
        for (QWidget *control : std::initializer_list<QWidget *>{Volume(), Rate(), Find<SpinButtons>("Ud1Volume"),
                                                                 Find<SpinButtons>("Ud2Rate")})
            EXPECT_EQ(control->isEnabled(), c.row > 0) << control->objectName().toStdString();
        // Lets any timer-driven playback run before checking that nothing was said.
        Settle();
        EXPECT_EQ(Heard(), QStringList()) << "opening plays nothing";
    }
}

// With no voices, a stored name can't be found, so "Keine" is selected. OK then stores the empty
// string, and the stored volume comes back unchanged.
TEST_F(VoiceDialogTest, WithoutVoicesOnlyKeineIsThereAndOkStoresNoVoice)
{
    TEinstellungen settings;
    settings.Stimme = QStringLiteral("Anna (de)");
    settings.Volume = 40;
    Open(settings, false);
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("Keine")});
    EXPECT_FALSE(Volume()->isEnabled());
    EXPECT_FALSE(Rate()->isEnabled());
    // Return in the list triggers the default OK button.
    QTest::keyClick(List(), Qt::Key_Return);
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    const TEinstellungen result = dialog->GetEinstellungen();
    EXPECT_EQ(result.Stimme, QString());
    EXPECT_EQ(result.Volume, 40);
}

// A voice list that arrives after opening is merged in. The stored voice is taken up unless the
// user has moved since opening.
TEST_F(VoiceDialogTest, VoicesComingLaterJoinTheList)
{
    struct Case {
        const char *what;
        bool serverLate; // else the in-process voices come late
        const char *stored;
        Qt::Key moved; // 0: the user did not move
        const char *selected;
    };
    const Case cases[] = {
        {"the stored voice is chosen when it comes", true, "Bernd (de)", Qt::Key(0), "Bernd (de)"},
        {"a voice chosen meanwhile stays chosen", true, "Bernd (de)", Qt::Key_End, "Zweimal"},
        {"Keine chosen meanwhile stays chosen", true, "Bernd (de)", Qt::Key_Home, "Keine"},
        {"the stored in-process voice stays chosen", true, "Carla (en)", Qt::Key(0), "Carla (en)"},
        {"the stored in-process voice is chosen when it comes", false, "Carla (en)", Qt::Key(0), "Carla (en)"},
        {"a server voice chosen meanwhile stays chosen", false, "Carla (en)", Qt::Key_End, "Zweimal"},
        {"the stored server voice stays chosen", false, "Anna (de)", Qt::Key(0), "Anna (de)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly one engine is late in each case.
        serverListLate = c.serverLate;
        localListLate = !c.serverLate;
        TEinstellungen settings;
        settings.Stimme = QString::fromUtf8(c.stored);
        Open(settings);
        ASSERT_NE(server, nullptr);
        ASSERT_NE(local, nullptr);
        // Before the late list comes, only the other engine's rows are there. With the server late
        // this is "Keine", "Carla (en)", "Zweimal", so a stored "Bernd (de)" leaves "Keine"
        // selected.
        EXPECT_EQ(Rows(), QStringList{QStringLiteral("Keine")} + (c.serverLate ? kLocalVoices : kServerVoices));
        // Down, then End or Home, makes the user move away from the opening selection before the
        // list arrives.
        if (c.moved != Qt::Key(0)) {
            QTest::keyClick(List(), Qt::Key_Down);
            QTest::keyClick(List(), c.moved);
        }
        Settle();
        ForgetHeard();

        // The server's list comes by an event once the voice is reachable; the in-process list
        // comes when the held list is released.
        if (c.serverLate) {
            server->Unreachable = false;
            server->Raise(StreamEventVoice::Event::VoicesListed, 0);
        } else {
            local->ListVoices();
        }
        // The full list now shows, in the same order as when both lists are there at opening.
        EXPECT_EQ(Rows(), QStringList{QStringLiteral("Keine")} + kServerVoices + kLocalVoices);
        // Compared by text, so either "Zweimal" row satisfies the End cases.
        EXPECT_EQ(List()->currentItem()->text(), QString::fromUtf8(c.selected));
        EXPECT_EQ(Volume()->isEnabled(), List()->currentRow() > 0);
        Settle();
        EXPECT_EQ(Heard(), QStringList()) << "a new list plays nothing";
        // The stored name is the selected text, or empty on "Keine".
        EXPECT_EQ(dialog->GetEinstellungen().Stimme,
                  List()->currentRow() > 0 ? QString::fromUtf8(c.selected) : QString());
    }
}

// OK returns the chosen voice, volume and rate, and passes every other field of the record
// through.
TEST_F(VoiceDialogTest, OkGivesTheChoiceAndKeepsEveryOtherSetting)
{
    TEinstellungen settings;
    settings.Stimme = QStringLiteral("Anna (de)");
    settings.Volume = 60;
    settings.Rate = 1;
    settings.KeyTimeout = 4000;
    settings.ShortcutPruefart = 2;
    settings.SoundS = false;
    Open(settings);
    // From Anna, Down selects Bernd. PageDown takes volume from 60 to 50, End takes rate to -10,
    // and Return in the field accepts.
    QTest::keyClick(List(), Qt::Key_Down); // Bernd
    QTest::keyClick(List(), Qt::Key_Tab);
    ASSERT_EQ(Focused(), Volume());
    QTest::keyClick(Volume(), Qt::Key_PageDown);
    QTest::keyClick(Volume(), Qt::Key_Tab);
    ASSERT_EQ(Focused(), Rate());
    QTest::keyClick(Rate(), Qt::Key_End);
    QTest::keyClick(Rate(), Qt::Key_Return);
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    // Copying the whole input record checks that KeyTimeout, ShortcutPruefart and SoundS come back
    // as they went in.
    TEinstellungen expected = settings;
    expected.Stimme = QStringLiteral("Bernd (de)");
    expected.Volume = 50;
    expected.Rate = -10;
    EXPECT_EQ(dialog->GetEinstellungen(), expected);

    // "Keine" stores the empty string.
    Open(settings);
    // Home selects "Keine"; a mouse click on OK accepts too.
    QTest::keyClick(List(), Qt::Key_Home);
    QTest::mouseClick(Ok(), Qt::LeftButton);
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->GetEinstellungen().Stimme, QString());

    // Escape cancels.
    Open(settings);
    // The dialog is rejected although the selection was changed first.
    QTest::keyClick(List(), Qt::Key_End);
    QTest::keyClick(List(), Qt::Key_Escape);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

// Each move to a voice plays that voice's name once; moving to "Keine" plays nothing and disables
// the fields at once.
TEST_F(VoiceDialogTest, EachVoiceSaysItsNameAsTheListMovesAndKeineIsSilent)
{
    TEinstellungen settings;
    Open(settings);
    // Five voice rows below "Keine"; each Down waits for exactly one more text.
    const int voices = int(kServerVoices.size() + kLocalVoices.size());
    for (int i = 0; i < voices; ++i) {
        QTest::keyClick(List(), Qt::Key_Down);
        EXPECT_TRUE(Volume()->isEnabled());
        ASSERT_TRUE(WaitFor([&] { return Heard().size() == i + 1; })) << "row " << i + 1 << " is not heard";
    }
    // Heard lists the server's texts first. The second "Zweimal" is the
    // in-process engine's entry, but the server's voice wins.
    const QStringList expected = {QStringLiteral("Anna (de)"), QStringLiteral("Bernd (de)"), QStringLiteral("Zweimal"),
                                  QStringLiteral("Zweimal"), QStringLiteral("Carla (en)")};
    // Rows 1 to 3 and 5 are spoken by the server voice and row 4 by the in-process one. Heard
    // groups by engine, which gives this order.
    EXPECT_EQ(Heard(), expected);
    // After the last row the server voice spoke, and Nr is 1; after "Carla (en)", spoken
    // in-process, the next check finds 2.
    EXPECT_EQ(dialog->DialogSpeech().TokenNrIndex().Nr, 1);
    // One stop per text played: each test is preceded by a purge.
    EXPECT_EQ(Stops(), expected.size()) << "every test cuts off the one before";

    ForgetHeard();
    // Up from the last row reaches "Carla (en)", which is spoken asynchronously.
    QTest::keyClick(List(), Qt::Key_Up);
    ASSERT_TRUE(WaitFor([&] { return !Heard().isEmpty(); }));
    EXPECT_EQ(Heard(), QStringList{QStringLiteral("Carla (en)")});
    EXPECT_EQ(dialog->DialogSpeech().TokenNrIndex().Nr, 2);
    EXPECT_EQ(localJournal->back().Flags & SpeakAsync, SpeakAsync);

    ForgetHeard();
    // Home selects "Keine". The fields are disabled before any event runs.
    QTest::keyClick(List(), Qt::Key_Home);
    EXPECT_FALSE(Volume()->isEnabled()) << "at once, not with the test";
    EXPECT_FALSE(Rate()->isEnabled());
    Settle();
    EXPECT_EQ(Heard(), QStringList());

    // Type-ahead moves and plays as well.
    QTest::keyClicks(List(), QStringLiteral("be"));
    // Typed letters search the row texts from "Keine", so "be" lands on "Bernd (de)".
    EXPECT_EQ(List()->currentItem()->text(), QStringLiteral("Bernd (de)"));
    ASSERT_TRUE(WaitFor([&] { return !Heard().isEmpty(); }));
    EXPECT_EQ(Heard().last(), QStringLiteral("Bernd (de)"));

    // A click on a row plays it, also the row already selected.
    ForgetHeard();
    // The centre of row 1 ("Anna (de)"). The second click on the same, already selected row plays
    // it again, adding exactly one text.
    const QRect row = List()->visualItemRect(List()->item(1));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, row.center());
    Settle();
    EXPECT_EQ(Heard().last(), QStringLiteral("Anna (de)"));
    const int plays = Heard().size();
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, row.center());
    Settle();
    EXPECT_EQ(Heard().size(), plays + 1);
}

// Three moves before any event runs play only the row reached, row 3; Settle shows that no earlier
// row plays late.
TEST_F(VoiceDialogTest, KeysTakenTogetherPlayOnlyTheRowTheListRestsOn)
{
    TEinstellungen settings;
    Open(settings);
    // Three moves before the dialog gets to play anything, as when a key is
    // held down and the voice server answers slowly.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(List(), Qt::Key_Down);
    ASSERT_TRUE(WaitFor([&] { return !Heard().isEmpty(); }));
    Settle();
    EXPECT_EQ(Heard(), QStringList{QStringLiteral("Zweimal")});

    // Moving on and leaving the list before it plays: nothing is heard.
    ForgetHeard();
    // Moving and then tabbing away before the timer fires plays nothing.
    QTest::keyClick(List(), Qt::Key_Up);
    QTest::keyClick(List(), Qt::Key_Tab);
    Settle();
    EXPECT_EQ(Heard(), QStringList());
}

// "Stimmentest" plays the current voice with the field values, from the list or either field by
// Ctrl+S, and from the list's menu.
TEST_F(VoiceDialogTest, StimmentestPlaysByMenuAndByCtrlS)
{
    TEinstellungen settings;
    settings.Stimme = QStringLiteral("Bernd (de)");
    settings.Volume = 35;
    settings.Rate = -2;
    Open(settings);
    auto *item = Find<QAction>("Pu1Stimmentest");
    EXPECT_EQ(item->text(), QStringLiteral("&Stimmentest wiedergeben"));
    // Shortcut and mnemonic of the menu item that the following checks use.
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));

    for (QWidget *control : std::initializer_list<QWidget *>{List(), Volume(), Rate()}) {
        SCOPED_TRACE(control->objectName().toStdString());
        control->setFocus(Qt::TabFocusReason);
        ForgetHeard();
        QTest::keyClick(control, Qt::Key_S, Qt::ControlModifier);
        // Heard at once, without waiting, at the stored volume 35 and rate -2.
        EXPECT_EQ(Heard(), QStringList{QStringLiteral("Bernd (de)")});
        EXPECT_EQ(server->VolumeValue, 35);
        EXPECT_EQ(server->RateValue, -2);
    }

    // The menu, from the keyboard, on a voice and on "Keine".
    auto *menu = Find<QMenu>("PopupMenu1");
    // Row 2 is "Bernd (de)" and row 0 is "Keine". A keyboard context-menu event on the viewport
    // opens the menu as the menu key would.
    for (const int row : {2, 0}) {
        List()->setFocus(Qt::TabFocusReason);
        List()->setCurrentRow(row);
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(2, 2), List()->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(List()->viewport(), &menuEvent);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        // The item is enabled only on a voice row.
        EXPECT_EQ(item->isEnabled(), row > 0) << row;
        ForgetHeard();
        if (row > 0) {
            // S is the item's mnemonic; it plays the voice and closes the menu.
            QTest::keyClick(menu, Qt::Key_S);
            EXPECT_EQ(Heard(), QStringList{QStringLiteral("Bernd (de)")});
        } else {
            // Off on "Keine", and still reached, so that the screen reader
            // names it rather than an empty menu.
            QTest::keyClick(menu, Qt::Key_Down);
            // On "Keine" the disabled item can still become the active one.
            EXPECT_EQ(menu->activeAction(), item);
            menu->hide();
        }
        EXPECT_FALSE(menu->isVisible());
    }
    // The current row is still "Keine" here, so the item's disabled state lasts only while the
    // menu is open.
    EXPECT_TRUE(item->isEnabled()) << "a closed menu leaves the shortcut working";
}

// Volume steps by 5 with Up/Down and by 10 with the page keys; rate steps by 1 and 2. Home gives
// the top, End the bottom, and results are held to the range. For example, rate 3 with PageDown
// gives 1, and volume 10 with PageDown gives 5.
TEST_F(VoiceDialogTest, KeysInTheNumberFieldsStepAndStayInRange)
{
    struct Case {
        const char *field;
        int start;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int result;
    };
    const Case cases[] = {
        {"Le1Volume", 95, Qt::Key_PageUp, {}, 100},
        {"Le1Volume", 100, Qt::Key_End, {}, 5},
        {"Le1Volume", 5, Qt::Key_Home, {}, 100},
        {"Le1Volume", 50, Qt::Key_PageDown, {}, 40},
        {"Le1Volume", 10, Qt::Key_PageDown, {}, 5},
        {"Le1Volume", 50, Qt::Key_Up, {}, 55},
        {"Le1Volume", 100, Qt::Key_Up, {}, 100},
        {"Le1Volume", 5, Qt::Key_Down, {}, 5},
        {"Le2Rate", 0, Qt::Key_Home, {}, 10},
        {"Le2Rate", 0, Qt::Key_End, {}, -10},
        {"Le2Rate", 9, Qt::Key_PageUp, {}, 10},
        {"Le2Rate", -9, Qt::Key_PageDown, {}, -10},
        {"Le2Rate", -1, Qt::Key_Up, {}, 0},
        {"Le2Rate", 0, Qt::Key_Down, {}, -1},
        {"Le2Rate", 3, Qt::Key_PageDown, {}, 1},
        // Only without a modifier.
        {"Le1Volume", 50, Qt::Key_Home, Qt::ControlModifier, 50},
        {"Le2Rate", 2, Qt::Key_PageUp, Qt::ShiftModifier, 2},
    };
    for (const Case &c : cases) {
        // The field under test starts at c.start; the other one keeps a default value.
        const bool volume = QByteArray(c.field) == "Le1Volume";
        SCOPED_TRACE(testing::Message() << c.field << " from " << c.start << " key " << c.key);
        TEinstellungen settings;
        settings.Stimme = QStringLiteral("Anna (de)");
        settings.Volume = volume ? c.start : 100;
        settings.Rate = volume ? 0 : c.start;
        Open(settings);
        DigitField *field = Find<DigitField>(c.field);
        // Tab from the list reaches the volume field; one more Tab reaches rate.
        QTest::keyClick(List(), Qt::Key_Tab);
        if (!volume)
            QTest::keyClick(Volume(), Qt::Key_Tab);
        ASSERT_EQ(Focused(), field);
        ForgetHeard();
        QTest::keyClick(field, c.key, c.modifiers);
        EXPECT_EQ(field->text(), QString::number(c.result));
        const TEinstellungen result = dialog->GetEinstellungen();
        EXPECT_EQ(volume ? result.Volume : result.Rate, c.result);
        // With a modifier the key neither changes the value nor plays.
        if (c.modifiers != Qt::NoModifier) {
            Settle();
            EXPECT_EQ(Heard(), QStringList());
            continue;
        }
        // Every change is heard at once, at the new value (also at the
        // range's end, where the value stays).
        ASSERT_TRUE(WaitFor([&] { return !Heard().isEmpty(); }));
        EXPECT_EQ(Heard(), QStringList{QStringLiteral("Anna (de)")});
        // The server fake keeps the value it last spoke at, so the new value must already be in
        // force when it plays.
        EXPECT_EQ(volume ? server->VolumeValue : server->RateValue, c.result);
    }
}

// The spin buttons step volume by 5 and rate by 1, and each click plays the selected in-process
// voice at the new values.
TEST_F(VoiceDialogTest, SpinButtonsStepByFivesAndOnesAndPlay)
{
    TEinstellungen settings;
    settings.Stimme = QStringLiteral("Carla (en)");
    settings.Volume = 80;
    settings.Rate = 0;
    Open(settings);
    struct Click {
        const char *spin, *button;
        const char *volume, *rate;
    };
    const Click clicks[] = {
        {"Ud1Volume", "Up", "85", "0"},
        {"Ud1Volume", "Down", "80", "0"},
        {"Ud2Rate", "Down", "80", "-1"},
        {"Ud2Rate", "Up", "80", "0"},
    };
    for (const Click &c : clicks) {
        SCOPED_TRACE(testing::Message() << c.spin << ' ' << c.button);
        ForgetHeard();
        // The up and down buttons are children named "Up" and "Down".
        QTest::mouseClick(Find<SpinButtons>(c.spin)->findChild<QWidget *>(QString::fromLatin1(c.button)),
                          Qt::LeftButton);
        EXPECT_EQ(Volume()->text(), QString::fromLatin1(c.volume));
        EXPECT_EQ(Rate()->text(), QString::fromLatin1(c.rate));
        ASSERT_TRUE(WaitFor([&] { return !Heard().isEmpty(); }));
        EXPECT_EQ(Heard(), QStringList{QStringLiteral("Carla (en)")});
        // The in-process fake keeps the volume and rate it last spoke with.
        EXPECT_EQ(local->Volume, QString::fromLatin1(c.volume).toInt());
        EXPECT_EQ(local->Rate, QString::fromLatin1(c.rate).toInt());
    }

    // The clicks left the focus in the list, which still plays as it moves.
    ASSERT_EQ(Focused(), List());
    ForgetHeard();
    // Up from "Carla (en)" reaches row 3, the server's "Zweimal".
    QTest::keyClick(List(), Qt::Key_Up);
    ASSERT_TRUE(WaitFor([&] { return !Heard().isEmpty(); }));
    EXPECT_EQ(Heard(), QStringList{QStringLiteral("Zweimal")});
}

// Each Tab out of the list or the volume field adds exactly one stop, and closing adds at least
// one.
TEST_F(VoiceDialogTest, LeavingTheListOrTheDialogStopsTheTest)
{
    TEinstellungen settings;
    settings.Stimme = QStringLiteral("Anna (de)");
    Open(settings);
    QTest::keyClick(List(), Qt::Key_Down);
    ASSERT_TRUE(WaitFor([&] { return Heard().size() == 1; }));
    // Counted after the first text is heard, so a later stop can only come from leaving.
    int stops = Stops();
    QTest::keyClick(List(), Qt::Key_Tab);
    EXPECT_EQ(Stops(), stops + 1) << "leaving the list";
    stops = Stops();
    QTest::keyClick(Volume(), Qt::Key_Tab);
    EXPECT_EQ(Stops(), stops + 1) << "leaving the volume";

    ForgetHeard();
    List()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(List(), Qt::Key_Down);
    ASSERT_TRUE(WaitFor([&] { return Heard().size() == 1; }));
    stops = Stops();
    // reject closes the dialog while the list still has focus.
    dialog->reject();
    EXPECT_GT(Stops(), stops) << "closing";
}

// Only the two number fields announce their range on entry, whether by Tab, mnemonic or label
// click; the Tab order wraps back to the list.
TEST_F(VoiceDialogTest, FieldsSayTheirRangeWhenEnteredAndTheTabOrderHolds)
{
    TEinstellungen settings;
    settings.Stimme = QStringLiteral("Anna (de)");
    Open(settings);
    // Focus starts in the list, which announces nothing.
    EXPECT_TRUE(announced.isEmpty());
    const char *const tabOrder[] = {"Le1Volume", "Le2Rate", "Btn1OK", "Btn2Abbrechen", "Lv1Stimmen"};
    for (const char *name : tabOrder) {
        QTest::keyClick(Focused(), Qt::Key_Tab);
        EXPECT_EQ(Focused()->objectName(), QString::fromLatin1(name));
    }
    EXPECT_EQ(announced, QStringList({kVolumeGesprochen, kRateGesprochen}));

    announced.clear();
    // Alt+G and Alt+L are the labels' mnemonics; they work through the label buddies.
    QTest::keyClick(Focused(), Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(Focused(), Rate());
    QTest::keyClick(Focused(), Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(Focused(), Volume());
    // A click on the rate label also focuses its field and announces again.
    QTest::mouseClick(Find<QLabel>("Le2RateLabel"), Qt::LeftButton);
    EXPECT_EQ(Focused(), Rate());
    EXPECT_EQ(announced, QStringList({kRateGesprochen, kVolumeGesprochen, kRateGesprochen}));
}

// Window title, labels, button texts and mnemonics, accessible names, buddies and spin button
// names.
TEST_F(VoiceDialogTest, TextsAndNames)
{
    Open(TEinstellungen{});
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Stimme, Lautstärke und Geschwindigkeit ändern"));
    EXPECT_EQ(Find<QLabel>("Le1VolumeLabel")->text(), QStringLiteral("&Lautstärke (5-100):"));
    EXPECT_EQ(Find<QLabel>("Le2RateLabel")->text(), QStringLiteral("&Geschwindigkeit (-10-+10):"));
    EXPECT_EQ(Ok()->text(), QStringLiteral("O&K"));
    EXPECT_TRUE(Ok()->isDefault());
    EXPECT_EQ(Find<QPushButton>("Btn2Abbrechen")->text(), QStringLiteral("&Abbrechen"));
    EXPECT_EQ(List()->accessibleName(), QStringLiteral("Stimmen"));
    EXPECT_EQ(Volume()->accessibleName(), QStringLiteral("Lautstärke (5-100):"));
    EXPECT_EQ(Rate()->accessibleName(), QStringLiteral("Geschwindigkeit (-10-+10):"));
    // These buddies are what make the label mnemonics and label clicks move the focus.
    EXPECT_EQ(Find<QLabel>("Le1VolumeLabel")->buddy(), Volume());
    EXPECT_EQ(Find<QLabel>("Le2RateLabel")->buddy(), Rate());
    for (const char *spin : {"Ud1Volume", "Ud2Rate"}) {
        EXPECT_EQ(Find<SpinButtons>(spin)->findChild<QWidget *>(QStringLiteral("Up"))->accessibleName(),
                  QStringLiteral("Erhöhen"));
        EXPECT_EQ(Find<SpinButtons>(spin)->findChild<QWidget *>(QStringLiteral("Down"))->accessibleName(),
                  QStringLiteral("Verringern"));
    }
}

// The fields change only by stepping. Paste by Ctrl+V or Shift+Insert emits PasteRefused; middle
// click, typing, Backspace and drops leave the text unchanged.
TEST_F(VoiceDialogTest, NumberFieldsTakeNoTypedOrPastedText)
{
    TEinstellungen settings;
    settings.Stimme = QStringLiteral("Anna (de)");
    settings.Rate = -4;
    Open(settings);
    QGuiApplication::clipboard()->setText(QStringLiteral("7"));
    for (DigitField *field : {Volume(), Rate()}) {
        SCOPED_TRACE(field->objectName().toStdString());
        const QString before = field->text();
        field->setFocus(Qt::TabFocusReason);
        QSignalSpy refused(field, &DigitField::PasteRefused);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(refused.count(), 2) << "each paste answered (with a beep)";
        QTest::mouseClick(field, Qt::MiddleButton);
        QTest::keyClicks(field, QStringLiteral("3x-"));
        QTest::keyClick(field, Qt::Key_Backspace);
        EXPECT_EQ(field->text(), before);
        EXPECT_FALSE(field->acceptDrops());
    }
    // Rate keeps its stored -4, both shown and returned.
    EXPECT_EQ(Rate()->text(), QStringLiteral("-4"));
    EXPECT_EQ(dialog->GetEinstellungen().Rate, -4);
}

// Layout is derived from w, the padded width of "AbbrechenMM". The client area is 6w wide with
// 10-pixel margins, the list is 10 button heights tall, and each field is 3 field heights wide, 5
// pixels right of its label. With w 100, client is 600, left is (600 - 200) / 3 = 133, and
// Abbrechen starts at 2 * 133 + 100 = 366.
TEST_F(VoiceDialogTest, LayoutFollowsTheFont)
{
    for (const int size : {12, 28}) {
        SCOPED_TRACE(size);
        DisplayFont.Size = size;
        Open(TEinstellungen{});
        const QFont font = ToQFont(DisplayFont);
        const int w = PaddedTextWidth(&font, QStringLiteral("AbbrechenMM"));
        const int buttonHeight = ControlHeightFor(&font, TControlKind::PushButton);
        const int client = 6 * w;
        EXPECT_EQ(dialog->width(), client);
        EXPECT_EQ(List()->geometry(), QRect(10, 10, client - 20, 10 * buttonHeight));
        EXPECT_EQ(List()->font().pointSize(), size);
        EXPECT_EQ(List()->palette().color(QPalette::Base), ToQColor(BackColor));

        const int fieldHeight = ControlHeightFor(&font, TControlKind::SingleLineEdit);
        const int volumeLabel = PaddedTextWidth(&font, QStringLiteral("Lautstärke (5-100):"));
        const int rateLabel = PaddedTextWidth(&font, QStringLiteral("Geschwindigkeit (-10-+10):"));
        // bottom() + 1 is the first pixel below a rectangle, so rows are 10 pixels apart.
        const QRect volume(volumeLabel + 5 + 10, List()->geometry().bottom() + 1 + 10, 3 * fieldHeight, fieldHeight);
        const QRect rate(rateLabel + 5 + 10, volume.bottom() + 1 + 10, 3 * fieldHeight, fieldHeight);
        EXPECT_EQ(Volume()->geometry(), volume);
        EXPECT_EQ(Rate()->geometry(), rate);
        EXPECT_EQ(Find<QLabel>("Le1VolumeLabel")->geometry(), QRect(10, volume.top(), volumeLabel, fieldHeight));
        EXPECT_EQ(Find<QLabel>("Le2RateLabel")->geometry(), QRect(10, rate.top(), rateLabel, fieldHeight));
        EXPECT_EQ(Find<SpinButtons>("Ud1Volume")->geometry().left(), volume.right() + 1);
        EXPECT_EQ(Find<SpinButtons>("Ud2Rate")->geometry().left(), rate.right() + 1);

        // Three equal gaps around the two buttons; integer division drops any remainder.
        const int left = (client - 2 * w) / 3;
        EXPECT_EQ(Ok()->geometry(), QRect(left, rate.bottom() + 1 + 10, w, buttonHeight));
        EXPECT_EQ(Find<QPushButton>("Btn2Abbrechen")->geometry(),
                  QRect(2 * left + w, rate.bottom() + 1 + 10, w, buttonHeight));
        // A 10-pixel margin below the buttons.
        EXPECT_EQ(dialog->height(), Ok()->geometry().bottom() + 1 + 10);
    }
}

// The dialog frame is centred in the owner's frame. If the owner's frame is 900 wide at x 100 and
// the dialog's is 300 wide, the dialog's left edge is 300 + 100 = 400.
TEST_F(VoiceDialogTest, CentredOnItsOwner)
{
    QWidget owner;
    owner.setGeometry(100, 80, 900, 700);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    Open(TEinstellungen{}, true, &owner);
    const QRect outer = owner.frameGeometry();
    const QRect own = dialog->frameGeometry();
    EXPECT_EQ(own.left(), (outer.width() - own.width()) / 2 + outer.left());
    EXPECT_EQ(own.top(), (outer.height() - own.height()) / 2 + outer.top());
    // The dialog is destroyed while its owner, a local here, still exists.
    dialog.reset();
}

} // namespace

// The QApplication must exist before any widget; it takes its own arguments, such as the platform
// choice, before gtest reads the rest.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
