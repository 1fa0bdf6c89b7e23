/*
 * Tests the system settings dialog by setting its widgets and calling its button handlers
 * directly. The dialog works on a TSysInfo owned by the test, a fixed list of three local
 * addresses, a Config.ini path in a temporary folder and a callback that counts tree refreshes.
 * Results are then read from four places: the TSysInfo, the file, the captured messages and the
 * refresh count. init() renews the folder and clears the counters before each test, so a test sees
 * only its own effects.
 */
#include "core/windows/typinglimit.h"
#include "core/messages/mainmessages.h"
#include "core/windows/systemsettingdialog.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Answers ResultOk at once, so a message raised by the dialog does not block the test, and keeps
// the composed text for comparison.
class MessageLog : public MainWindowSink {
public:
    QStringList texts;
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        texts << ComposeMessageText(r);
        return ResultOk;
    }
    void showProgress(const TProgressReport &) override {}
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}
};

QStringList Items(const QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

const QStringList Local = {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3")};

}  // namespace

class SystemSettingDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Replacing the pointer deletes the previous test's folder, so each test starts without a
        // Config.ini.
        m_dir.reset(new QTemporaryDir);
        SetMainWindowSink(&m_messages);
        m_messages.texts.clear();
        m_refreshes = 0;
    }
    void cleanup() { SetMainWindowSink(nullptr); }

    // A default TSysInfo has no stored broadcast list, which the dialog shows as all local
    // addresses chosen, and its interval is 10.
    void emptyListShowsEveryLocalAddressOnBothSides()
    {
        TSysInfo info;
        auto d = dialog(info);
        QCOMPARE(d->windowTitle(), QStringLiteral("System Setting"));
        QCOMPARE(Items(d->ListBox1), Local);
        QCOMPARE(Items(d->ListBox2), Local);
        QCOMPARE(d->Edit2->text(), QStringLiteral("10"));
        QCOMPARE(TypingLimit(d->Edit2), 5);
    }

    // The limit of 5 applies to typing only: a stored value of seven digits must pass through the
    // edit field and back without being cut.
    void longStoredIntervalIsShownAndKeptWhole()
    {
        TSysInfo info;
        info.RefreshInterval = 1234567;
        auto d = dialog(info);
        QCOMPARE(d->Edit2->text(), QStringLiteral("1234567"));
        QVERIFY(d->Button1Click());
        QCOMPARE(info.RefreshInterval, 1234567);
    }

    void foreignAddressIsHiddenAndDroppedOnOk()
    {
        TSysInfo info;
        info.BroadcastIP = QStringLiteral("10.0.0.2,192.168.99.1,10.0.0.2");
        auto d = dialog(info);
        QCOMPARE(Items(d->ListBox2), QStringList{QStringLiteral("10.0.0.2")});
        QVERIFY(d->Button1Click());
        QCOMPARE(info.BroadcastIP, QStringLiteral("10.0.0.2"));
        QCOMPARE(m_refreshes, 1);  // the list changed: the tree is refreshed
    }

    void addTwiceAddsOnceAndRemoveDeletes()
    {
        TSysInfo info;
        info.BroadcastIP = QStringLiteral("10.0.0.1");
        auto d = dialog(info);
        d->ListBox1->item(1)->setSelected(true);
        d->ListBox1->item(2)->setSelected(true);
        d->BitBtn1Click();
        d->BitBtn1Click();
        QCOMPARE(Items(d->ListBox2), Local);
        d->ListBox2->item(0)->setSelected(true);
        d->BitBtn2Click();
        QCOMPARE(Items(d->ListBox2), (QStringList{QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3")}));
    }

    // Both dialogs share one info, and the inner blocks destroy the first before the second opens.
    // The first stores 5 with the box ticked. The second, unticked, takes 30 into memory but
    // leaves 5 in the file, so the two values differ at the end.
    void okWritesTheFileAndUntickedKeepsTheStoredInterval()
    {
        TSysInfo info;
        info.BroadcastIP = QStringLiteral("10.0.0.1");
        {
            auto d = dialog(info);
            d->CheckBox3->setChecked(true);
            d->Edit2->setText(QStringLiteral("5"));
            QVERIFY(d->Button1Click());
        }
        // The address list was not changed, so OK asks for no refresh.
        QCOMPARE(m_refreshes, 0);
        {
            auto d = dialog(info);
            d->CheckBox3->setChecked(false);
            d->Edit2->setText(QStringLiteral("30"));
            QVERIFY(d->Button1Click());
        }
        QCOMPARE(info.RefreshInterval, 30);
        QCOMPARE(info.AutoRefresh, false);
        const TSysInfo stored = ReadConfigIni(QStringLiteral("Config.ini"), m_dir->path(), {});
        QCOMPARE(stored.RefreshInterval, 5);
        QCOMPARE(stored.AutoRefresh, false);
        QCOMPARE(stored.BroadcastIP, QStringLiteral("10.0.0.1"));
    }

    void badIntervalKeepsTheDialogOpenAndWritesNothing()
    {
        TSysInfo info;
        info.BroadcastIP = QStringLiteral("10.0.0.1");
        auto d = dialog(info);
        d->CheckBox3->setChecked(true);
        d->Edit2->setText(QStringLiteral("1x"));
        QVERIFY(!d->Button1Click());
        QCOMPARE(m_messages.texts, QStringList{QStringLiteral("'1x' is not a valid integer value")});
        QVERIFY(info.AutoRefresh);  // applied before the conversion failed
        QCOMPARE(info.RefreshInterval, 10);
        // The folder is new for this test, so a missing file proves that the failed OK wrote
        // nothing.
        QVERIFY(!QFile::exists(configPath()));
    }

    void unwritableFileIsReported()
    {
        TSysInfo info;
        // The folder "missing" is never created, so opening the file fails whatever rights the
        // test runs with.
        const QString path = m_dir->path() + QStringLiteral("/missing/Config.ini");
        SystemSettingDialog d(info, Local, path, [] {});
        QVERIFY(!d.Button1Click());
        QCOMPARE(m_messages.texts, QStringList{QStringLiteral("Unable to write to ") + path});
    }

    // The dialog opens in the middle of the screen, wherever its owner is.
    void opensCentredOnTheScreen()
    {
        QWidget owner;
        // A small owner in the corner tells the two placements apart: a dialog centred on it would
        // be far from the middle of the screen.
        owner.setGeometry(QRect(QPoint(0, 0), QSize(200, 150)));
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        TSysInfo info;
        SystemSettingDialog d(info, Local, configPath(), [] {}, &owner);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QRect screen = d.screen()->availableGeometry();
        QCOMPARE(d.size(), QSize(491, 307));
        // The window frame may add a few pixels on one side.
        const QPoint off = d.frameGeometry().center() - screen.center();
        // manhattanLength adds both distances, so an offset of 3,5 still passes and 3,6 does not.
        QVERIFY2(off.manhattanLength() <= 8, qPrintable(QStringLiteral("off by %1,%2").arg(off.x()).arg(off.y())));
    }

private:
    QString configPath() const { return m_dir->path() + QStringLiteral("/Config.ini"); }
    std::unique_ptr<SystemSettingDialog> dialog(TSysInfo &info)
    {
        // The dialog writes into the caller's info on OK, so the tests declare info before the
        // dialog and it outlives it.
        return std::make_unique<SystemSettingDialog>(info, Local, configPath(), [this] { ++m_refreshes; });
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    MessageLog m_messages;
    int m_refreshes = 0;
};

QTEST_MAIN(SystemSettingDialogTest)
#include "systemsettingdialog_qtest.moc"
