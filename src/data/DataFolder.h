#pragma once

#include <QString>

// The folder that holds the running program (or the one a test set).
QString ProgramFolder();
void SetProgramFolderForTests(const QString &folder);

// Standard path of a data file: Daten/ beside the program when the file is
// there, else the program folder itself (even if it is missing there too).
QString StandardDataPath(const QString &fileName);

// Path of a numbered variant ("KeyText%s.txt" with %s empty for nr <= 0)
// in the folder of currentPath.
QString NumberedDataPath(const QString &currentPath, const QString &pattern, int nr);
