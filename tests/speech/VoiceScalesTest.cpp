// The real voice objects' own scales and names: the settings' rate and
// volume on espeak-ng's and speech-dispatcher's scales, and how a server
// voice is described.

#include "platform/espeak/EspeakVoice.h"
#include "platform/speechd/SpeechdVoice.h"

#include <gtest/gtest.h>

namespace {

struct ScaleCase {
    int Sapi;
    int WordsPerMinute;
    int ServerRate;
};

class RateScales : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(RateScales, SpreadEachHalfOverTheEnginesRange)
{
    EXPECT_EQ(EspeakVoice::WordsPerMinute(GetParam().Sapi), GetParam().WordsPerMinute);
    EXPECT_EQ(SpeechdVoice::ServerRate(GetParam().Sapi), GetParam().ServerRate);
}

INSTANTIATE_TEST_SUITE_P(Rates, RateScales,
                         ::testing::Values(ScaleCase{-10, 80, -100}, ScaleCase{-5, 128, -50}, ScaleCase{0, 175, 0},
                                           ScaleCase{5, 312, 50}, ScaleCase{10, 450, 100}, ScaleCase{-20, 80, -100},
                                           ScaleCase{20, 450, 100}));

struct VolumeCase {
    int Sapi;
    int Amplitude;
    int ServerVolume;
};

class VolumeScales : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeScales, PutFullVolumeOnTheEnginesNormalLevel)
{
    EXPECT_EQ(EspeakVoice::Amplitude(GetParam().Sapi), GetParam().Amplitude);
    EXPECT_EQ(SpeechdVoice::ServerVolume(GetParam().Sapi), GetParam().ServerVolume);
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeScales,
                         ::testing::Values(VolumeCase{0, 0, -100}, VolumeCase{5, 5, -95}, VolumeCase{80, 80, -20},
                                           VolumeCase{100, 100, 0}));

TEST(ServerVoiceDescriptions, SayVoiceLanguageAndModule)
{
    EXPECT_EQ(SpeechdVoice::DescriptionFor(QStringLiteral("German"), QStringLiteral("de"), QStringLiteral("espeak-ng")),
              QStringLiteral("German (de, espeak-ng)"));
    EXPECT_EQ(SpeechdVoice::DescriptionFor(QStringLiteral("Kal"), QString(), QStringLiteral("festival")),
              QStringLiteral("Kal (festival)"));
}

} // namespace
