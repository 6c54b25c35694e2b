#include "app/EditorWindowTitle.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

// The path as editors write it for a user whose home is homeFolder.
QString WithTilde(const QString &path, const QString &homeFolder)
{
    const QString home = QDir::cleanPath(homeFolder);
    if (home.isEmpty() || home == QStringLiteral("/"))
        return {};
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return {};
}

// Takes the first of the candidates (longest first) that text starts with.
bool TakeOneOf(QString &text, QStringList candidates, const QString &before = {}, const QString &after = {})
{
    std::sort(candidates.begin(), candidates.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &candidate : candidates) {
        if (candidate.isEmpty())
            continue;
        const QString whole = before + candidate + after;
        if (text.startsWith(whole)) {
            text.remove(0, whole.size());
            return true;
        }
    }
    return false;
}

} // namespace

const QStringList &KnownTextEditors()
{
    static const QStringList editors{
        QStringLiteral("Mousepad"),   QStringLiteral("gedit"),      QStringLiteral("Pluma"),
        QStringLiteral("xed"),        QStringLiteral("Leafpad"),    QStringLiteral("L3afpad"),
        QStringLiteral("Geany"),      QStringLiteral("Kate"),       QStringLiteral("KWrite"),
        QStringLiteral("FeatherPad"), QStringLiteral("Texteditor"), QStringLiteral("Text Editor"),
    };
    return editors;
}

bool IsEditorTitleOf(const QString &title, const QString &filePath, const QString &homeFolder)
{
    const QFileInfo file(filePath);
    const QString path = QDir::cleanPath(file.absoluteFilePath());
    const QString folder = QDir::cleanPath(file.absolutePath());
    if (file.fileName().isEmpty())
        return false;

    QString rest = title;
    if (rest.startsWith(u'*'))
        rest.remove(0, 1);
    if (!TakeOneOf(rest, {file.fileName(), path, WithTilde(path, homeFolder)}))
        return false;
    const QStringList folders{folder, WithTilde(folder, homeFolder)};
    if (!TakeOneOf(rest, folders, QStringLiteral(" ("), QStringLiteral(")"))) {
        // Geany's " - folder - Geany": the folder only when an editor's name follows.
        QString withFolder = rest;
        if (TakeOneOf(withFolder, folders, QStringLiteral(" - ")) && withFolder.startsWith(QStringLiteral(" - ")))
            rest = withFolder;
    }
    if (rest.startsWith(QStringLiteral(" *")))
        rest.remove(0, 2);
    while (rest.startsWith(QStringLiteral(" ["))) {
        const qsizetype end = rest.indexOf(u']');
        if (end < 0)
            return false;
        rest.remove(0, end + 1);
    }
    for (const QString &separator : {QStringLiteral(" - "), QStringLiteral(" \u2013 "), QStringLiteral(" \u2014 ")}) {
        if (rest.startsWith(separator))
            return KnownTextEditors().contains(rest.mid(separator.size()), Qt::CaseInsensitive);
    }
    return false;
}
