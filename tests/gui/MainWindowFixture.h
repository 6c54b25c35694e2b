#pragma once

// The real main window under Xvfb with openbox: each test starts from its
// own configuration folder with the settings it writes before the start.

#include "app/Haupt.h"
#include "app/LearningModes.h"
#include "data/DataFolder.h"
#include "platform/registry/RegistryKey.h"
#include "settings/SettingsPersistence.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <variant>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

inline void PrintTo(const QRect &r, std::ostream *out)
{
    *out << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

inline void PrintTo(const QSize &s, std::ostream *out)
{
    *out << s.width() << 'x' << s.height();
}

using TStoredValue = std::variant<int, QString>;

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FConfig.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(FConfig.path()));
        SetProgramFolderForTests(QStringLiteral(TASTAVOX_SOURCE_DIR));
        // A normal window of a known size unless a test says otherwise.
        Store({{QStringLiteral("WindowState"), 0}, {QStringLiteral("Width"), 1200}, {QStringLiteral("Height"), 900}});
    }
    void TearDown() override
    {
        form.reset();
        SetProgramFolderForTests(QString());
    }

    // Writes values into the settings key as a previous run would have.
    void Store(std::initializer_list<std::pair<QString, TStoredValue>> values)
    {
        RegistryKey key;
        ASSERT_TRUE(key.OpenKey(kSettingsKey, true));
        for (const auto &[name, value] : values) {
            if (const int *number = std::get_if<int>(&value))
                key.WriteInteger(name, *number);
            else
                key.WriteString(name, std::get<QString>(value));
        }
        ASSERT_TRUE(key.CloseKey());
    }
    std::optional<std::int32_t> StoredInteger(const QString &name)
    {
        RegistryKey key;
        if (!key.OpenKey(kSettingsKey, false))
            return std::nullopt;
        return key.ReadInteger(name);
    }

    // Creates and shows the window and waits until it is on screen.
    void Start()
    {
        form = std::make_unique<TForm1>();
        form->ShowErrorBox = [this](const QString &text) { errorBoxes << text; };
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QCoreApplication::processEvents();
    }
    // The window is in front and active, as the user works with it.
    void Activate()
    {
        form->raise();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    QTemporaryDir FConfig;
    std::unique_ptr<TForm1> form;
    QStringList errorBoxes;
};
