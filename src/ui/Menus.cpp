#include "ui/Menus.h"

#include <QProxyStyle>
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
