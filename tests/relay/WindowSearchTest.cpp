// Which window a second start takes for the running instance's.

#include "relay/WindowSearch.h"

#include <gtest/gtest.h>

namespace {

// Gives the search a fixed window list, returned unchanged by TopFirst, so each case sets the
// stacking order directly.
class ListedWindows final : public TTopLevelWindowList {
public:
    explicit ListedWindows(QList<TTopLevelWindow> windows) : FWindows(std::move(windows)) {}
    QList<TTopLevelWindow> TopFirst() override { return FWindows; }

private:
    QList<TTopLevelWindow> FWindows;
};

// One case: the windows topmost first, the text sought, and the window id expected, 0 when none
// matches.
struct SearchCase {
    const char *what;
    QList<TTopLevelWindow> topFirst;
    QString text;
    quintptr found;
};

// Lets gtest print a failing case by its name alone instead of its raw bytes.
void PrintTo(const SearchCase &c, std::ostream *out)
{
    *out << c.what;
}

class WindowSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(WindowSearchTest, FindsTheTopmostWindowWhoseTitleEndsWithTheText)
{
    const SearchCase &c = GetParam();
    ListedWindows windows(c.topFirst);
    EXPECT_EQ(FindWindowByTitleEnd(c.text, windows), c.found);
}

// Fourteen characters: with 246 leading x the title is 260 long and matches, while with 247 it is
// 261 and the case expects no match.
const QString kTitle = QStringLiteral("Tastavox V1.22");

// FirstOccurrenceNotAtTheEnd expects 0 although the title ends with the text, so only the text's
// first occurrence counts; each case's what becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Titles, WindowSearchTest,
    ::testing::Values(
        SearchCase{"Exact", {{7, kTitle}}, kTitle, 7},
        SearchCase{"EndsWithIt", {{7, QStringLiteral("Editor - Tastavox V1.22")}}, kTitle, 7},
        SearchCase{"FollowedByMore", {{7, QStringLiteral("Tastavox V1.22 - Hilfe")}}, kTitle, 0},
        SearchCase{"FirstOccurrenceNotAtTheEnd", {{7, QStringLiteral("Tastavox V1.22 - Tastavox V1.22")}}, kTitle, 0},
        SearchCase{"CaseCounts", {{7, QStringLiteral("tastavox v1.22")}}, kTitle, 0},
        SearchCase{"EmptyTitlesSkipped", {{5, QString()}, {7, kTitle}}, kTitle, 7},
        SearchCase{"TopmostWins", {{5, kTitle}, {7, kTitle}}, kTitle, 5},
        SearchCase{"LowerOneFound", {{5, QStringLiteral("Terminal")}, {7, kTitle}}, kTitle, 7},
        SearchCase{"EndWithinTheTitleLimit", {{7, QString(246, u'x') + kTitle}}, kTitle, 7},
        SearchCase{"EndBeyondTheTitleLimit", {{7, QString(247, u'x') + kTitle}}, kTitle, 0},
        SearchCase{"EmptyText", {{7, kTitle}}, QString(), 0}, SearchCase{"NoWindows", {}, kTitle, 0}),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.what); });

} // namespace
