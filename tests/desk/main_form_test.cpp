// KvDesk's main window starts, lists the cameras the library finds and shuts the library down.
#include <QComboBox>
#include <QtTest>

#include "mainwindow/main_form.h"
#include "support/temp_dir.h"

class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    void listsTheCamerasOfTheLibrary() {
        kv::test::TempDir dir;
        dir.write("devices.ini",
                  "[Camera0]\nFriendlyName=Desk Camera\nDisplayName=x\n"
                  "[Camera1]\nDisplayName=nameless\n[Camera2]\nFriendlyName=Side Camera\n");
        kv::test::ScopedEnv devices("KVCORE_DEVICES", (dir / "devices.ini").string());
        kv::test::ScopedEnv config("KVCORE_CONFIG_DIR", (dir / "config").string());
        {
            MainForm form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            auto* cameras = form.findChild<QComboBox*>("comboBoxDev");
            QVERIFY(cameras);
            QCOMPARE(cameras->count(), 2);
            QCOMPARE(cameras->itemText(0), QString("Desk Camera"));
            QCOMPARE(cameras->itemText(1), QString("Side Camera"));
        }
        // Closing the window shut the library down, which wrote the scan areas.
        QVERIFY(std::filesystem::exists(dir / "config" / "conf.ini"));
    }
};

QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
