/*
 * Shows a device's header fields and its loaded blocks as plain text. When a load arrives,
 * showLoad refreshes the header through nodeChanged, has DescribeLoad turn the result into one
 * long text, and then reports progress as finished. DescribeLoad builds that text through
 * appendBlock and HexDump, which use nothing of the window.
 */
#include "core/windows/genericdevicewindow.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString HexDump(const QByteArray &bytes, qint32 shownLength)
{
    // A negative length means the whole array, and a length beyond the array is cut to its size.
    // 20 bytes give two rows, 000000 with 16 bytes and 000010 with 4.
    const qsizetype n = shownLength < 0 ? bytes.size() : std::min<qsizetype>(shownLength, bytes.size());
    QString out;
    for (qsizetype row = 0; row < n; row += 16) {
        out += QStringLiteral("%1 ").arg(row, 6, 16, QLatin1Char('0')).toUpper();
        for (qsizetype i = row; i < std::min<qsizetype>(row + 16, n); ++i)
            out += QStringLiteral(" %1").arg(quint8(bytes.at(i)), 2, 16, QLatin1Char('0')).toUpper();
        out += QLatin1Char('\n');
    }
    return out;
}

namespace {

void appendBlock(QString &out, const QString &title, const std::optional<QByteArray> &block, qint32 length = -1)
{
    // An absent block reads "none"; a block that is present but empty reads "0 bytes".
    if (!block) {
        out += title + QStringLiteral(": none\n\n");
        return;
    }
    const qint32 shown = length < 0 ? qint32(block->size()) : length;
    // The heading gives the length asked for, while HexDump stops at the bytes the block really
    // holds.
    out += QStringLiteral("%1: %2 bytes\n").arg(title).arg(shown);
    out += HexDump(*block, shown) + QLatin1Char('\n');
}

QString words(const QList<quint32> &values)
{
    QStringList parts;
    for (quint32 v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(' '));
}

}  // namespace

QString DescribeLoad(const LoadResult &load)
{
    QString out;
    for (int i = 1; i <= 7; ++i) {
        // Skipped only when there is neither data nor a recorded length. A length without data is
        // still listed, as "none".
        if (!load.slot[std::size_t(i)] && load.slotLength[std::size_t(i)] == 0)
            continue;
        appendBlock(out, QStringLiteral("Block %1").arg(i), load.slot[std::size_t(i)],
                    load.slot[std::size_t(i)] ? load.slotLength[std::size_t(i)] : -1);
    }
    // Unlike the blocks above, these are counted from 0 and left out whenever they are absent.
    for (int i = 0; i < 6; ++i)
        if (load.chassis[std::size_t(i)])
            appendBlock(out, QStringLiteral("Slot %1").arg(i), load.chassis[std::size_t(i)]);
    if (load.indexCell) {  // scramblers: sub-type and transport-stream bitrates
        out += QStringLiteral("Sub-type: %1\n").arg(*load.indexCell);
        out += QStringLiteral("TS bitrates: %1\n")
                   .arg(words(QList<quint32>(load.scrTSBitRates.begin(), load.scrTSBitRates.end())));
    }
    if (!load.portBitRates.isEmpty())
        out += QStringLiteral("Port bitrates: %1\n").arg(words(load.portBitRates));
    if (!load.progBitRates.isEmpty())
        out += QStringLiteral("Program bitrates: %1\n").arg(words(load.progBitRates));
    if (!load.pmtBytes.isEmpty())
        appendBlock(out, QStringLiteral("PMT sections"), load.pmtBytes);
    if (!load.catBytes.isEmpty())
        appendBlock(out, QStringLiteral("CAT sections"), load.catBytes);
    return out;
}

GenericDeviceWindow::GenericDeviceWindow(QWidget *parent) : DeviceWindow(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_header = new QLabel(this);
    m_header->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_refresh = new QPushButton(GenericWindowTexts::Refresh, this);
    m_blocks = new QPlainTextEdit(this);
    m_blocks->setReadOnly(true);
    m_blocks->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_blocks->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(m_header);
    layout->addWidget(m_refresh, 0, Qt::AlignLeft);
    // The stretch of 1 gives the hex view the spare height; the header and the button keep their
    // own.
    layout->addWidget(m_blocks, 1);
    connect(m_refresh, &QPushButton::clicked, this, &DeviceWindow::refresh);
}

QString GenericDeviceWindow::headerText() const { return m_header->text(); }
QString GenericDeviceWindow::blocksText() const { return m_blocks->toPlainText(); }

void GenericDeviceWindow::nodeChanged()
{
    const TDevicenode *n = deviceNode();
    // Without a device the header is emptied, while the window title and the block text stay as
    // they are.
    if (!n) {
        m_header->clear();
        return;
    }
    // The capability is padded to eight hexadecimal digits: 255 reads 0x000000ff.
    m_header->setText(QStringLiteral("%1\nSN: %2  IP: %3  Type: %4\nHardware: %5  Software: %6  Capability: 0x%7")
                          .arg(n->Name, n->SN, n->IP, n->TypeKey, n->HardwareVersion, n->SoftwareVersion)
                          .arg(n->Capability, 8, 16, QLatin1Char('0')));
    setWindowTitle(n->Name);
}

void GenericDeviceWindow::showLoad(const LoadResult &load)
{
    // The header is read again with each load, so it matches the device record at the time the
    // blocks are shown.
    nodeChanged();
    m_blocks->setPlainText(DescribeLoad(load));
    // The load left the display at "InitDisp"; the window is shown now.
    if (const TDevicenode *n = deviceNode())
        ReportProgress(StatusText::Free, n->Name, 1.0);
}
