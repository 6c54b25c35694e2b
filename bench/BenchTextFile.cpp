/*
 * Throughput benchmarks for reading text files: UTF-8 validation in one pass and in 64 KiB blocks,
 * whole-file loading as UTF-8 and as Latin-1, refusal of an oversized file, reading a list's name
 * from a long file, and RTF parsing. GermanUtf8 and MostlyAsciiUtf8 build their input from
 * repeated whole lines. Each benchmark that needs a file writes it into its own QTemporaryDir
 * before the timed loop, so only the reading is timed.
 */
#include "data/ListName.h"
#include "data/RtfRef.h"
#include "data/TextFile.h"
#include "data/Utf8Validator.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

QByteArray GermanUtf8(qsizetype size)
{
    // Each line mixes ASCII with two-byte umlauts and the three-byte euro sign and quotation
    // marks, and it ends in CR LF.
    const QByteArray line = QStringLiteral("_AE_ = Ä wie Ärger, links neben der Eingabetaste € „gut“\r\n").toUtf8();
    QByteArray bytes;
    bytes.reserve(size + line.size());
    // Whole lines up to the size, never beyond: 4 MiB is the readers' limit.
    while (bytes.size() + line.size() <= size)
        bytes += line;
    return bytes;
}

void BM_Utf8Validation(benchmark::State &state)
{
    const QByteArray bytes = GermanUtf8(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(IsWellFormedUtf8(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
// 4 << 20 is 4,194,304 bytes; GermanUtf8 stops at the last whole line that still fits within it.
BENCHMARK(BM_Utf8Validation)->Arg(4 << 20);

// A shortcut list as most authors write one: plain ASCII lines with now and
// then an umlaut in a meaning.
QByteArray MostlyAsciiUtf8(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size + 128);
    for (int n = 0;; ++n) {
        // Every eighth line (n = 0, 8, 16, …) carries ö and ä, and the others are pure ASCII; the
        // key number cycles through 0 to 59.
        const QByteArray line =
            n % 8 == 0 ? QStringLiteral("_STRG_+_UMSCH_+_K%1_ = Schriftgröße ändern\r\n").arg(n % 60).toUtf8()
                       : QStringLiteral("_STRG_+_ALT_+_K%1_ = Bedeutung %2\r\n").arg(n % 60).arg(n).toUtf8();
        // Stops before the first line that would pass size, so the result never exceeds it.
        if (bytes.size() + line.size() > size)
            break;
        bytes += line;
    }
    return bytes;
}

void BM_Utf8ValidationMostlyAscii(benchmark::State &state)
{
    const QByteArray bytes = MostlyAsciiUtf8(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(IsWellFormedUtf8(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Utf8ValidationMostlyAscii)->Arg(4 << 20);

// The same German text fed in the reader's 64 KiB blocks, whose borders cut
// sequences in two.
void BM_Utf8ValidationInBlocks(benchmark::State &state)
{
    const QByteArray bytes = GermanUtf8(state.range(0));
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    for (auto _ : state) {
        // A fresh validator in each iteration, so no state carries over from the previous pass.
        Utf8Validator validator;
        for (std::size_t at = 0; at < size; at += 65536)
            validator.Feed(data + at, std::min<std::size_t>(65536, size - at));
        benchmark::DoNotOptimize(validator.Finish());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Utf8ValidationInBlocks)->Arg(4 << 20);

void BM_LoadTextFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gross.txt"));
    QByteArray bytes = GermanUtf8(state.range(0));
    // toLatin1 turns the euro sign and the quotation marks into '?', so the Latin-1 file is
    // smaller, and the bytes processed count that smaller size.
    if (state.range(1) == fttAnsi)
        bytes = QString::fromUtf8(bytes).toLatin1();
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadTextFile(path));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_LoadTextFile)->Args({4 << 20, fttUtf8})->Args({4 << 20, fttAnsi});

QString WriteTemporary(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("Shortcuts1.txt"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// A stray file far above any list: refused by its size, not read.
void BM_LoadOversizedFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray bytes = GermanUtf8(state.range(0));
    const QString path = WriteTemporary(dir, bytes);
    for (auto _ : state) {
        try {
            // Each iteration either returns or throws TextFileError; both outcomes are consumed,
            // so the refusal path is what gets timed.
            benchmark::DoNotOptimize(LoadTextFile(path));
        } catch (const TextFileError &e) {
            benchmark::DoNotOptimize(e.Message());
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
// 64 << 20 is 64 MiB, sixteen times the 4 MiB limit.
BENCHMARK(BM_LoadOversizedFile)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

// The menus ask each list for its name; a long list is not decoded for it.
void BM_ListNameOfALongList(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray name = "; Name=Lang\r\n";
    // The name line comes first and German lines fill the rest, so the whole file stays within
    // range(0) bytes.
    const QByteArray bytes = name + GermanUtf8(state.range(0) - name.size());
    const QString path = WriteTemporary(dir, bytes);
    // Checked once before timing: if the name does not read back as "Lang", the run is skipped.
    if (ListenNameLesen(path, QString()) != QStringLiteral("Lang"))
        state.SkipWithError("the list name was not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(ListenNameLesen(path, QStringLiteral("Shortcuts1.txt")));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ListNameOfALongList)->Arg(4 << 20);

} // namespace

namespace {

void BM_ReadRtf(benchmark::State &state)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\\uc1 ";
    const QByteArray paragraph =
        "\\pard\\plain\\f0\\fs24 {\\b Gr\\'fc\\'dfe} aus K\\u246\\'f6ln \\{1\\}\\tab x\\par\r\n";
    // Whole paragraphs are added while the text is below range(0), so the document can exceed it
    // by up to one paragraph plus the closing brace.
    while (rtf.size() < state.range(0))
        rtf += paragraph;
    rtf += "}";
    for (auto _ : state) {
        // A new reader in each iteration, so each pass parses the whole document.
        TRtfRef reader;
        reader.LoadRtf(rtf);
        benchmark::DoNotOptimize(reader.Text());
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
}
BENCHMARK(BM_ReadRtf)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

} // namespace
