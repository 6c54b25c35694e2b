/*
 * Google Benchmark timings for the key catalogue, the shortcut list, key descriptions and spoken
 * combinations, all built from generated files in temporary folders. One shared BigLists instance,
 * reached through Lists(), writes a 60-key catalogue, a description file and a 20,000-entry
 * shortcut list under a Daten folder, and it points the program folder there. The lookup and
 * speaking benchmarks call Lists() first, so the program folder points at the big lists when they
 * build their objects. The line-growth benchmarks instead write one ever-longer line into their
 * own temporary folder and report bytes processed, so a parser that grows faster than linear shows
 * as throughput falling across the argument sizes.
 */
#include "app/SpokenTexts.h"
#include "data/CatalogueCheck.h"
#include "data/DataFolder.h"
#include "data/KeyNames.h"
#include "data/KeyText.h"
#include "data/RandomSource.h"
#include "data/Shortcuts.h"
#include "settings/DatenC.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A program folder with a catalogue of 60 letter-like keys and a shortcut
// list of 20,000 distinct combinations over them.
class BigLists {
public:
    BigLists()
    {
        // Write puts every file in this Daten subfolder, and QFile cannot create a file in a
        // folder that does not exist.
        QDir(dir.path()).mkpath(QStringLiteral("Daten"));
        SetProgramFolderForTests(dir.path());
        QString names, texts;
        for (int k = 0; k < 60; ++k) {
            const QString id = QStringLiteral("_K%1_").arg(k);
            ids.append(id);
            // Each key line holds the id, 1, k + 1, k + 0x30 and 0, written in decimal; for k = 2
            // it reads "_K2_ 1 = 3,50,0".
            names += QStringLiteral("%1 1 = %2,%3,0\n").arg(id).arg(k + 1).arg(k + 0x30);
            // Every description carries one brace group of three alternatives.
            texts += QStringLiteral("%1 = Taste %2 wie {links|rechts|oben}\n").arg(id).arg(k);
        }
        // These side-specific entries are what the lookups pressing _STRGL_ and _ALTL_ rely on.
        names += QStringLiteral("_STRGL_ 4 = 0x1D,0xA2,0\n_ALTL_ 4 = 0x38,0xA4,0\n");
        Write(QStringLiteral("KeyNames.txt"), names);
        Write(QStringLiteral("KeyText.txt"), texts);

        const QStringList modifiers = {QStringLiteral("_STRG_"), QStringLiteral("_ALT_"), QStringLiteral("_UMSCH_"),
                                       QStringLiteral("_WIN_")};
        QString shortcuts;
        int written = 0;
        // Mask bits 0 to 3 select _STRG_, _ALT_, _UMSCH_ and _WIN_, and each mask gives 60·61/2 =
        // 1830 pairs with a ≤ b. Masks 1 to 10 therefore fill 18,300 entries, and mask 11 (_STRG_,
        // _ALT_, _WIN_) stops after 1,700 more at 20,000. Mask 15, with all four modifiers, is
        // never reached.
        for (int mask = 1; mask < 16 && written < 20000; ++mask)
            for (int a = 0; a < 60 && written < 20000; ++a)
                for (int b = a; b < 60 && written < 20000; ++b) {
                    QStringList parts;
                    for (int m = 0; m < 4; ++m)
                        if (mask & (1 << m))
                            parts.append(modifiers[m]);
                    parts.append(ids[a]);
                    if (b != a)
                        parts.append(ids[b]);
                    // Overwritten on every line, so after the loop it holds entry 19,999: mask 11
                    // with a = 44 and b = 49, that is "_STRG_+_ALT_+_WIN_+_K44_+_K49_", joined by
                    // '+' where the file uses " + ".
                    lastCombo = parts.join(u'+');
                    shortcuts += parts.join(QStringLiteral(" + ")) + QStringLiteral(" = Bedeutung %1\n").arg(written++);
                }
        shortcutFile = Write(QStringLiteral("Shortcuts.txt"), shortcuts);
    }
    // For the static instance this runs at program exit and unsets the test program folder.
    ~BigLists() { SetProgramFolderForTests(QString()); }

    // Writes UTF-8 text under Daten and returns the file's full path, which the shortcut benchmark
    // loads directly.
    QString Write(const QString &name, const QString &text)
    {
        QFile file(dir.filePath(QStringLiteral("Daten/") + name));
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
        return file.fileName();
    }

    QTemporaryDir dir;
    QStringList ids;
    QString shortcutFile;
    // The list's last line as written; a linear search reaches it last.
    QString lastCombo;
};

// Other benchmarks point the program folder elsewhere for a while, so every
// caller gets it pointed back at the big lists.
BigLists &Lists()
{
    // Built on the first call only; the temporary folder and its files last until the program
    // exits.
    static BigLists lists;
    SetProgramFolderForTests(lists.dir.path());
    return lists;
}

void BM_LoadShortcutList20000(benchmark::State &state)
{
    const QString file = Lists().shortcutFile;
    const TKeyNames keyNames;
    TShortcuts shortcuts(&keyNames);
    // One untimed load first, so a parse failure skips the benchmark with the list's own error
    // text instead of timing a failing load.
    if (!shortcuts.LoadFile(file))
        state.SkipWithError(qPrintable(shortcuts.LastError()));
    for (auto _ : state)
        benchmark::DoNotOptimize(shortcuts.LoadFile(file));
    // The count reported is the one from the last timed load.
    state.counters["entries"] = shortcuts.Count();
}

void BM_FindShortcutSecondPass(benchmark::State &state)
{
    // The return value is not used; the call only points the program folder at the big lists
    // before the objects below are built.
    Lists();
    const TKeyNames keyNames;
    const TShortcuts shortcuts(&keyNames);
    // Side-specific presses find generic entries only in the second pass.
    const QString pressed = QStringLiteral("_ALTL_+_STRGL_+_K59_+_K58_");
    // The list holds _STRG_ + _ALT_ + _K58_ + _K59_ from mask 3, so a hit exists, although the
    // press names modifiers and keys in a different order.
    for (auto _ : state)
        benchmark::DoNotOptimize(shortcuts.FindShortcut(pressed));
}

// The pressed combination, as the main window passes it, for the list's last
// entry: exactly as written, with the generic modifiers pressed on their
// left side, and one that no entry has.
enum class Pressed { LastExact, LastBySide, Missing };

void BM_FindShortcut(benchmark::State &state, Pressed which)
{
    const BigLists &lists = Lists();
    const TKeyNames keyNames;
    const TShortcuts shortcuts(&keyNames);
    QString pressed;
    switch (which) {
    case Pressed::LastExact:
        pressed = lists.lastCombo;
        break;
    case Pressed::LastBySide:
        // Only _STRG_, _ALT_ and _WIN_ occur in lastCombo. The closing underscore in each pattern
        // keeps an already replaced _STRGL_ from matching again.
        pressed = QString(lists.lastCombo)
                      .replace(QStringLiteral("_STRG_"), QStringLiteral("_STRGL_"))
                      .replace(QStringLiteral("_UMSCH_"), QStringLiteral("_UMSCHL_"))
                      .replace(QStringLiteral("_ALT_"), QStringLiteral("_ALTL_"))
                      .replace(QStringLiteral("_WIN_"), QStringLiteral("_WINL_"));
        break;
    case Pressed::Missing:
        // No entry has all four modifiers, so this press misses.
        pressed = QStringLiteral("_STRGR_+_ALTR_+_UMSCHR_+_WINR_+_K58_+_K59_");
        break;
    }
    // Checked once before timing: a miss where a hit is expected, or a hit for Missing, skips the
    // run instead of timing the wrong path.
    const bool found = !shortcuts.FindShortcut(pressed).KeyCombo.isEmpty();
    if (found != (which != Pressed::Missing))
        state.SkipWithError("the lookup did not find what the list holds");
    for (auto _ : state)
        benchmark::DoNotOptimize(shortcuts.FindShortcut(pressed));
}

void BM_GetRandomKey(benchmark::State &state)
{
    Lists();
    TKeyNames keyNames;
    // Seeded with a fixed value before timing.
    SeedRandom(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(keyNames.GetRandomKey());
}

void BM_ComboToSpoken(benchmark::State &state)
{
    Lists();
    const TKeyNames keyNames;
    TKeyText keyText;
    const TShortcuts shortcuts(&keyNames);
    const TSpokenTexts texts(keyText, shortcuts);
    // Two catalogue keys with two generic modifiers, in mixed order.
    const QString combo = QStringLiteral("_K12_+_UMSCH_+_STRG_+_K3_");
    for (auto _ : state)
        benchmark::DoNotOptimize(texts.ComboToSpoken(combo));
}

// Single lines that grow without bound: every one must cost time linear in
// its length (n log n where parts are sorted), never quadratic.
QString WriteFile(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    // Writes straight into dir with no Daten folder; the description benchmark adds "Daten/" to
    // the name itself.
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    return path;
}

void BM_KeyCatalogueLineOfManyCodeGroups(benchmark::State &state)
{
    QTemporaryDir dir;
    QString line = QStringLiteral("_VIELE_ 4 = ");
    for (int g = 0; g < state.range(0); ++g)
        line += QStringLiteral("0x%1,0x%2,0 | ").arg(g % 128, 0, 16).arg(g % 256, 0, 16);
    const QString path = WriteFile(dir, QStringLiteral("KeyNames.txt"), line + u'\n');
    for (auto _ : state)
        benchmark::DoNotOptimize(TKeyNames(path).Count());
    // Throughput per file byte, so a linear parser keeps about the same rate at every argument.
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

void BM_ShortcutLineOfManyParts(benchmark::State &state)
{
    QTemporaryDir dir;
    // This catalogue knows only _C_, so none of the _K…_ parts is found.
    const TKeyNames keyNames(WriteFile(dir, QStringLiteral("KeyNames.txt"), QStringLiteral("_C_ 1 = 0x2E\n")));
    // Distinct parts, all of them unknown: the line is split, sorted and
    // then refused at its first part.
    QStringList parts;
    for (int i = 0; i < state.range(0); ++i)
        parts.append(QStringLiteral("_K%1_").arg(state.range(0) - i));
    const QString path = WriteFile(dir, QStringLiteral("Shortcuts.txt"), parts.join(u'+') + QStringLiteral(" = x\n"));
    TShortcuts shortcuts(&keyNames);
    for (auto _ : state)
        benchmark::DoNotOptimize(shortcuts.LoadFile(path));
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

void BM_KeyDescriptionOfManyAlternatives(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Daten"));
    // The program folder points at the temporary folder only while TKeyText is built; it is unset
    // again before the timed loop.
    SetProgramFolderForTests(dir.path());
    QStringList choices;
    for (int i = 0; i < state.range(0); ++i)
        choices.append(QStringLiteral("Wortlaut %1").arg(i));
    const QString line = QStringLiteral("_A_ = Taste {") + choices.join(u'|') + QStringLiteral("} hier\n");
    WriteFile(dir, QStringLiteral("Daten/KeyText.txt"), line);
    TKeyText keyText;
    SetProgramFolderForTests(QString());
    SeedRandom(1);
    // One announcement per iteration; the bytes are those of the description.
    for (auto _ : state)
        benchmark::DoNotOptimize(keyText.GetKeyBeschreibung(QStringLiteral("_A_")));
    state.SetBytesProcessed(state.iterations() * line.toUtf8().size());
}

// The checker's list of keys that no description covers.
void BM_KeysWithoutDescription(benchmark::State &state)
{
    TKeyNamesListe keys;
    TKeyTextListe descriptions;
    qint64 bytes = 0;
    for (int i = 0; i < state.range(0); ++i) {
        const QString id = QStringLiteral("_K%1_").arg(i);
        keys.append({id, 1, i, 0, false});
        // Only odd ids get a description, so at 20,000 keys, 10,000 have none.
        if (i % 2)
            descriptions.append({id, QStringLiteral("Taste %1").arg(i)});
        // Bytes count only the characters of every id.
        bytes += id.size();
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(KeysWithoutDescription(keys, descriptions));
    state.SetBytesProcessed(state.iterations() * bytes);
}

BENCHMARK(BM_LoadShortcutList20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeysWithoutDescription)->Arg(20000)->Unit(benchmark::kMillisecond);
// The arguments span 2,000 to 50,000 groups, so cost that grows faster than linear shows as
// throughput falling with size.
BENCHMARK(BM_KeyCatalogueLineOfManyCodeGroups)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortcutLineOfManyParts)->Arg(5000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyDescriptionOfManyAlternatives)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindShortcutSecondPass)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindShortcut, LastExact, Pressed::LastExact)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindShortcut, LastBySide, Pressed::LastBySide)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindShortcut, Missing, Pressed::Missing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetRandomKey);
BENCHMARK(BM_ComboToSpoken);

} // namespace
