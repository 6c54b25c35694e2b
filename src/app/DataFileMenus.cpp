// The main window's two submenus of "&Einstellungen" that choose the key
// description file and the shortcut list among the numbered files: the
// user's own and the program's, file by file (NumberedDataPath).

#include "app/Haupt.h"
#include "app/LearningModes.h"
#include "data/DataFolder.h"
#include "data/KeyText.h"
#include "data/ListName.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

namespace {

QString BareFileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// "&0 Standarddatei", or "&", the digit, a blank and the list name. The
// list name is shown as written: an ampersand in it is no second
// accelerator, and a tab does not start the shortcut column.
QString ItemCaption(int nr, const QString &path)
{
    if (nr == 0)
        return QStringLiteral("&0 Standarddatei");
    QString name = ListenNameLesen(path, BareFileName(path));
    name.replace(u'&', QStringLiteral("&&")).replace(u'\t', u' ');
    return u'&' + QString::number(nr) + u' ' + name;
}

int ItemTag(const QAction *item)
{
    return item->property("Tag").toInt();
}

void AddFileItem(QMenu *menu, QActionGroup *group, int nr, const QString &path)
{
    QAction *item = menu->addAction(ItemCaption(nr, path));
    item->setProperty("Tag", nr);
    item->setCheckable(true);
    group->addAction(item);
}

void MarkItems(QMenu *menu, int ladeNr)
{
    for (QAction *item : menu->actions())
        item->setChecked(ItemTag(item) == ladeNr);
}

} // namespace

void TForm1::MenuLeeren(QMenu *menu)
{
    while (!menu->actions().isEmpty()) {
        QAction *item = menu->actions().constFirst();
        menu->removeAction(item);
        delete item;
    }
}

void TForm1::DateiMenusEinrichten()
{
    MenuLeeren(MenuEinstDateien);
    MenuLeeren(MenuEinstShortcutDateien);
    for (int nr = 0; nr <= 9; ++nr) {
        const QString keyTextPath = NumberedDataPath(FKeyText->Filename, QStringLiteral("KeyText%s.txt"), nr);
        if (QFileInfo(keyTextPath).isFile())
            AddFileItem(MenuEinstDateien, FKeyTextDateiGruppe, nr, keyTextPath);
        if (FShortcuts) {
            const QString shortcutPath = NumberedDataPath(FShortcuts->Filename, QStringLiteral("Shortcuts%s.txt"), nr);
            if (QFileInfo(shortcutPath).isFile())
                AddFileItem(MenuEinstShortcutDateien, FShortcutDateiGruppe, nr, shortcutPath);
        }
    }
    for (QAction *item : MenuEinstDateien->actions())
        connect(item, &QAction::triggered, this, [this, item] { MenuEinstKeyTextDateiClick(item); });
    for (QAction *item : MenuEinstShortcutDateien->actions())
        connect(item, &QAction::triggered, this, [this, item] { MenuEinstShortcutDateiClick(item); });
    DateiMenusMarkieren();
    MenuEinstDateien->setEnabled(Modus() == mStop && !MenuEinstDateien->actions().isEmpty());
    MenuEinstShortcutDateien->setEnabled(Modus() == mStop && !MenuEinstShortcutDateien->actions().isEmpty());
}

void TForm1::DateiMenusMarkieren()
{
    MarkItems(MenuEinstDateien, FKeyText->LadeNr);
    if (FShortcuts)
        MarkItems(MenuEinstShortcutDateien, FShortcuts->LadeNr);
}

void TForm1::MenuEinstClick()
{
    MenuEinstSounds->setChecked(Einstellungen.SoundS);
    MenuEinstPruefOpt->setEnabled(Modus() == mStop);
    MenuEinstShortcutOpt->setEnabled(Modus() == mStop);
    MenuEinstDateien->setEnabled(Modus() == mStop && !MenuEinstDateien->actions().isEmpty());
    MenuEinstShortcutDateien->setEnabled(Modus() == mStop && !MenuEinstShortcutDateien->actions().isEmpty());
    DateiMenusMarkieren();
}

void TForm1::MenuEinstKeyTextDateiClick(QObject *Sender)
{
    // Choosing an item has already moved the check mark; whatever happens,
    // it goes back to the file in use.
    auto *item = qobject_cast<QAction *>(Sender);
    if (!IsClosing && Modus() == mStop && item && FKeyText->LoadListe(ItemTag(item))) {
        Einstellungen.Tastenbeschreibung = FKeyText->LadeNr;
        RegistryLadenSpeichern(false);
    }
    DateiMenusMarkieren();
}

void TForm1::MenuEinstShortcutDateiClick(QObject *Sender)
{
    auto *item = qobject_cast<QAction *>(Sender);
    if (IsClosing || Modus() != mStop || !FShortcuts || !item) {
        DateiMenusMarkieren();
        return;
    }
    if (!FShortcuts->LoadListe(ItemTag(item))) {
        // The check mark goes back to the list still in use before the box opens.
        DateiMenusMarkieren();
        ShowErrorBox(FShortcuts->LastError());
        return;
    }
    RegistryLadenSpeichern(false);
    Btn5ShortcutErforschung->setEnabled(FShortcuts->Count() >= 1);
    Btn6ShortcutPruefung->setEnabled(Btn5ShortcutErforschung->isEnabled());
    FModes->SetReText(QStringLiteral("Shortcutdatei geladen: ") +
                      ListenNameLesen(FShortcuts->Filename, BareFileName(FShortcuts->Filename)));
    DateiMenusMarkieren();
}
