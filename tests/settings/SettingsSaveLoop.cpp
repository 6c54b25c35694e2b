// Saves whole settings sets one after the other until it is killed, starting
// after the set it finds stored. Prints "ready" once the first save is done.
// With --once it saves one set and ends.

#include "SaveLoopSet.h"
#include "data/KeyNames.h"
#include "data/KeyText.h"
#include "platform/registry/RegistryKey.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    const bool once = argc > 1 && std::strcmp(argv[1], "--once") == 0;
    int n = 0;
    {
        RegistryKey key;
        if (key.OpenKey(kSettingsKey, false)) {
            const QString stimme = key.ReadString(QStringLiteral("Stimme")).value_or(QString());
            n = stimme.section(u' ', 1).toInt();
        }
    }
    TKeyNames keyNames;
    TKeyText keyText;
    TShortcuts shortcuts(&keyNames);
    SaveLoopWindow window;
    const TSettingsPorts ports{window, keyText, &shortcuts, {}, {}, {}, {}};
    for (bool first = true;; first = false) {
        ApplySaveLoopSet(++n, window, shortcuts);
        if (!RegistryLadenSpeichern(false, ports)) {
            std::fprintf(stderr, "save %d failed\n", n);
            return 1;
        }
        if (once)
            return 0;
        if (first) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
