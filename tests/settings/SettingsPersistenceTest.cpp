/*
 * Checks how RegistryLadenSpeichern stores and restores the settings through the fixture's file.
 * The tests cover round trips of full sets, the names, types and order a save writes, how each
 * out-of-range value is corrected on load, and how the old HintColor index turns into BackColor.
 * They also cover fallbacks for catalogue files that are gone, values of the wrong type, garbage
 * or blocked files, failed writes and files over the size limit. Each test sets the globals or
 * writes the file with PutOnDisk, calls Load or Save, then checks the globals, the recording
 * window, the recorded events and the bytes on disk.
 */
#include "FileSizeLimit.h"
#include "SettingsFixture.h"

#include <functional>

namespace {

using State = TSettingsWindowState;

// The stored values and their types, in the order every save writes them.
const QStringList kSavedNames = {
    QStringLiteral("WindowState"),
    QStringLiteral("Height"),
    QStringLiteral("Width"),
    QStringLiteral("Stimme"),
    QStringLiteral("VoiceVolume"),
    QStringLiteral("VoiceRate"),
    QStringLiteral("KeyTimeout"),
    QStringLiteral("KeyFlags"),
    QStringLiteral("KeyFragen"),
    QStringLiteral("SoundEin"),
    QStringLiteral("Tastenbeschreibung"),
    QStringLiteral("ShortcutTimeout"),
    QStringLiteral("ShortcutFragen"),
    QStringLiteral("ShortcutPruefart"),
    QStringLiteral("ShortcutListe"),
    QStringLiteral("BackColor"),
    QStringLiteral("FontName"),
    QStringLiteral("FontSize"),
    QStringLiteral("FontColor"),
    QStringLiteral("FontCharSet"),
    QStringLiteral("FontStyle"),
};

// One complete state to save and compare: the settings record, the font, the background colour,
// the shortcut list number and the window's state and restored size.
struct FullSet {
    const char *what;
    TEinstellungen einstellungen;
    TDisplayFont font;
    TColor backColor;
    int shortcutListe;
    State state;
    QSize restored;
};

// Builds a settings record in one expression so each test set fits in a table row.
TEinstellungen Record(const QString &stimme, int volume, int rate, bool sounds, int keyTimeout, int keyFlags,
                      int keyFragen, int beschreibung, int shortcutTimeout, int shortcutFragen, int pruefart)
{
    TEinstellungen e;
    e.Stimme = stimme;
    e.Volume = volume;
    e.Rate = rate;
    e.SoundS = sounds;
    e.KeyTimeout = keyTimeout;
    e.KeyFlags = keyFlags;
    e.KeyFragen = keyFragen;
    e.Tastenbeschreibung = beschreibung;
    e.ShortcutTimeout = shortcutTimeout;
    e.ShortcutFragen = shortcutFragen;
    e.ShortcutPruefart = pruefart;
    return e;
}

// Bold comes before italic here, the other way round from the FontStyle bits, where 1 is italic
// and 2 is bold.
TDisplayFont Font(const QString &name, int size, TColor color, int charset, bool bold, bool italic, bool underline,
                  bool strikeOut)
{
    TDisplayFont f;
    f.Name = name;
    f.Size = size;
    f.Color = color;
    f.Charset = charset;
    f.Bold = bold;
    f.Italic = italic;
    f.Underline = underline;
    f.StrikeOut = strikeOut;
    return f;
}

class SettingsPersistenceTest : public SettingsFixture {};

// Every field differs from its start value, and the two sets differ from
// each other in every field, so a value the writer forgets or mixes up with
// another shows.
TEST_F(SettingsPersistenceTest, EverySettingSurvivesSaveAndReload)
{
    // The first voice holds a backslash and a newline, which the file must escape and read back
    // unchanged; the second has leading and trailing spaces that must not be trimmed. The second
    // set takes the ends of the ranges a load accepts (volume 5, rate 10, 999 questions,
    // description 9, font size 35, charset 255) and a colour with its top byte set.
    const FullSet sets[] = {
        {"middle values",
         Record(QStringLiteral("eSpeak NG: Deutsch = Männlich \\ 1\nzwei"), 42, -7, false, 5000, 5, 123, 3, 2000, 17,
                2),
         Font(QStringLiteral("DejaVu Sans Mono"), 31, 0x123456, 238, true, false, true, false), 0xF0CAA6, 2,
         State::Normal, QSize(1111, 777)},
        {"edge values", Record(QStringLiteral(" Anna "), 5, 10, false, 9000, 2, 999, 9, 1000, 999, 1),
         Font(QStringLiteral("Courier"), 35, static_cast<TColor>(0xFF00000F), 255, false, true, false, true), clBlack,
         9, State::Maximised, QSize(101, 102)},
    };
    for (const FullSet &set : sets) {
        SCOPED_TRACE(set.what);
        // Each set starts from an empty key, so nothing of the previous set can be read back.
        QFile::remove(ConfFile());
        NewProgram();
        Einstellungen = set.einstellungen;
        DisplayFont = set.font;
        BackColor = set.backColor;
        // Lists 2 and 9 and descriptions 3 and 9 exist among the fixture's files, so these loads
        // succeed.
        ASSERT_TRUE(Shortcuts->LoadListe(set.shortcutListe));
        ASSERT_TRUE(KeyText->LoadListe(set.einstellungen.Tastenbeschreibung));
        Window->CurrentState = set.state;
        Window->Restored = set.restored;
        ASSERT_TRUE(Save());

        // Only what the file holds can bring the values back once the globals, catalogues and
        // window are new.
        ResetSettingsToDefaults();
        NewProgram();
        ASSERT_TRUE(Load());

        EXPECT_EQ(Einstellungen, set.einstellungen);
        EXPECT_EQ(Einstellungen.Stimme, set.einstellungen.Stimme);
        EXPECT_EQ(DisplayFont, set.font);
        EXPECT_EQ(BackColor, set.backColor);
        EXPECT_EQ(Shortcuts->LadeNr, set.shortcutListe);
        EXPECT_EQ(KeyText->LadeNr, set.einstellungen.Tastenbeschreibung);
        // Both restored sizes lie above 100 and within the 1600 x 1160 work area, so the load
        // passes them on to the setters.
        EXPECT_EQ(Window->Height, set.restored.height());
        EXPECT_EQ(Window->Width, set.restored.width());
        EXPECT_EQ(Window->SetTo, set.state);
        // The first event is the key test timer in milliseconds from KeyTimeout; the voice
        // follows, then sounds off, since both sets have SoundS false.
        EXPECT_EQ(Events.first(), QStringLiteral("Interval %1").arg(set.einstellungen.KeyTimeout));
        EXPECT_EQ(Events.mid(1),
                  QStringList({QStringLiteral("SetStimme ") + set.einstellungen.Stimme, QStringLiteral("Sounds 0")}));
    }
}

TEST_F(SettingsPersistenceTest, EachFontStyleBitComesBackAsItsOwnStyle)
{
    // All 16 combinations of the four style bits: 1 italic, 2 bold, 4 underline, 8 strike-out, and
    // FontStyle stores the plain number; e.g. style 6 is bold and underline.
    for (int style = 0; style < 16; ++style) {
        DisplayFont = Font(QStringLiteral("Arial"), 12, clWindowText, 0, style & 2, style & 1, style & 4, style & 8);
        const TDisplayFont saved = DisplayFont;
        ASSERT_TRUE(Save());
        EXPECT_EQ(StoredValue(QStringLiteral("FontStyle"))->Number, style);
        // An empty font before the load shows the values come from the file.
        DisplayFont = TDisplayFont{};
        ASSERT_TRUE(Load());
        EXPECT_EQ(DisplayFont, saved) << style;
    }
}

TEST_F(SettingsPersistenceTest, SaveWritesEveryValueByNameAndTypeInItsOrder)
{
    // A file that already holds HintColor, FontSize from the middle of the save order and a name
    // the program does not know.
    PutOnDisk("HintColor=i:5\nFontSize=i:30\nObsolete=s:keep\n");
    ASSERT_TRUE(Save());
    // Traced: kSavedNames without FontSize, then HintColor, FontSize and Obsolete in front,
    // because values already in the file keep their place and new ones follow in save order.
    QStringList expected = kSavedNames;
    expected.removeOne(QStringLiteral("FontSize"));
    expected.prepend(QStringLiteral("Obsolete"));
    expected.prepend(QStringLiteral("FontSize"));
    expected.prepend(QStringLiteral("HintColor"));
    QStringList names;
    for (const RegistryValue &v : Stored())
        names.append(v.Name);
    EXPECT_EQ(names, expected) << "values already there keep their place; HintColor is never written";
    EXPECT_EQ(StoredValue(QStringLiteral("HintColor"))->Number, 5);

    for (const RegistryValue &v : Stored()) {
        // Only Stimme, FontName and the unknown Obsolete are strings and SoundEin is a Boolean;
        // every other value, the colours included, is an integer.
        const RegistryValueType type = v.Name == QStringLiteral("Stimme") || v.Name == QStringLiteral("FontName") ||
                                               v.Name == QStringLiteral("Obsolete")
                                           ? RegistryValueType::String
                                       : v.Name == QStringLiteral("SoundEin") ? RegistryValueType::Boolean
                                                                              : RegistryValueType::Integer;
        EXPECT_EQ(v.Type, type) << v.Name.toStdString();
    }
    // Colours are written in hex; the start font colour keeps its top byte, as 0xFF000008 shows.
    EXPECT_TRUE(OnDisk().contains("\nBackColor=i:0xFFFFFF\n")) << OnDisk().toStdString();
    EXPECT_TRUE(OnDisk().contains("\nFontColor=i:0xFF000008\n")) << OnDisk().toStdString();
}

TEST_F(SettingsPersistenceTest, SaveStoresWholeSecondsAndWritesNoShortcutListWithoutCatalogue)
{
    // Milliseconds are stored as whole seconds rounded down: 4999 becomes 4, 1000 becomes 1.
    Einstellungen.KeyTimeout = 4999;
    Einstellungen.ShortcutTimeout = 1000;
    // Without a shortcut catalogue ShortcutListe is left out, one value fewer than kSavedNames.
    ASSERT_TRUE(Save(false));
    EXPECT_EQ(StoredValue(QStringLiteral("KeyTimeout"))->Number, 4);
    EXPECT_EQ(StoredValue(QStringLiteral("ShortcutTimeout"))->Number, 1);
    EXPECT_FALSE(StoredValue(QStringLiteral("ShortcutListe")));
    EXPECT_EQ(Stored().size(), kSavedNames.size() - 1);
}

TEST_F(SettingsPersistenceTest, SaveWritesUnusualValuesAsTheyAre)
{
    // Values a load would correct are still stored as they are; e.g. volume 0 lies below the 5 a
    // load accepts.
    Einstellungen.Volume = 0;
    Einstellungen.KeyFlags = 0;
    DisplayFont.Size = 1000;
    ASSERT_TRUE(Save());
    EXPECT_EQ(StoredValue(QStringLiteral("VoiceVolume"))->Number, 0);
    EXPECT_EQ(StoredValue(QStringLiteral("KeyFlags"))->Number, 0);
    EXPECT_EQ(StoredValue(QStringLiteral("FontSize"))->Number, 1000);
}

TEST_F(SettingsPersistenceTest, AMaximisedOrMinimisedWindowStoresItsRestoredSize)
{
    // In every state the stored size is the restored 1000 x 700, and WindowState stores the
    // state's number.
    for (const State state : {State::Normal, State::Minimised, State::Maximised}) {
        Window->CurrentState = state;
        Window->Restored = QSize(1000, 700);
        ASSERT_TRUE(Save());
        EXPECT_EQ(StoredValue(QStringLiteral("WindowState"))->Number, static_cast<int>(state));
        EXPECT_EQ(StoredValue(QStringLiteral("Height"))->Number, 700);
        EXPECT_EQ(StoredValue(QStringLiteral("Width"))->Number, 1000);
    }
}

TEST_F(SettingsPersistenceTest, FirstRunCreatesTheEmptyKeyAndOpensMaximisedWithStartValues)
{
    // The fixture's configuration folder starts empty.
    ASSERT_FALSE(QFileInfo::exists(ConfFile()));
    ASSERT_TRUE(Load());

    // The first load creates the key as an empty file.
    EXPECT_TRUE(QFileInfo::exists(ConfFile()));
    EXPECT_TRUE(Stored().isEmpty());
    EXPECT_EQ(OnDisk(), QByteArray());

    // With no stored sizes only the state is set, and a missing state means maximised.
    EXPECT_EQ(Window->Calls, QStringList(QStringLiteral("SetState")));
    EXPECT_EQ(Window->SetTo, State::Maximised);
    // The start values are the default-constructed record; the checks after it pin what those
    // defaults are.
    EXPECT_EQ(Einstellungen, TEinstellungen{});
    EXPECT_EQ(Einstellungen.Volume, 100);
    EXPECT_EQ(Einstellungen.Rate, 0);
    EXPECT_TRUE(Einstellungen.SoundS);
    EXPECT_EQ(Einstellungen.KeyFlags, 7);
    EXPECT_EQ(DisplayFont, TDisplayFont{});
    EXPECT_EQ(DisplayFont.Name, QStringLiteral("Arial"));
    EXPECT_EQ(DisplayFont.Size, 12);
    EXPECT_EQ(BackColor, clWhite);
    EXPECT_EQ(KeyText->LadeNr, 0);
    EXPECT_EQ(Shortcuts->LadeNr, 0);
    // The start key timeout of 0 gives interval 0, the start voice is empty and sounds are on.
    EXPECT_EQ(Events,
              QStringList({QStringLiteral("Interval 0"), QStringLiteral("SetStimme "), QStringLiteral("Sounds 1")}));
}

TEST_F(SettingsPersistenceTest, LoadingAppliesSizesBeforeTheStateAndTheVoiceLast)
{
    // The height is set, then the width, then the state; the voice comes after the window and
    // before the sound switch.
    PutOnDisk("WindowState=i:0\nHeight=i:800\nWidth=i:1000\nStimme=s:Anna\n");
    ASSERT_TRUE(Load());
    EXPECT_EQ(Window->Calls,
              QStringList({QStringLiteral("SetHeight"), QStringLiteral("SetWidth"), QStringLiteral("SetState")}));
    EXPECT_EQ(Window->SetTo, State::Normal);
    EXPECT_EQ(Events.last(2), QStringList({QStringLiteral("SetStimme Anna"), QStringLiteral("Sounds 1")}));
}

// One stored line and the check that must hold after loading only that line; expect explains the
// case in the trace.
struct Correction {
    const char *stored; // one line of the file
    std::function<void(const SettingsFixture &)> check;
    const char *expect;
};

// Accessors the check lambdas call through the captured test object.
class SettingsCorrectionTest : public SettingsFixture {
public:
    const RecordingWindow &Win() const { return *Window; }
    int ShortcutLadeNr() const { return Shortcuts->LadeNr; }
    int KeyTextLadeNr() const { return KeyText->LadeNr; }
};

TEST_F(SettingsCorrectionTest, ValuesOutOfRangeAreCorrected)
{
    // References to the globals, so each check reads the values after its load, not when the case
    // table is built.
    const auto &e = Einstellungen;
    const auto &f = DisplayFont;
    // Each helper binds the expected value now and returns a check that compares it with the
    // global after the load.
    auto volume = [&](int v) { return [v](const SettingsFixture &) { EXPECT_EQ(e.Volume, v); }; };
    auto rate = [&](int v) { return [v](const SettingsFixture &) { EXPECT_EQ(e.Rate, v); }; };
    auto keyTimeout = [&](int v) { return [v](const SettingsFixture &) { EXPECT_EQ(e.KeyTimeout, v); }; };
    auto keyFlags = [&](int v) { return [v](const SettingsFixture &) { EXPECT_EQ(e.KeyFlags, v); }; };
    auto keyFragen = [&](int v) { return [v](const SettingsFixture &) { EXPECT_EQ(e.KeyFragen, v); }; };
    auto sounds = [&](bool v) { return [v](const SettingsFixture &) { EXPECT_EQ(e.SoundS, v); }; };
    auto beschreibung = [&](int v) {
        return [this, v](const SettingsFixture &) {
            EXPECT_EQ(e.Tastenbeschreibung, v);
            EXPECT_EQ(KeyTextLadeNr(), v);
        };
    };
    auto sTimeout = [&](int v) { return [v](const SettingsFixture &) { EXPECT_EQ(e.ShortcutTimeout, v); }; };
    auto sFragen = [&](int v) { return [v](const SettingsFixture &) { EXPECT_EQ(e.ShortcutFragen, v); }; };
    auto pruefart = [&](int v) { return [v](const SettingsFixture &) { EXPECT_EQ(e.ShortcutPruefart, v); }; };
    auto liste = [this](int v) { return [this, v](const SettingsFixture &) { EXPECT_EQ(ShortcutLadeNr(), v); }; };
    auto fontName = [&](const char *v) {
        return [v](const SettingsFixture &) { EXPECT_EQ(f.Name, QString::fromLatin1(v)); };
    };
    auto fontSize = [&](int v) { return [v](const SettingsFixture &) { EXPECT_EQ(f.Size, v); }; };
    auto fontColor = [&](TColor v) { return [v](const SettingsFixture &) { EXPECT_EQ(f.Color, v); }; };
    auto charset = [&](int v) { return [v](const SettingsFixture &) { EXPECT_EQ(f.Charset, v); }; };
    auto style = [&](bool bold, bool italic, bool underline, bool strike) {
        return [bold, italic, underline, strike](const SettingsFixture &) {
            EXPECT_EQ(f.Bold, bold);
            EXPECT_EQ(f.Italic, italic);
            EXPECT_EQ(f.Underline, underline);
            EXPECT_EQ(f.StrikeOut, strike);
        };
    };
    auto state = [this](State s) { return [this, s](const SettingsFixture &) { EXPECT_EQ(Win().SetTo, s); }; };
    auto height = [this](std::optional<int> h) {
        return [this, h](const SettingsFixture &) { EXPECT_EQ(Win().Height, h); };
    };
    auto width = [this](std::optional<int> w) {
        return [this, w](const SettingsFixture &) { EXPECT_EQ(Win().Width, w); };
    };
    // An empty optional means the setter was never called, so the stored size was rejected.
    const std::optional<int> untouched;

    // The recording window's work area is 1600 x 1160.
    const Correction cases[] = {
        {"WindowState=i:0", state(State::Normal), "normal"},
        {"WindowState=i:1", state(State::Maximised), "a minimised window comes back maximised"},
        {"WindowState=i:2", state(State::Maximised), ""},
        {"WindowState=i:7", state(State::Maximised), ""},
        {"WindowState=i:-1", state(State::Maximised), ""},
        {"Height=i:100", height(untouched), "100 or less is ignored"},
        {"Height=i:101", height(101), ""},
        {"Height=i:1160", height(1160), "the work area's height"},
        {"Height=i:1161", height(untouched), "more than the work area"},
        {"Height=i:-5", height(untouched), ""},
        {"Width=i:100", width(untouched), ""},
        {"Width=i:101", width(101), ""},
        {"Width=i:1600", width(1600), ""},
        {"Width=i:1601", width(untouched), ""},
        {"VoiceVolume=i:4", volume(100), ""},
        {"VoiceVolume=i:5", volume(5), ""},
        {"VoiceVolume=i:100", volume(100), ""},
        {"VoiceVolume=i:101", volume(100), ""},
        {"VoiceRate=i:-11", rate(0), ""},
        {"VoiceRate=i:-10", rate(-10), ""},
        {"VoiceRate=i:10", rate(10), ""},
        {"VoiceRate=i:11", rate(0), ""},
        {"KeyTimeout=i:-1", keyTimeout(0), ""},
        {"KeyTimeout=i:5", keyTimeout(5000), "seconds become milliseconds"},
        {"KeyTimeout=i:9", keyTimeout(9000), ""},
        {"KeyTimeout=i:10", keyTimeout(0), "unlimited"},
        {"KeyFlags=i:8", keyFlags(7), "no known bit left"},
        {"KeyFlags=i:3", keyFlags(3), ""},
        {"KeyFlags=i:0", keyFlags(7), ""},
        {"KeyFlags=i:13", keyFlags(5), "unknown bits cleared"},
        {"KeyFlags=i:-1", keyFlags(7), ""},
        {"KeyFragen=i:-1", keyFragen(0), ""},
        {"KeyFragen=i:999", keyFragen(999), ""},
        {"KeyFragen=i:1000", keyFragen(0), ""},
        {"SoundEin=b:0", sounds(false), ""},
        {"SoundEin=b:7", sounds(true), "not 0 is true"},
        {"SoundEin=i:0", sounds(false), "a number is as good as a Boolean"},
        {"Tastenbeschreibung=i:-1", beschreibung(0), ""},
        {"Tastenbeschreibung=i:10", beschreibung(0), ""},
        {"Tastenbeschreibung=i:9", beschreibung(9), ""},
        {"ShortcutTimeout=i:-1", sTimeout(0), ""},
        {"ShortcutTimeout=i:3", sTimeout(3000), ""},
        {"ShortcutTimeout=i:10", sTimeout(0), ""},
        {"ShortcutFragen=i:-5", sFragen(0), ""},
        {"ShortcutFragen=i:999", sFragen(999), ""},
        {"ShortcutFragen=i:1000", sFragen(0), ""},
        {"ShortcutPruefart=i:-1", pruefart(0), ""},
        {"ShortcutPruefart=i:2", pruefart(2), ""},
        {"ShortcutPruefart=i:3", pruefart(0), ""},
        {"ShortcutListe=i:-1", liste(0), ""},
        {"ShortcutListe=i:2", liste(2), ""},
        {"ShortcutListe=i:10", liste(0), ""},
        {"FontName=s:", fontName("Arial"), "empty"},
        {"FontName=s:Verdana", fontName("Verdana"), ""},
        // The sizes the font dialog can store, no more and no fewer.
        {"FontSize=i:4", fontSize(12), ""},
        {"FontSize=i:5", fontSize(5), "the smallest size the font dialog offers"},
        {"FontSize=i:35", fontSize(35), "the largest size the font dialog offers"},
        {"FontSize=i:36", fontSize(12), "a plain OK in the font dialog would cut it"},
        {"FontSize=i:200", fontSize(12), ""},
        {"FontColor=i:0x12345678", fontColor(0x12345678), "colours are not corrected"},
        {"FontCharSet=i:-1", charset(0), ""},
        {"FontCharSet=i:255", charset(255), ""},
        {"FontCharSet=i:256", charset(0), ""},
        {"FontStyle=i:3", style(true, true, false, false), "bold italic"},
        {"FontStyle=i:1", style(false, true, false, false), "1 is italic, not bold"},
        {"FontStyle=i:4", style(false, false, true, false), ""},
        {"FontStyle=i:8", style(false, false, false, true), ""},
        {"FontStyle=i:16", style(false, false, false, false), "only the low four bits count"},
        {"FontStyle=i:-1", style(true, true, true, true), ""},
    };
    // Worked cases: KeyFlags 13 is binary 1101, and clearing the unknown bit 8 leaves 5, while 8
    // alone leaves no known bit and gives the start value 7; KeyTimeout 10 means unlimited and
    // reads as 0.
    for (const Correction &c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " " + c.expect);
        // Every case starts from start values, fresh catalogues and a file holding only its one
        // line, so all other values keep their defaults.
        ResetSettingsToDefaults();
        NewProgram();
        // Something the load must overwrite, so a skipped read shows.
        DisplayFont.Bold = true;
        PutOnDisk(QByteArray(c.stored) + "\n");
        ASSERT_TRUE(Load());
        c.check(*this);
    }
}

TEST_F(SettingsPersistenceTest, KeyTimeoutSetsTheKeyTestTimer)
{
    PutOnDisk("KeyTimeout=i:5\nShortcutTimeout=i:7\n");
    ASSERT_TRUE(Load());
    // Only KeyTimeout sets the key test timer: 5 seconds give 5000 ms, and ShortcutTimeout 7 plays
    // no part in it.
    EXPECT_EQ(Events.first(), QStringLiteral("Interval 5000"));
}

TEST_F(SettingsPersistenceTest, LegacyHintColorBecomesBackColorDuringTheLoad)
{
    // Schwarz, Weiß, Gelb, Blau, Marineblau, Himmelblau, Blaugrün, Grün, Minzgrün,
    // Gelbgrün, Olivgrün, Grau, Rot, Violett, Lila, Silber, Braun.
    const TColor kOldColours[] = {0x000000, 0xFFFFFF, 0x00FFFF, 0xFF0000, 0x800000, 0xF0CAA6,
                                  0x808000, 0x008000, 0xC0DCC0, 0x00FF00, 0x008080, 0x808080,
                                  0x0000FF, 0x800080, 0xFF00FF, 0xC0C0C0, 0x000080};
    // Indexes -1 and 17 lie outside the 17 old colours and give white; 0 to 16 take their colour
    // from the table.
    for (int index = -1; index <= 17; ++index) {
        SCOPED_TRACE(index);
        // A colour no case expects, so a load that leaves BackColor alone shows.
        BackColor = 0x010203;
        PutOnDisk("HintColor=i:" + QByteArray::number(index) + "\n");
        ASSERT_TRUE(Load());
        const TColor expected = index >= 0 && index <= 16 ? kOldColours[index] : clWhite;
        EXPECT_EQ(BackColor, expected);
        // The converted colour is written into the key as an integer during the load itself, and
        // HintColor is kept beside it.
        const std::optional<RegistryValue> written = StoredValue(QStringLiteral("BackColor"));
        ASSERT_TRUE(written) << "written at once, before any save";
        EXPECT_EQ(written->Type, RegistryValueType::Integer);
        EXPECT_EQ(written->Number, expected);
        EXPECT_EQ(StoredValue(QStringLiteral("HintColor"))->Number, index) << "HintColor stays";
    }
}

TEST_F(SettingsPersistenceTest, HintColorFiveIsSkyBlue)
{
    PutOnDisk("HintColor=i:5\n");
    ASSERT_TRUE(Load());
    EXPECT_EQ(BackColor, 0xF0CAA6);
    // The converted value is appended after the existing line, in hex.
    EXPECT_EQ(OnDisk(), QByteArray("HintColor=i:5\nBackColor=i:0xF0CAA6\n"));
}

TEST_F(SettingsPersistenceTest, BackColorWinsOverHintColorAndNeitherMeansWhite)
{
    // When both are stored, BackColor is taken and HintColor ignored.
    PutOnDisk("HintColor=i:5\nBackColor=i:0x00FF00\n");
    ASSERT_TRUE(Load());
    EXPECT_EQ(BackColor, 0x00FF00);

    BackColor = 0x010203;
    // A HintColor stored as a string is no number: nothing is converted, the start colour white
    // applies and no BackColor is written.
    PutOnDisk("HintColor=s:5\n");
    ASSERT_TRUE(Load());
    EXPECT_EQ(BackColor, clWhite);
    EXPECT_FALSE(StoredValue(QStringLiteral("BackColor"))) << "nothing to convert";
}

TEST_F(SettingsPersistenceTest, DescriptionFileThatIsGoneFallsBackToTheStandardFile)
{
    // Description 3 is loaded first; description 4 has no file, so the load must go back to the
    // standard file.
    ASSERT_TRUE(KeyText->LoadListe(3));
    PutOnDisk("Tastenbeschreibung=i:4\n");
    ASSERT_TRUE(Load());
    EXPECT_EQ(Einstellungen.Tastenbeschreibung, 0);
    EXPECT_EQ(KeyText->LadeNr, 0);
    EXPECT_EQ(KeyText->FindKeyText(QStringLiteral("_C_")).Beschreibung, QStringLiteral("C"));

    // The next save writes the fallback 0, not the stored 4.
    ASSERT_TRUE(Save());
    EXPECT_EQ(StoredValue(QStringLiteral("Tastenbeschreibung"))->Number, 0) << "the fallback is stored";
}

TEST_F(SettingsPersistenceTest, DescriptionFileInUseIsNotReadAgain)
{
    ASSERT_TRUE(KeyText->LoadListe(3));
    // The file changes on disk after it was loaded; as number 3 is already in use, the load keeps
    // the text C3 it has.
    FFolder.Write(QStringLiteral("KeyText3.txt"), QStringLiteral("_C_ = changed on disk\n"));
    PutOnDisk("Tastenbeschreibung=i:3\n");
    ASSERT_TRUE(Load());
    EXPECT_EQ(KeyText->FindKeyText(QStringLiteral("_C_")).Beschreibung, QStringLiteral("C3"));
}

TEST_F(SettingsPersistenceTest, StoredDescriptionFileIsLoaded)
{
    PutOnDisk("Tastenbeschreibung=i:3\n");
    ASSERT_TRUE(Load());
    EXPECT_EQ(Einstellungen.Tastenbeschreibung, 3);
    EXPECT_EQ(KeyText->LadeNr, 3);
    EXPECT_EQ(KeyText->FindKeyText(QStringLiteral("_C_")).Beschreibung, QStringLiteral("C3"));
}

TEST_F(SettingsPersistenceTest, ShortcutListThatIsGoneFallsBackToTheStandardList)
{
    // List 2 is loaded first; list 5 has no file, so the load goes back to the standard list 0
    // with its entry Kopieren.
    ASSERT_TRUE(Shortcuts->LoadListe(2));
    PutOnDisk("ShortcutListe=i:5\n");
    ASSERT_TRUE(Load());
    EXPECT_EQ(Shortcuts->LadeNr, 0);
    EXPECT_EQ(Shortcuts->FindShortcut(QStringLiteral("_STRGL_+_C_")).Beschreibung, QStringLiteral("Kopieren"));
}

TEST_F(SettingsPersistenceTest, WithoutShortcutCatalogueTheListIsNeitherReadNorWritten)
{
    // Shortcuts2.txt exists, yet with no catalogue passed in, the catalogue's number stays 0.
    PutOnDisk("ShortcutListe=i:2\n");
    ASSERT_TRUE(Load(false));
    EXPECT_EQ(Shortcuts->LadeNr, 0);
}

// A value stored with another type than its own reads as missing: its
// default applies and nothing else changes.
TEST_F(SettingsPersistenceTest, ValueOfTheWrongTypeReadsAsMissing)
{
    // Every numeric value, HintColor included; one file stores them all as text, the other with no
    // type at all.
    const char *const numbers[] = {
        "WindowState",      "Height",        "Width",    "VoiceVolume",        "VoiceRate",       "KeyTimeout",
        "KeyFlags",         "KeyFragen",     "SoundEin", "Tastenbeschreibung", "ShortcutTimeout", "ShortcutFragen",
        "ShortcutPruefart", "ShortcutListe", "FontSize", "FontColor",          "FontCharSet",     "FontStyle",
        "BackColor",        "HintColor"};
    QByteArray asText, untyped;
    for (const char *name : numbers) {
        asText += QByteArray(name) + "=s:3\n";
        untyped += QByteArray(name) + "=3\n";
    }
    // The two strings are stored as a number and as a Boolean, or untyped and with an unknown type
    // x.
    asText += "Stimme=i:3\nFontName=b:1\n";
    untyped += "Stimme=3\nFontName=x:Verdana\n";
    for (const QByteArray &file : {asText, untyped}) {
        SCOPED_TRACE(file.toStdString());
        ResetSettingsToDefaults();
        NewProgram();
        PutOnDisk(file);
        ASSERT_TRUE(Load());
        EXPECT_EQ(Einstellungen, TEinstellungen{});
        EXPECT_EQ(DisplayFont, TDisplayFont{});
        EXPECT_EQ(BackColor, clWhite);
        EXPECT_EQ(Shortcuts->LadeNr, 0);
        EXPECT_EQ(Window->Calls, QStringList(QStringLiteral("SetState")));
        EXPECT_EQ(Window->SetTo, State::Maximised);
        EXPECT_EQ(OnDisk(), file) << "nothing written";
    }
}

TEST_F(SettingsPersistenceTest, GarbageFileLoadsStartValuesAndTheNextSaveRepairsIt)
{
    QByteArray garbage;
    // 4096 bytes of varying values that do not form a settings file.
    for (int i = 0; i < 4096; ++i)
        garbage.append(static_cast<char>((i * 7919) % 256));
    PutOnDisk(garbage);
    ASSERT_TRUE(Load());
    EXPECT_EQ(Einstellungen, TEinstellungen{});
    EXPECT_EQ(DisplayFont, TDisplayFont{});
    // A changed value read back shows the save replaced the garbage with a readable file.
    Einstellungen.KeyFragen = 12;
    ASSERT_TRUE(Save());
    ResetSettingsToDefaults();
    ASSERT_TRUE(Load());
    EXPECT_EQ(Einstellungen.KeyFragen, 12);
}

TEST_F(SettingsPersistenceTest, KeyThatCannotBeOpenedChangesNothing)
{
    // A file where the key's folder belongs.
    QFile blocker(FConfig.filePath(QStringLiteral("Tastavox")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Einstellungen.KeyFragen = 12;
    Einstellungen.Stimme = QStringLiteral("Anna");
    DisplayFont.Size = 20;
    BackColor = clBlack;

    // The load fails and keeps every global; the window is not touched, while the voice and sound
    // callbacks still run with the values in memory.
    EXPECT_FALSE(Load());
    EXPECT_EQ(Einstellungen.KeyFragen, 12);
    EXPECT_EQ(DisplayFont.Size, 20);
    EXPECT_EQ(BackColor, clBlack);
    EXPECT_TRUE(Window->Calls.isEmpty());
    EXPECT_EQ(Events, QStringList({QStringLiteral("SetStimme Anna"), QStringLiteral("Sounds 1")}))
        << "the voice and the menu still follow memory";

    // The save fails too and writes nothing into the blocking file.
    EXPECT_FALSE(Save());
    EXPECT_EQ(QFileInfo(blocker.fileName()).size(), 0);
}

TEST_F(SettingsPersistenceTest, SaveThatCannotBeWrittenReportsItAndKeepsThePreviousSettings)
{
    Einstellungen.KeyFragen = 12;
    ASSERT_TRUE(Save());
    const QByteArray before = OnDisk();
    Einstellungen.KeyFragen = 13;
    {
        // With this limit in place for the block, the save must fail.
        const FileSizeLimit limit(16);
        EXPECT_FALSE(Save());
    }
    // A failed save leaves the earlier file byte for byte, with the 12 saved before.
    EXPECT_EQ(OnDisk(), before);
}

// A file over the size limit cannot be read, and so could never be replaced:
// every change of every later session would be lost without a word. It is
// moved aside, never over an earlier copy, and the log says so once.
TEST_F(SettingsPersistenceTest, TooLargeFileIsSetAsideOnceAndTheSettingsAreSavedAgain)
{
    // loadFirst chooses whether a load meets the too-large file before the saves; earlierCopies
    // are set-aside names already taken, and copyName is where the file must go.
    struct Case {
        const char *what;
        bool loadFirst;
        QStringList earlierCopies;
        const char *copyName;
    };
    const Case cases[] = {
        {"loaded at the start", true, {}, "Tastavox.conf.zu-gross"},
        {"saved before any load", false, {}, "Tastavox.conf.zu-gross"},
        {"earlier copies stay",
         true,
         {QStringLiteral("Tastavox.conf.zu-gross"), QStringLiteral("Tastavox.conf.zu-gross-2")},
         "Tastavox.conf.zu-gross-3"},
    };
    // The 15-byte line plus kMaxFileSize + 1 - 15 semicolons gives kMaxFileSize + 1 bytes, one
    // over the limit, with a readable value at the start that must not be taken.
    QByteArray tooLarge = "KeyFragen=i:12\n";
    tooLarge.append(RegistryKey::kMaxFileSize + 1 - tooLarge.size(), ';');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir folder(FConfig.filePath(QStringLiteral("Tastavox")));
        // Each case starts with no folder, so copies from the previous case do not shift the
        // expected name.
        folder.removeRecursively();
        ResetSettingsToDefaults();
        NewProgram();
        PutOnDisk(tooLarge);
        for (const QString &name : c.earlierCopies) {
            QFile earlier(folder.filePath(name));
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier copy");
        }
        const QString copy = folder.filePath(QString::fromLatin1(c.copyName));

        if (c.loadFirst) {
            ASSERT_TRUE(Load());
            EXPECT_EQ(Einstellungen, TEinstellungen{}) << "nothing of the file is taken";
        }
        Einstellungen.KeyFragen = 7;
        // The first save sets the file aside and writes anew; the second must neither move
        // anything nor report again.
        ASSERT_TRUE(Save());
        ASSERT_TRUE(Save());

        // Exactly one report, naming the copy's full path.
        EXPECT_EQ(Reports, QStringList(QStringLiteral("Die Einstellungsdatei war zu groß und wurde als ") + copy +
                                       QStringLiteral(" beiseitegelegt; die Einstellungen werden neu gespeichert.")));
        QFile kept(copy);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(kept.readAll() == tooLarge) << "the copy is the whole file";
        for (const QString &name : c.earlierCopies) {
            QFile earlier(folder.filePath(name));
            ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
            EXPECT_EQ(earlier.readAll(), QByteArray("earlier copy")) << name.toStdString();
        }
        const std::optional<RegistryValue> stored = StoredValue(QStringLiteral("KeyFragen"));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->Number, 7);

        // A new start reads the saved 7 from the new file and reports nothing.
        ResetSettingsToDefaults();
        NewProgram();
        ASSERT_TRUE(Load());
        EXPECT_EQ(Einstellungen.KeyFragen, 7) << "the next start finds what was saved";
        EXPECT_TRUE(Reports.isEmpty()) << "and says nothing more";
    }
}

} // namespace
