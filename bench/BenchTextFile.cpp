#include "data/TextFile.h"
#include "data/Utf8Validator.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QByteArray GermanUtf8(qsizetype size)
{
    const QByteArray line = QStringLiteral("_AE_ = Ä wie Ärger, links neben der Eingabetaste € „gut“\r\n").toUtf8();
    QByteArray bytes;
    bytes.reserve(size + line.size());
    while (bytes.size() < size)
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
BENCHMARK(BM_Utf8Validation)->Arg(4 << 20);

void BM_LoadTextFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gross.txt"));
    QByteArray bytes = GermanUtf8(state.range(0));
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

} // namespace
