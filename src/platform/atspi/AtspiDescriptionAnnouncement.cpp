#include "platform/atspi/DescriptionAnnouncement.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QWidget>

// Qt 6.4 reports a changed description over AT-SPI with the object itself in
// place of the new text, and Orca 43 speaks only the text it is handed. So the
// event is sent here, the way AT-SPI defines it, on the connection Qt's own
// accessibility bridge opened (named "a11y"), so that it comes from this
// program's accessible object. Both the connection name and the object path
// scheme are Qt's; the end-to-end test with a real Orca shows when they change.
bool AnnounceDescriptionChange(QWidget *widget, const QString &text)
{
    QDBusConnection bus(QStringLiteral("a11y"));
    if (!widget || !bus.isConnected())
        return false;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface)
        return false;
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(iface));
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"),
                                                     QStringLiteral("PropertyChange"));
    QDBusArgument application;
    application.beginStructure();
    application << bus.baseService() << QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"));
    application.endStructure();
    signal << QStringLiteral("accessible-description") << 0 << 0 << QVariant::fromValue(QDBusVariant(text))
           << QVariant::fromValue(application);
    return bus.send(signal);
}
