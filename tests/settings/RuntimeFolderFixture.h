#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

// Kinds of folder offered as $XDG_RUNTIME_DIR or found where the stand-in
// <temp>/runtime-<user> belongs.
enum class RuntimeFolderKind {
    None,             // unset, or not there
    Private,          // ours, 0700
    Relative,         // a relative path to a private folder in the current folder
    WritableByAll,    // ours, 0777
    ReadableByOthers, // ours, 0755
    Foreign,          // 0700, another user's (needs root to set up)
};

// A temporary folder ($TMPDIR) and a current folder of its own for each test;
// the environment and the current folder are restored afterwards.
class RuntimeFolderFixture {
public:
    RuntimeFolderFixture()
        : FOldRuntime(qgetenv("XDG_RUNTIME_DIR")), FOldTemp(qgetenv("TMPDIR")), FOldCurrent(QDir::currentPath())
    {
        QDir(FRoot.path()).mkpath(QStringLiteral("tmp"));
        QDir(FRoot.path()).mkpath(QStringLiteral("cwd"));
        qputenv("TMPDIR", QFile::encodeName(Temp()));
        QDir::setCurrent(Current());
    }
    ~RuntimeFolderFixture()
    {
        QDir::setCurrent(FOldCurrent);
        Restore("XDG_RUNTIME_DIR", FOldRuntime);
        Restore("TMPDIR", FOldTemp);
    }
    RuntimeFolderFixture(const RuntimeFolderFixture &) = delete;
    RuntimeFolderFixture &operator=(const RuntimeFolderFixture &) = delete;

    static bool CanMakeForeignFolders() { return ::geteuid() == 0; }

    QString Temp() const { return FRoot.filePath(QStringLiteral("tmp")); }
    QString Current() const { return FRoot.filePath(QStringLiteral("cwd")); }
    QString Xdg() const { return FRoot.filePath(QStringLiteral("xdg")); }
    QString StandIn() const
    {
        const passwd *entry = ::getpwuid(::geteuid());
        return QDir(Temp()).filePath(QStringLiteral("runtime-") + QFile::decodeName(entry ? entry->pw_name : ""));
    }

    // Sets $XDG_RUNTIME_DIR to a folder of that kind.
    void OfferXdg(RuntimeFolderKind kind)
    {
        if (kind == RuntimeFolderKind::None) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else if (kind == RuntimeFolderKind::Relative) {
            Make(QDir(Current()).filePath(QStringLiteral("run")), RuntimeFolderKind::Private);
            qputenv("XDG_RUNTIME_DIR", "run");
        } else {
            Make(Xdg(), kind);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Xdg()));
        }
    }
    void PlaceStandIn(RuntimeFolderKind kind)
    {
        if (kind != RuntimeFolderKind::None)
            Make(StandIn(), kind);
    }

    // The current folder is removed: nothing can be created there, not even
    // by root.
    void RemoveCurrentFolder() { ASSERT_TRUE(QDir(Current()).removeRecursively()); }

    // What is in the current folder besides what the test put there.
    QStringList LeftInCurrentFolder() const
    {
        QStringList names =
            QDir(Current()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("run"));
        return names;
    }

private:
    static void Make(const QString &folder, RuntimeFolderKind kind)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        const QByteArray path = QFile::encodeName(folder);
        const mode_t mode = kind == RuntimeFolderKind::WritableByAll      ? 0777
                            : kind == RuntimeFolderKind::ReadableByOthers ? 0755
                                                                          : 0700;
        ASSERT_EQ(::chmod(path.constData(), mode), 0);
        if (kind == RuntimeFolderKind::Foreign)
            ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
    }
    static void Restore(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QByteArray FOldRuntime;
    QByteArray FOldTemp;
    QString FOldCurrent;
    QTemporaryDir FRoot;
};
