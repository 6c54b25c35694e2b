// CatalogueCheck.h: what tastavox-check tells list authors beyond what the loaders report.

#pragma once

#include "data/KeyNames.h"
#include "data/KeyText.h"

#include <QStringList>

// The identifiers of the catalogue that no description covers, each once, in
// catalogue order.
QStringList KeysWithoutDescription(const TKeyNamesListe &keys, const TKeyTextListe &descriptions);

// Warnings about the keys that stop a mode or the program, from the lines of
// a key catalogue (numbered from 1, as the file is split): a key whose codes
// no line has, a key whose codes an earlier line already takes under another
// name, and an Escape key that is not "_ESC_". Empty when all is well.
QStringList StopKeyWarnings(const QStringList &catalogueLines);
