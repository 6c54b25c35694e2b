// tastavox-check: shows list authors how Tastavox reads their data files.
//
//   tastavox-check --type FILE    the detected encoding
//   tastavox-check --text FILE    the decoded text, one line per line
//   tastavox-check FILE...        loads key catalogues (KeyNames*.txt),
//                                 description files (KeyText*.txt) and
//                                 shortcut lists (Shortcuts*.txt) with the
//                                 program's own loaders, and tries the
//                                 template of "_NONE_"; a bare file name
//                                 that is not in the current folder is
//                                 looked up where the program looks
//   tastavox-check --files        the data files the program reads, the
//                                 user's own before the shipped ones

#include "data/CatalogueCheck.h"
#include "data/DataFileLines.h"
#include "data/DataFolder.h"
#include "data/KeyNames.h"
#include "data/KeyText.h"
#include "data/NoneTemplate.h"
#include "data/Shortcuts.h"
#include "data/TextFile.h"
#include "data/TextUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

void PrintUtf8(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

int Usage()
{
    std::fputs("Aufruf: tastavox-check --type DATEI\n"
               "        tastavox-check --text DATEI\n"
               "        tastavox-check DATEI...   (KeyNames*.txt, KeyText*.txt, Shortcuts*.txt)\n"
               "        tastavox-check --files\n",
               stderr);
    return 2;
}

enum class FileKind { KeyNames, KeyText, Shortcuts, Unknown };

FileKind KindOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    auto matches = [&](const char *prefix) {
        return name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive) &&
               name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
    };
    if (matches("KeyNames"))
        return FileKind::KeyNames;
    if (matches("KeyText"))
        return FileKind::KeyText;
    if (matches("Shortcuts"))
        return FileKind::Shortcuts;
    return FileKind::Unknown;
}

// The catalogue a list is checked against: the KeyNames.txt beside it, else
// the program's own.
std::unique_ptr<TKeyNames> CatalogueFor(const QString &path)
{
    const QString beside = QFileInfo(path).dir().filePath(QStringLiteral("KeyNames.txt"));
    if (QFileInfo(beside).isFile())
        return std::make_unique<TKeyNames>(beside);
    return std::make_unique<TKeyNames>();
}

// Why a catalogue or description file gave no entries; those loaders keep no
// message of their own.
QString ReasonWithoutEntries(const QString &path)
{
    const DataFileLines file = ReadDataFileLines(path);
    if (!file.Exists || !QFileInfo(path).isFile())
        return QStringLiteral("Die Datei wurde nicht gefunden.");
    if (!file.Error.isEmpty())
        return file.Error;
    return QStringLiteral("Die Datei enthält keine gültigen Einträge.");
}

QString Entries(int n)
{
    return QStringLiteral("%1 Einträge").arg(n);
}

bool CheckKeyNames(const QString &path)
{
    const TKeyNames keyNames(path);
    if (keyNames.Count() == 0) {
        PrintUtf8(stdout, path + QStringLiteral(": ") + ReasonWithoutEntries(path) + u'\n');
        return false;
    }
    PrintUtf8(stdout, path + QStringLiteral(": ") + Entries(keyNames.Count()) + u'\n');
    // Warnings leave the exit code alone: the catalogue loads, and a key
    // catalogue for another keyboard may have reasons of its own.
    for (const QString &warning : StopKeyWarnings(ReadDataFileLines(path).Lines))
        PrintUtf8(stdout, warning + u'\n');
    return true;
}

// The program would speak a faulty template unfilled; every alternative of
// it is tried, as any of them may be drawn.
bool CheckNoneTemplate(const TKeyTextListe &entries)
{
    const QString noneKey = QStringLiteral("_NONE_");
    const auto rec =
        std::find_if(entries.begin(), entries.end(), [&](const TKeyTextRec &r) { return r.KeyName == noneKey; });
    if (rec == entries.end())
        return true;
    bool faultless = true;
    for (const QString &wording : TKeyText::Wordings(rec->Beschreibung)) {
        if (!FillNoneTemplate(wording, 0, 0, 0)) {
            PrintUtf8(stdout, QStringLiteral("fehlerhafte Vorlage: ") + noneKey + QStringLiteral(" = ") + wording +
                                  QStringLiteral(" (erlaubt sind nur ganze Zahlen wie %d oder %x, höchstens drei)\n"));
            faultless = false;
        }
    }
    return faultless;
}

bool CheckKeyText(const QString &path)
{
    TKeyTextListe entries;
    if (!TKeyText::ParseFile(path, entries)) {
        PrintUtf8(stdout, path + QStringLiteral(": ") + ReasonWithoutEntries(path) + u'\n');
        return false;
    }
    PrintUtf8(stdout, path + QStringLiteral(": ") + Entries(static_cast<int>(entries.size())) + u'\n');

    const std::unique_ptr<TKeyNames> keyNames = CatalogueFor(path);
    for (const QString &key : KeysWithoutDescription(keyNames->Liste, entries))
        PrintUtf8(stdout, QStringLiteral("fehlt: ") + key + u'\n');
    return CheckNoneTemplate(entries);
}

bool CheckShortcuts(const QString &path)
{
    const std::unique_ptr<TKeyNames> keyNames = CatalogueFor(path);
    TShortcuts shortcuts(keyNames.get());
    if (!shortcuts.LoadFile(QFileInfo(path).absoluteFilePath())) {
        QString message = shortcuts.LastError();
        message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        PrintUtf8(stdout, path + QStringLiteral(": ") + message + u'\n');
        return false;
    }
    PrintUtf8(stdout, path + QStringLiteral(": ") + Entries(shortcuts.Count()) + u'\n');
    return true;
}

// A list author names "Shortcuts4.txt" and means the one the program
// would read: the user's own, else the shipped one.
QString Resolve(const QString &argument)
{
    if (QFileInfo::exists(argument) || argument.contains(u'/'))
        return argument;
    const QString path = StandardDataPath(argument);
    return QFileInfo(path).isFile() ? path : argument;
}

// Every data file in the order the settings menu lists them, each as the
// program finds it.
int ListFiles()
{
    const QString keyNames = StandardDataPath(QStringLiteral("KeyNames.txt"));
    if (QFileInfo(keyNames).isFile())
        PrintUtf8(stdout, QStringLiteral("KeyNames.txt: ") + keyNames + u'\n');
    for (const char *pattern : {"KeyText%s.txt", "Shortcuts%s.txt"}) {
        const QString pattern16 = QString::fromLatin1(pattern);
        const QString standard = StandardDataPath(QString(pattern16).remove(QStringLiteral("%s")));
        for (int nr = 0; nr <= 9; ++nr) {
            const QString path = NumberedDataPath(standard, pattern16, nr);
            if (QFileInfo(path).isFile())
                PrintUtf8(stdout, QFileInfo(path).fileName() + QStringLiteral(": ") + path + u'\n');
        }
    }
    return 0;
}

int CheckFiles(const QStringList &arguments)
{
    QStringList files;
    for (const QString &argument : arguments)
        files.append(Resolve(argument));
    for (const QString &file : files) {
        if (KindOf(file) == FileKind::Unknown) {
            PrintUtf8(stderr, file + QStringLiteral(": unbekannte Dateiart (erwartet KeyNames*.txt, KeyText*.txt "
                                                    "oder Shortcuts*.txt)\n"));
            return 2;
        }
    }
    bool allLoaded = true;
    for (const QString &file : files) {
        switch (KindOf(file)) {
        case FileKind::KeyNames:
            allLoaded &= CheckKeyNames(file);
            break;
        case FileKind::KeyText:
            allLoaded &= CheckKeyText(file);
            break;
        case FileKind::Shortcuts:
            allLoaded &= CheckShortcuts(file);
            break;
        case FileKind::Unknown:
            break;
        }
    }
    return allLoaded ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return Usage();

    const QString &option = args[0];
    if (option == QStringLiteral("--files"))
        return args.size() == 1 ? ListFiles() : Usage();
    if (option == QStringLiteral("--type") || option == QStringLiteral("--text")) {
        if (args.size() != 2)
            return Usage();
        const QString &file = args[1];
        if (option == QStringLiteral("--type")) {
            const TFileTextType type = FileTextType(file);
            std::printf("%s\n", FileTextTypeName(type));
            if (type != fttNone)
                return 0;
            std::fflush(stdout);
            PrintUtf8(stderr, QFileInfo::exists(file)
                                  ? QStringLiteral("FileTextType konnte nicht ermittelt werden.\n")
                                  : QStringLiteral("Die Datei wurde nicht gefunden: ") + file + u'\n');
            return 1;
        }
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
    if (option.startsWith(QStringLiteral("--")))
        return Usage();
    return CheckFiles(args);
}
