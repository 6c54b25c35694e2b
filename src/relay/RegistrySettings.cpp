#include "relay/RegistrySettings.h"

#include "platform/registry/RegistryKey.h"

#include <QStringList>
#include <array>

namespace {

constexpr char kParameters[] = "ProgramParameters";
constexpr char kSetFocus[] = "ProgramSetFocus";
constexpr char kClose[] = "ProgramClose";
constexpr char kActivationToken[] = "ProgramActivationToken";

// Both sides of the relay run where nobody may wait long: the watcher has to
// notice a stop within a few steps of 25 ms, and a second start should end at
// once. A holder of the lock that long is stuck; the next poll tries again.
constexpr int kTakeLockWaitMs = 50;
constexpr int kWriteLockWaitMs = 150;

} // namespace

bool WriteRegistryCommand(const QString &appName, const TRegistrySettings &settings)
{
    if (settings.Parameters.isEmpty() && settings.SetFocus.isEmpty() && settings.Close.isEmpty() &&
        settings.ActivationToken.isEmpty())
        return true;
    RegistryKey key;
    key.SetLockWait(kWriteLockWaitMs);
    if (!key.OpenKey(appName, true))
        return false;
    // Written when the key is closed, all at once: the watcher never takes
    // the bring-to-front command without its token.
    const std::array<std::pair<const char *, const QString *>, 4> fields{
        {{kParameters, &settings.Parameters},
         {kSetFocus, &settings.SetFocus},
         {kClose, &settings.Close},
         {kActivationToken, &settings.ActivationToken}}};
    bool ok = true;
    for (const auto &[name, text] : fields)
        if (!text->isEmpty())
            ok = key.WriteString(QString::fromLatin1(name), *text) && ok;
    return key.CloseKey() && ok;
}

bool TakeRegistryCommand(const QString &appName, TRegistrySettings &settings)
{
    settings = {};
    const std::optional<RegistryValues> taken =
        RegistryKey::TakeValues(RegistryKey::FileForKey(appName),
                                {QString::fromLatin1(kParameters), QString::fromLatin1(kSetFocus),
                                 QString::fromLatin1(kClose), QString::fromLatin1(kActivationToken)},
                                kTakeLockWaitMs);
    if (!taken || taken->isEmpty())
        return false;
    for (const RegistryValue &value : *taken) {
        if (value.Type != RegistryValueType::String)
            continue;
        if (value.Name.compare(QLatin1String(kParameters), Qt::CaseInsensitive) == 0)
            settings.Parameters = value.Text;
        else if (value.Name.compare(QLatin1String(kSetFocus), Qt::CaseInsensitive) == 0)
            settings.SetFocus = value.Text;
        else if (value.Name.compare(QLatin1String(kActivationToken), Qt::CaseInsensitive) == 0)
            settings.ActivationToken = value.Text;
        else
            settings.Close = value.Text;
    }
    return true;
}
