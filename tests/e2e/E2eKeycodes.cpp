// Prints which X keycode belongs to which key identifier of a key catalogue,
// so that the end-to-end tests can press the key a question asks for with
// the raw keycode a keyboard would send. One line per keycode that the
// catalogue knows: "<keycode> <identifier>". Num Lock is taken as off, the
// state the test display starts in and the tests keep.

#include "data/KeyNames.h"
#include "platform/x11/X11KeyMap.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: " << argv[0] << " PATH/TO/KeyNames.txt\n";
        return 2;
    }
    const QString fileName = QString::fromLocal8Bit(argv[1]);
    if (!QFileInfo(fileName).isFile()) {
        err << "no key catalogue at " << fileName << "\n";
        return 1;
    }
    const TKeyNames catalogue(fileName);
    if (catalogue.Count() == 0) {
        err << "the key catalogue " << fileName << " is empty\n";
        return 1;
    }

    QTextStream out(stdout);
    for (int keycode = 8; keycode <= 255; ++keycode) {
        const X11WindowsKey key = X11MapKeycode(static_cast<std::uint8_t>(keycode), X11KeyContext{false, false, false});
        if (key.scan == 0 && key.vk == 0)
            continue;
        TKeyStruct keyStruct;
        keyStruct.vkCode = key.vk;
        keyStruct.scanCode = key.scan;
        keyStruct.flags = key.extended ? LLKHF_EXTENDED : 0;
        const TKeyNameRec found = catalogue.FindKey(keyStruct);
        if (!found.KeyName.isEmpty())
            out << keycode << ' ' << found.KeyName << '\n';
    }
    return 0;
}
