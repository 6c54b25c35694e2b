#include "ui/Menus.h"

#include <QCoreApplication>
#include <QProxyStyle>
#include <QTranslator>
#include <QWidget>

namespace {

class TDisabledItemsStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_Menu_AllowActiveAndDisabled)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Qt names modifier keys through its translations, which are not installed
// here; the few names a menu shows are answered directly.
class TShortcutNameTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        if (qstrcmp(context, "QShortcut") != 0)
            return {};
        if (qstrcmp(sourceText, "Ctrl") == 0)
            return QStringLiteral("Strg");
        if (qstrcmp(sourceText, "Shift") == 0)
            return QStringLiteral("Umschalt");
        if (qstrcmp(sourceText, "Del") == 0)
            return QStringLiteral("Entf");
        if (qstrcmp(sourceText, "Ins") == 0)
            return QStringLiteral("Einfg");
        return {};
    }
};

} // namespace

void KeepDisabledItemsReachable(QWidget *menuOrMenuBar)
{
    if (!menuOrMenuBar)
        return;
    // A widget does not own the style it is given; the style is parented to
    // the widget so that both go together.
    auto *style = new TDisabledItemsStyle;
    style->setParent(menuOrMenuBar);
    menuOrMenuBar->setStyle(style);
}

void UseGermanShortcutNames()
{
    auto *app = QCoreApplication::instance();
    if (!app || app->findChild<TShortcutNameTranslator *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    QCoreApplication::installTranslator(new TShortcutNameTranslator(app));
}
