// The dispatcher's own rules, with drivers that record what they are asked.
#include "speech/TolkSRD.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

struct Log {
    QStringList Calls;
};

class RecordingDriver : public TScreenReaderDriver {
public:
    RecordingDriver(const QString &Name, Log &Record) : TScreenReaderDriver(Name, true, true), FLog(Record)
    {
        FLog.Calls << Name + QStringLiteral(" created");
    }
    ~RecordingDriver() override { FLog.Calls << FName + QStringLiteral(" freed"); }

    bool Speak(const QString &S, bool Interrupt) override
    {
        Note(QStringLiteral("Speak %1 %2").arg(S).arg(Interrupt));
        return Result;
    }
    bool Braille(const QString &S) override
    {
        Note(QStringLiteral("Braille ") + S);
        return Result;
    }
    bool IsSpeaking() override { return false; }
    bool Silence() override
    {
        Note(QStringLiteral("Silence"));
        return Result;
    }
    bool IsActive() override
    {
        Note(QStringLiteral("IsActive"));
        if (ThrowOnActive)
            throw std::runtime_error("platform failure");
        if (ActiveAnswers.isEmpty())
            return Active;
        return ActiveAnswers.takeFirst();
    }
    bool Output(const QString &S, bool Interrupt) override
    {
        Note(QStringLiteral("Output %1 %2").arg(S).arg(Interrupt));
        if (ThrowOnOutput)
            throw std::runtime_error("platform failure");
        return Result;
    }

    bool Active = false;
    QList<bool> ActiveAnswers;
    bool Result = true;
    bool ThrowOnActive = false;
    bool ThrowOnOutput = false;

private:
    void Note(const QString &What) { FLog.Calls << FName + QLatin1Char(' ') + What; }
    Log &FLog;
};

struct Fixture {
    Log Record;
    RecordingDriver *First = nullptr;
    RecordingDriver *Second = nullptr;
    TTolkSRD Srd{[this](int Slot) -> std::unique_ptr<TScreenReaderDriver> {
        auto Driver = std::make_unique<RecordingDriver>(
            Slot == 0 ? QStringLiteral("Orca") : QStringLiteral("Speech Dispatcher"), Record);
        (Slot == 0 ? First : Second) = Driver.get();
        return Driver;
    }};
};

} // namespace

TEST(TolkSRD, NothingHappensBeforeLoad)
{
    Fixture F;
    EXPECT_FALSE(F.Srd.IsLoaded());
    EXPECT_EQ(F.Srd.DetectScreenReader(), QString());
    EXPECT_FALSE(F.Srd.Speak(QStringLiteral("Hallo"), true));
    EXPECT_FALSE(F.Srd.Output(QStringLiteral("Hallo"), false));
    EXPECT_FALSE(F.Srd.Silence());
    EXPECT_FALSE(F.Srd.Stop());
    EXPECT_TRUE(F.Record.Calls.isEmpty()) << F.Record.Calls.join(QStringLiteral(", ")).toStdString();
}

TEST(TolkSRD, LoadCreatesSlotZeroThenSlotOneOnce)
{
    Fixture F;
    F.Srd.Load();
    F.Srd.Load();
    EXPECT_TRUE(F.Srd.IsLoaded());
    EXPECT_EQ(F.Record.Calls, QStringList({"Orca created", "Speech Dispatcher created"}));
    EXPECT_EQ(F.Srd.Driver(0)->Name(), QStringLiteral("Orca"));
    EXPECT_EQ(F.Srd.Driver(1)->Name(), QStringLiteral("Speech Dispatcher"));
    EXPECT_EQ(F.Srd.CurrentSRD(), nullptr);
}

TEST(TolkSRD, DetectionAsksInSlotOrderAndTheFirstActiveWins)
{
    struct Row {
        bool FirstActive;
        bool SecondActive;
        const char *Expected;
        QStringList Calls;
    };
    const Row Rows[] = {
        {false, false, "", {"Orca IsActive", "Speech Dispatcher IsActive"}},
        {true, false, "Orca", {"Orca IsActive", "Orca IsActive"}},
        {false,
         true,
         "Speech Dispatcher",
         {"Orca IsActive", "Speech Dispatcher IsActive", "Speech Dispatcher IsActive"}},
        {true, true, "Orca", {"Orca IsActive", "Orca IsActive"}},
    };
    for (const Row &Each : Rows) {
        Fixture F;
        F.Srd.Load();
        F.First->Active = Each.FirstActive;
        F.Second->Active = Each.SecondActive;
        F.Record.Calls.clear();
        EXPECT_EQ(F.Srd.DetectScreenReader(), QString::fromUtf8(Each.Expected));
        EXPECT_EQ(F.Record.Calls, Each.Calls) << F.Record.Calls.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(F.Srd.CurrentSRD() ? F.Srd.CurrentSRD()->Name() : QString(), QString::fromUtf8(Each.Expected));
    }
}

TEST(TolkSRD, BothActiveEverythingGoesToSlotZero)
{
    Fixture F;
    F.Srd.Load();
    F.First->Active = true;
    F.Second->Active = true;
    F.Record.Calls.clear();
    EXPECT_TRUE(F.Srd.Speak(QStringLiteral("Eins"), true));
    EXPECT_TRUE(F.Srd.Output(QStringLiteral("Zwei"), false));
    EXPECT_TRUE(F.Srd.Stop());
    for (const QString &Call : F.Record.Calls)
        EXPECT_TRUE(Call.startsWith(QStringLiteral("Orca "))) << Call.toStdString();
    EXPECT_TRUE(F.Record.Calls.contains(QStringLiteral("Orca Speak Eins 1")));
    EXPECT_TRUE(F.Record.Calls.contains(QStringLiteral("Orca Output Zwei 0")));
    EXPECT_TRUE(F.Record.Calls.contains(QStringLiteral("Orca Silence")));
}

TEST(TolkSRD, EmptyTextsReturnFalseWithoutAskingAnyDriver)
{
    Fixture F;
    F.Srd.Load();
    F.First->Active = true;
    F.Record.Calls.clear();
    EXPECT_FALSE(F.Srd.Speak(QString(), true));
    EXPECT_FALSE(F.Srd.Output(QString(), false));
    EXPECT_TRUE(F.Record.Calls.isEmpty()) << F.Record.Calls.join(QStringLiteral(", ")).toStdString();
}

TEST(TolkSRD, OperationsReportTheDriversResultAndFalseWithoutScreenReader)
{
    for (const bool Result : {true, false}) {
        Fixture F;
        F.Srd.Load();
        F.Second->Active = true;
        F.Second->Result = Result;
        EXPECT_EQ(F.Srd.Speak(QStringLiteral("a"), false), Result);
        EXPECT_EQ(F.Srd.Output(QStringLiteral("a"), true), Result);
        EXPECT_EQ(F.Srd.Silence(), Result);
        EXPECT_EQ(F.Srd.Stop(), Result);
    }
    Fixture None;
    None.Srd.Load();
    EXPECT_FALSE(None.Srd.Speak(QStringLiteral("a"), false));
    EXPECT_FALSE(None.Srd.Output(QStringLiteral("a"), false));
    EXPECT_FALSE(None.Srd.Silence());
    EXPECT_FALSE(None.Srd.Stop());
}

TEST(TolkSRD, ScreenReaderThatStopsBetweenTheTwoChecksCountsAsNone)
{
    Fixture F;
    F.Srd.Load();
    F.First->ActiveAnswers = {true, false};
    EXPECT_EQ(F.Srd.DetectScreenReader(), QString());
    EXPECT_EQ(F.Srd.CurrentSRD(), nullptr);
}

TEST(TolkSRD, DriverErrorsAreAbsorbed)
{
    Fixture F;
    F.Srd.Load();
    F.First->ThrowOnActive = true;
    F.Second->Active = true;
    EXPECT_EQ(F.Srd.DetectScreenReader(), QString());
    EXPECT_EQ(F.Srd.CurrentSRD(), nullptr);
    EXPECT_FALSE(F.Srd.Speak(QStringLiteral("a"), true));

    F.First->ThrowOnActive = false;
    F.First->Active = true;
    F.First->ThrowOnOutput = true;
    EXPECT_FALSE(F.Srd.Output(QStringLiteral("a"), true));
    EXPECT_EQ(F.Srd.DetectScreenReader(), QStringLiteral("Orca"));
}

TEST(TolkSRD, LoadErrorFreesWhatWasMadeAndIsPassedOn)
{
    Log Record;
    TTolkSRD Srd([&Record](int Slot) -> std::unique_ptr<TScreenReaderDriver> {
        if (Slot == 1)
            throw std::runtime_error("cannot create");
        return std::make_unique<RecordingDriver>(QStringLiteral("Orca"), Record);
    });
    EXPECT_THROW(Srd.Load(), std::runtime_error);
    EXPECT_FALSE(Srd.IsLoaded());
    EXPECT_EQ(Srd.Driver(0), nullptr);
    EXPECT_EQ(Record.Calls, QStringList({"Orca created", "Orca freed"}));
    EXPECT_EQ(Srd.DetectScreenReader(), QString());
}

TEST(TolkSRD, UnloadFreesSlotZeroThenSlotOneAndDestroyUnloads)
{
    Log Record;
    {
        Fixture F;
        F.Srd.Load();
        F.First->Active = true;
        EXPECT_EQ(F.Srd.DetectScreenReader(), QStringLiteral("Orca"));
        F.Record.Calls.clear();
        F.Srd.Unload();
        EXPECT_FALSE(F.Srd.IsLoaded());
        EXPECT_EQ(F.Srd.CurrentSRD(), nullptr);
        EXPECT_EQ(F.Srd.Driver(0), nullptr);
        EXPECT_EQ(F.Record.Calls, QStringList({"Orca freed", "Speech Dispatcher freed"}));
        F.Srd.Unload();
        EXPECT_EQ(F.Record.Calls.size(), 2);
    }
    {
        auto Srd = std::make_unique<TTolkSRD>([&Record](int Slot) -> std::unique_ptr<TScreenReaderDriver> {
            return std::make_unique<RecordingDriver>(Slot == 0 ? QStringLiteral("A") : QStringLiteral("B"), Record);
        });
        Srd->Load();
        Record.Calls.clear();
        Srd.reset();
        EXPECT_EQ(Record.Calls, QStringList({"A freed", "B freed"}));
    }
}

TEST(TolkSRD, EmptySlotIsPassedOver)
{
    Log Record;
    RecordingDriver *Second = nullptr;
    TTolkSRD Srd([&](int Slot) -> std::unique_ptr<TScreenReaderDriver> {
        if (Slot == 0)
            return nullptr;
        auto Driver = std::make_unique<RecordingDriver>(QStringLiteral("Speech Dispatcher"), Record);
        Second = Driver.get();
        return Driver;
    });
    Srd.Load();
    Second->Active = true;
    EXPECT_EQ(Srd.DetectScreenReader(), QStringLiteral("Speech Dispatcher"));
}
