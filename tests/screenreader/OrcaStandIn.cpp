// A stand-in for Orca's D-Bus remote controller (Orca 49 and later) on the
// session bus: GetVersion, PresentMessage and the speech module's
// ExecuteCommand, each call recorded in order. Tests read and clear the
// record through org.tastavox.Test.Recorder.TakeCalls.
//
// Options:
//   --module NAME      object that offers InterruptSpeech (default SpeechManager)
//   --present-fails    PresentMessage answers false
//   --stall-ms N       every Orca call answers only after N ms
//   --stall-done FILE  with --stall-ms: the file is created when a stalled
//                      call has finished
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <cstdio>

namespace {

QStringList Calls;
int StallMs = 0;
QString StallDone;

void Stall()
{
    if (StallMs <= 0)
        return;
    QThread::msleep(StallMs);
    if (!StallDone.isEmpty()) {
        QFile Marker(StallDone);
        Marker.open(QIODevice::WriteOnly);
    }
}

} // namespace

class OrcaService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Orca.Service")
public:
    bool PresentResult = true;

public slots:
    QString GetVersion()
    {
        Calls << QStringLiteral("GetVersion");
        Stall();
        return QStringLiteral("49.2");
    }
    bool PresentMessage(const QString &Message)
    {
        Calls << QStringLiteral("PresentMessage ") + Message;
        Stall();
        return PresentResult;
    }
};

class OrcaModule : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Orca.Module")
public:
    explicit OrcaModule(const QString &Name) : FName(Name) {}

public slots:
    bool ExecuteCommand(const QString &Command, bool NotifyUser)
    {
        Calls << QStringLiteral("ExecuteCommand %1 %2 %3")
                     .arg(FName, Command, NotifyUser ? QStringLiteral("true") : QStringLiteral("false"));
        Stall();
        return Command == QLatin1String("InterruptSpeech");
    }

private:
    QString FName;
};

class Recorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tastavox.Test.Recorder")
public slots:
    QStringList TakeCalls()
    {
        const QStringList Taken = Calls;
        Calls.clear();
        return Taken;
    }
};

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    QString ModuleName = QStringLiteral("SpeechManager");
    bool PresentFails = false;
    const QStringList Args = App.arguments();
    for (int I = 1; I < Args.size(); ++I) {
        if (Args[I] == QLatin1String("--module") && I + 1 < Args.size())
            ModuleName = Args[++I];
        else if (Args[I] == QLatin1String("--present-fails"))
            PresentFails = true;
        else if (Args[I] == QLatin1String("--stall-ms") && I + 1 < Args.size())
            StallMs = Args[++I].toInt();
        else if (Args[I] == QLatin1String("--stall-done") && I + 1 < Args.size())
            StallDone = Args[++I];
    }

    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected()) {
        std::fprintf(stderr, "orca stand-in: no session bus\n");
        return 1;
    }
    OrcaService Service;
    Service.PresentResult = !PresentFails;
    OrcaModule Module(ModuleName);
    Recorder Record;
    // The recorder goes first so that a test that sees the Orca name can
    // read the record at once.
    if (!Bus.registerObject(QStringLiteral("/org/tastavox/Test/Recorder"), &Record, QDBusConnection::ExportAllSlots) ||
        !Bus.registerObject(QStringLiteral("/org/gnome/Orca/Service"), &Service, QDBusConnection::ExportAllSlots) ||
        !Bus.registerObject(QStringLiteral("/org/gnome/Orca/Service/") + ModuleName, &Module,
                            QDBusConnection::ExportAllSlots) ||
        !Bus.registerService(QStringLiteral("org.gnome.Orca.Service"))) {
        std::fprintf(stderr, "orca stand-in: %s\n", qPrintable(Bus.lastError().message()));
        return 1;
    }
    return App.exec();
}

#include "OrcaStandIn.moc"
