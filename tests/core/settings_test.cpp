/*
 * Checks how Config.ini is read into TSysInfo and written back, along with the integer parser and
 * the list joiner. Each ConfigIniTest works in its own temporary folder, so the cases share no
 * file. The tests put raw bytes on disk, read them through the fixture, and compare either the
 * parsed fields or the exact bytes that WriteConfigIni leaves behind.
 */
#include "core/settings/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Replaces the whole file, since WriteOnly truncates it; the bytes are flushed when f is
// destroyed. A failed ASSERT here leaves only this helper, and the calling test carries on.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ConfigIniTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString programDir() const { return dir.path() + QLatin1Char('/'); }
    QString configPath() const { return programDir() + QStringLiteral("Config.ini"); }
    TSysInfo read(const QStringList &localIPs = {}) const
    {
        return ReadConfigIni(QStringLiteral("Config.ini"), dir.path(), localIPs);
    }
};

TEST_F(ConfigIniTest, MissingFileTakesDefaultsFromTheLocalAddresses)
{
    // With no file, the local addresses are joined with commas for broadcasting. ListenIP is
    // filled only when there is a choice: one address leaves it empty, two give the first,
    // 10.0.0.5.
    const struct {
        QStringList local;
        const char *broadcast;
        const char *listen;
    } cases[] = {
        {{}, "", ""},
        {{QStringLiteral("10.0.0.5")}, "10.0.0.5", ""},
        {{QStringLiteral("10.0.0.5"), QStringLiteral("192.168.1.2")}, "10.0.0.5,192.168.1.2", "10.0.0.5"},
    };
    for (const auto &c : cases) {
        const TSysInfo info = read(c.local);
        EXPECT_FALSE(info.AutoRefresh);
        EXPECT_EQ(info.RefreshInterval, 10);
        EXPECT_EQ(info.BroadcastIP, QString::fromLatin1(c.broadcast));
        EXPECT_EQ(info.ListenIP, QString::fromLatin1(c.listen));
        EXPECT_EQ(info.LogDir, programDir() + QStringLiteral("Log"));
    }
}

TEST_F(ConfigIniTest, ReadsKeysAndFallsBackOnBadValues)
{
    // Section and key names match in either case, and blanks around a value are ignored. A
    // non-zero number such as 2 switches AutoRefresh on, while text that is no integer gives the
    // default. 99999999999 does not fit in qint32, so the interval falls back to 10; $1E is
    // hexadecimal, 1*16 + 14 = 30.
    const struct {
        const char *file;
        bool autoRefresh;
        qint32 interval;
        const char *broadcast;
    } cases[] = {
        {"[Parameter]\r\nAutoRefresh=1\r\nRefreshInterval=15\r\nBroadcastIP=10.0.0.1,10.0.0.2\r\n", true, 15,
         "10.0.0.1,10.0.0.2"},
        {"[parameter]\nautorefresh = 2\nREFRESHINTERVAL= -3 \n", true, -3, ""},
        {"[Parameter]\r\nAutoRefresh=yes\r\nRefreshInterval=ten\r\n", false, 10, ""},
        {"[Parameter]\r\nAutoRefresh=0\r\nRefreshInterval=99999999999\r\n", false, 10, ""},
        {"[Parameter]\r\nRefreshInterval=$1E\r\nBroadcastIP=\"10.0.0.9\"\r\n", false, 30, "10.0.0.9"},
        {"[Other]\r\nAutoRefresh=1\r\nRefreshInterval=5\r\n", false, 10, ""},
        {"", false, 10, ""},
    };
    for (const auto &c : cases) {
        WriteFile(configPath(), c.file);
        // Present file: the local addresses play no part.
        const TSysInfo info = read({QStringLiteral("10.1.1.1"), QStringLiteral("10.1.1.2")});
        EXPECT_EQ(info.AutoRefresh, c.autoRefresh) << c.file;
        EXPECT_EQ(info.RefreshInterval, c.interval) << c.file;
        EXPECT_EQ(info.BroadcastIP, QString::fromLatin1(c.broadcast)) << c.file;
        EXPECT_TRUE(info.ListenIP.isEmpty()) << c.file;
    }
}

// The result differs from that of a missing file: the two local addresses are not used, so
// BroadcastIP stays empty, yet the values stored in the current folder's file are not taken
// either.
TEST_F(ConfigIniTest, FileOnlyInTheCurrentFolderGivesKeyDefaults)
{
    QTemporaryDir current;
    WriteFile(current.path() + QStringLiteral("/Config.ini"), "[Parameter]\r\nAutoRefresh=1\r\nBroadcastIP=1.2.3.4\r\n");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    const TSysInfo info = read({QStringLiteral("10.1.1.1"), QStringLiteral("10.1.1.2")});
    // The working directory belongs to the whole process, so it is put back before the temporary
    // folder is removed and before other tests run.
    QDir::setCurrent(before);
    EXPECT_FALSE(info.AutoRefresh);
    EXPECT_EQ(info.RefreshInterval, 10);
    EXPECT_TRUE(info.BroadcastIP.isEmpty());
    EXPECT_TRUE(info.ListenIP.isEmpty());
}

TEST_F(ConfigIniTest, WriteCreatesTheSectionAndReadsBack)
{
    // The interval goes in by pointer because null has its own meaning: leave the stored interval
    // alone.
    const qint32 interval = 5;
    ASSERT_TRUE(WriteConfigIni(configPath(), true, &interval, QStringLiteral("10.0.0.1,10.0.0.2")));
    EXPECT_EQ(ReadFile(configPath()),
              QByteArray("[Parameter]\r\nAutoRefresh=1\r\nRefreshInterval=5\r\nBroadcastIP=10.0.0.1,10.0.0.2\r\n"));
    const TSysInfo info = read();
    EXPECT_TRUE(info.AutoRefresh);
    EXPECT_EQ(info.RefreshInterval, 5);
    EXPECT_EQ(info.BroadcastIP, QStringLiteral("10.0.0.1,10.0.0.2"));
}

TEST_F(ConfigIniTest, UntickedWriteKeepsTheStoredIntervalAndOtherLines)
{
    // Keys already present are changed in place, and the comment, Extra and the other section keep
    // their positions. BroadcastIP is absent, so it is added at the end of its own section, before
    // [Other].
    WriteFile(configPath(), "; site notes\r\n[Parameter]\r\nAutoRefresh=1\r\nRefreshInterval=7\r\nExtra=x\r\n"
                            "[Other]\r\nKey=v\r\n");
    ASSERT_TRUE(WriteConfigIni(configPath(), false, nullptr, QStringLiteral("10.0.0.3")));
    EXPECT_EQ(ReadFile(configPath()),
              QByteArray("; site notes\r\n[Parameter]\r\nAutoRefresh=0\r\nRefreshInterval=7\r\nExtra=x\r\n"
                         "BroadcastIP=10.0.0.3\r\n[Other]\r\nKey=v\r\n"));
    const TSysInfo info = read();
    EXPECT_FALSE(info.AutoRefresh);
    EXPECT_EQ(info.RefreshInterval, 7);
}

// A list read from a file is written back so that it reads the same:
// blanks at either end and quotes the reader would strip survive.
TEST_F(ConfigIniTest, BroadcastListReadsBackAsWritten)
{
    // Reading strips one matching pair of outer quotes, single or double. Writing adds a double
    // pair only where the plain value would read back differently: 'x' reads as x and is written
    // bare, while a lone blank needs its quotes. "a b",c starts with a quote but does not end with
    // one, so it passes through unchanged.
    const struct {
        const char *file;     // the value as first found in the file
        const char *value;    // as read
        const char *written;  // as written back
    } cases[] = {
        {"\" \"", " ", "\" \""},
        {"\"\"a\"\"", "\"a\"", "\"\"a\"\""},
        {"'x'", "x", "x"},
        {"\"'x'\"", "'x'", "\"'x'\""},
        {"\" 10.0.0.1,10.0.0.2\"", " 10.0.0.1,10.0.0.2", "\" 10.0.0.1,10.0.0.2\""},
        {"\"a b\",c", "\"a b\",c", "\"a b\",c"},
        {"10.0.0.1", "10.0.0.1", "10.0.0.1"},
    };
    for (const auto &c : cases) {
        WriteFile(configPath(), QByteArray("[Parameter]\r\nBroadcastIP=") + c.file + "\r\n");
        const TSysInfo first = read();
        EXPECT_EQ(first.BroadcastIP, QString::fromLatin1(c.value)) << c.file;
        ASSERT_TRUE(WriteConfigIni(configPath(), false, nullptr, first.BroadcastIP));
        // BroadcastIP keeps its line and the missing AutoRefresh follows it. No RefreshInterval
        // line appears, because the null pointer does not create one.
        EXPECT_EQ(ReadFile(configPath()), QByteArray("[Parameter]\r\nBroadcastIP=") + c.written
                                              + "\r\nAutoRefresh=0\r\n")
            << c.file;
        EXPECT_EQ(read().BroadcastIP, first.BroadcastIP) << c.file;
    }
}

TEST_F(ConfigIniTest, FailedWriteReportsFalse)
{
    // The parent folder does not exist, so the file cannot be created there.
    EXPECT_FALSE(WriteConfigIni(dir.path() + QStringLiteral("/missing/Config.ini"), true, nullptr, QString()));
}

TEST(ParseInteger, AcceptsOnlyWholeIntegers)
{
    // Blanks at the ends, a sign and the hexadecimal prefixes $ and 0x are accepted, so $FF gives
    // 15*16 + 15 = 255. The limits are those of qint32: 2147483648 is one too many and gives no
    // value, while -2147483648 still fits.
    const struct {
        const char *text;
        std::optional<qint32> value;
    } cases[] = {
        {"10", 10},          {" 12 ", 12},     {"-5", -5},       {"+5", 5},
        {"$FF", 255},        {"0x10", 16},     {"", std::nullopt}, {"1.5", std::nullopt},
        {"12a", std::nullopt}, {"--1", std::nullopt}, {"2147483648", std::nullopt},
        {"-2147483648", std::numeric_limits<qint32>::min()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseInteger(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(JoinBroadcastList, QuotesItemsThatNeedIt)
{
    EXPECT_EQ(JoinBroadcastList({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")}),
              QStringLiteral("10.0.0.1,10.0.0.2"));
    // A blank, a comma or a quote inside an item makes it quoted, which keeps the comma in c,d
    // apart from the separators. An inner quote is doubled, so e"f becomes "e""f".
    EXPECT_EQ(JoinBroadcastList({QStringLiteral("a b"), QStringLiteral("c,d"), QStringLiteral("e\"f")}),
              QStringLiteral("\"a b\",\"c,d\",\"e\"\"f\""));
    EXPECT_TRUE(JoinBroadcastList({}).isEmpty());
}

}  // namespace
