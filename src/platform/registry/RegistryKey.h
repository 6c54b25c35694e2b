#pragma once

#include "platform/registry/RegistryFile.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// One key of the current user's registry, kept as a file of typed values
// (format in RegistryFile.h).
//
// Reads see the file as it was when the key was opened, plus this object's
// own changes. Changes are written when the key is closed (or flushed), all
// of them at once: under a lock on the folder the file is read again, the
// changes are applied to what is there, and the result replaces the file
// atomically (a hidden temporary file of ours in the same folder, fsync,
// rename). A crash or kill at any moment leaves either the old file or the
// new one, whole, and two processes writing different values of one key do
// not undo each other. Other files in the folder are never touched.
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;

    // The file of a key path under HKEY_CURRENT_USER: "\Software\Tastavox"
    // is $XDG_CONFIG_HOME/Tastavox/Tastavox.conf, "Tastavox" (the relay key)
    // is <private runtime folder>/Tastavox/relay.conf (PrivateRuntimeFolder.h).
    // Empty for any other key, and when the folder is not absolute or there
    // is no private runtime folder.
    static QString FileForKey(const QString &keyPath);

    // False when the key does not exist (and canCreate is false) or its file
    // cannot be read. Creating makes the folder and an empty file. A key
    // that is still open is closed first.
    bool OpenKey(const QString &keyPath, bool canCreate);
    bool OpenFile(const QString &fileName, bool canCreate);

    // Writes the pending changes and closes; false when they could not be
    // written (the file then keeps its previous content).
    bool CloseKey();
    bool Flush();
    bool IsOpen() const { return FOpen; }
    QString FileName() const { return FFileName; }

    bool ValueExists(const QString &name) const;
    // Nothing when the value is missing or holds another type: integers and
    // Booleans are both 32-bit numbers and read as each other, text never
    // reads as a number nor a number as text.
    std::optional<QString> ReadString(const QString &name) const;
    std::optional<std::int32_t> ReadInteger(const QString &name) const;
    std::optional<bool> ReadBool(const QString &name) const;

    // False when the key is not open or the name is empty.
    bool WriteString(const QString &name, const QString &value);
    bool WriteInteger(const QString &name, std::int32_t value,
                      RegistryIntegerStyle style = RegistryIntegerStyle::Decimal);
    bool WriteBool(const QString &name, bool value);
    bool DeleteValue(const QString &name);
    QStringList GetValueNames() const;

    // Removes the key with all its values. True when it no longer exists.
    static bool DeleteKey(const QString &keyPath);
    static bool DeleteFile(const QString &fileName);

    // Takes the named values (ignoring case) out of a key file, all in one
    // hold of the folder's lock that every write of a key also takes, and
    // removes the file when no value is left in it. Values of any type are
    // taken, whether this format understands them or not. Empty when none of
    // them is there (or the file is not); nothing when the lock could not be
    // had within lockWaitMs or the file could not be read or changed, and
    // then the file is as it was.
    static std::optional<RegistryValues> TakeValues(const QString &fileName, const QStringList &names, int lockWaitMs);

    // How long a write waits for the folder's lock before it goes ahead
    // without it (a holder that never lets go must not block us for good).
    static constexpr int kDefaultLockWaitMs = 2000;
    void SetLockWait(int ms) { FLockWaitMs = ms; }

    // Files larger than this are not taken for a key.
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

    // A key file over that size never opens, so its key could never be
    // written again. This moves such a file to the first free one of
    // fileName + suffix, fileName + suffix + "-2", "-3" ..., never replacing
    // a file, and gives the new name; empty when the file is not too large
    // (or not there) or could not be moved.
    static QString SetAsideIfTooLarge(const QString &fileName, const QString &suffix);

private:
    struct Change {
        QString Name;
        std::optional<RegistryValue> Value; // nothing: deleted
    };

    const RegistryValue *Find(const QString &name) const;
    bool Write(RegistryValue value);
    static void Apply(RegistryValues &values, const Change &change);

    bool FOpen = false;
    int FLockWaitMs = kDefaultLockWaitMs;
    QString FFileName;
    RegistryValues FValues;
    QList<Change> FChanges;
};
