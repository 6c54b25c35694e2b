#pragma once

#include <QString>

// Where the program's files are found. Built, the program's data files,
// sounds and help texts lie beside it; installed, in the shared folder of its
// prefix (bin/../share/tastavox), found from the program's own location so
// that a moved prefix still works. A user's own data folder comes before
// the program's data files, file by file.

// The folder that holds the running program (or the one a test set).
QString ProgramFolder();
void SetProgramFolderForTests(const QString &folder);

// The folder that holds Daten/, Sounds/ and Hilfe/: the installed shared
// folder when there is one beside the program's prefix, else the program
// folder itself.
QString ProgramFilesFolder();

// The user's own data folder, $XDG_DATA_HOME/Tastavox/Daten (XDG_DATA_HOME
// unset or relative: ~/.local/share). It need not exist.
QString UserDataFolder();
// Tests choose another one; an empty folder goes back to the real one.
void SetUserDataFolderForTests(const QString &folder);

// Standard path of a data file: the user's own when the file is there, else
// Daten/ of the program's files when it is there, else the program's files
// folder itself (even if it is missing there too).
QString StandardDataPath(const QString &fileName);

// Path of a numbered variant ("KeyText%s.txt" with %s empty for nr <= 0):
// the user's own file when there is one, else the one in the folder of
// currentPath, else the standard path of that name; when none exists, the
// one in the folder of currentPath.
QString NumberedDataPath(const QString &currentPath, const QString &pattern, int nr);

// A sound cue in Sounds/ of the program's files.
QString SoundFilePath(const QString &fileName);

// A help text: installed in Hilfe/ of the program's files, built right
// beside the program.
QString HelpFilePath(const QString &fileName);
