// tastavox-check: shows list authors how Tastavox reads their data files.

#include "data/TextFile.h"
#include "data/TextUtils.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

void PrintUtf8(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

int Usage()
{
    std::fputs("Aufruf: tastavox-check --type DATEI\n"
               "        tastavox-check --text DATEI\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2)
        return Usage();

    const QString &option = args[0];
    const QString &file = args[1];
    if (option == QStringLiteral("--type")) {
        std::printf("%s\n", FileTextTypeName(FileTextType(file)));
        return 0;
    }
    if (option == QStringLiteral("--text")) {
        QString text;
        try {
            text = LoadTextFile(file);
        } catch (const TextFileError &e) {
            PrintUtf8(stderr, e.Message() + u'\n');
            return 1;
        }
        for (const QString &line : SplitLines(text))
            PrintUtf8(stdout, line + u'\n');
        return 0;
    }
    return Usage();
}
