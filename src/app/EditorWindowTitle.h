// Which window title says that a text editor shows a given file.
#pragma once

#include <QString>
#include <QStringList>

// The text editors Debian ships whose window titles the rule knows, by the
// name they end their titles with.
const QStringList &KnownTextEditors();

// True when title is the title of a known editor's window that shows the
// file filePath (absolute). An editor's title is, in this order:
//   "*" when the text has unsaved changes (Mousepad, gedit, Pluma, xed,
//       Leafpad, Geany);
//   the file's name, or its full path, also written with "~" for homeFolder
//       (Mousepad's option to show the path);
//   the file's folder, also with "~": " (folder)" (gedit, Pluma, xed) or
//       " - folder" (Geany); optional, but when present it must be the file's;
//   " *" (KDE's mark of unsaved changes) and notes in brackets such as
//       " [Schreibgeschützt]", each optional;
//   " - ", " – " or " — ", and the editor's name (case does not matter).
bool IsEditorTitleOf(const QString &title, const QString &filePath, const QString &homeFolder);
