// The main window as the operations' sink: message boxes, progress in the
// status line, node refreshes and log rows.
#include "core/windows/mainwindow.h"

#include "core/discovery/merge.h"
#include "core/windows/deviceopen.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>

namespace {

// Code 0 and any unknown code fall to Information here and in BoxTitle; the two switches must keep
// the same mapping, or icon and title would disagree.
QMessageBox::Icon BoxIcon(quint8 dialogType)
{
    switch (dialogType) {
    case 1: return QMessageBox::Question;
    case 2: return QMessageBox::Warning;
    case 3: return QMessageBox::Critical;
    default: return QMessageBox::Information;
    }
}

QString BoxTitle(quint8 dialogType)
{
    switch (dialogType) {
    case 1: return MainTexts::BoxConfirm;
    case 2: return MainTexts::BoxWarning;
    case 3: return MainTexts::BoxError;
    default: return MainTexts::BoxInformation;
    }
}

// Closing an Ok-only box with Escape also ends up as ResultOk, because QMessageBox uses a lone
// button as its escape button.
int BoxResult(int button)
{
    switch (button) {
    case QMessageBox::Yes: return ResultYes;
    case QMessageBox::No: return ResultNo;
    case QMessageBox::Cancel: return ResultCancel;
    default: return ResultOk;
    }
}


}  // namespace

// ---- messages ----------------------------------------------------------------

int MainWindow::showMessageBox(const TMessageBoxRequest &request)
{
    // exec() runs a nested event loop, during which the caller's request could change. The copy
    // stays fixed, and being declared outside the try it is still readable in the handler.
    const TMessageBoxRequest copy = request;
    try {
        QMessageBox box(BoxIcon(copy.DialogType), BoxTitle(copy.DialogType), ComposeMessageText(copy),
                        QMessageBox::NoButton, this);
        switch (copy.Buttons) {
        case 0:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // Escape or the window's close button now counts as Cancel, so the caller receives
            // ResultCancel.
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case 1:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
            break;
        case 3:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        }
        return BoxResult(box.exec());
    } catch (...) {
        // If the box throws, the caller still gets an answer: Ok for code 2, which offers nothing
        // else, and No for the other codes, so a failed question never counts as a Yes.
        return copy.Buttons == 2 ? int(ResultOk) : int(ResultNo);
    }
}

void MainWindow::showProgress(const TProgressReport &report)
{
    ApplyProgress(m_progress, report);
    renderProgress();
}

void MainWindow::refreshNode(TDevicenode *node)
{
    if (!node)
        return;
    // A record that left the tree while the request waited is told as
    // "NoFindDevNode" by the refresh, which reads nothing from it. The
    // refresh serves events while it asks the device: the record may leave
    // the tree then, and its memory go to another device.
    const DeviceRecordRef ref = DeviceTreeModel::refOf(m_tree.nodeOfRecord(node));
    RefreshDeviceNode(node, m_tree);
    // The old pointer is used again only once the reference still resolves; testing the pointer
    // for null would not show that the record had gone.
    if (m_tree.nodeOfRef(ref))
        OpenDeviceWindow(node);
}

void MainWindow::addLogRecord(const LogRecordVariant &record, quint8 kind)
{
    if (kind > LogKindManagement)
        return;
    // A pass posts a row per alarm: the view takes them in one insertion.
    QueueLogRows(m_log, record, kind);
}

// ---- status line ---------------------------------------------------------------

QString MainWindow::statusPanelText(int panel) const
{
    // While the bar is displayed this reads as empty, because renderProgress blanks the label
    // under it.
    if (panel == 0)
        return m_panel0->text();
    if (panel == 1)
        return m_panel1->text();
    return {};
}

void MainWindow::renderProgress()
{
    // The widget is made or deleted only when it disagrees with the state, so repeated reports
    // reuse one bar. Resetting the pointer after the delete keeps placeProgressBar and the next
    // report off freed memory.
    if (m_progress.barExists && !m_progressBar) {
        m_progressBar = new QProgressBar(m_panel0);
        m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
        m_progressBar->setRange(0, ProgressDisplayState::BarMaximum);
        m_progressBar->setTextVisible(false);
        m_progressBar->setValue(0);
        placeProgressBar();
        m_progressBar->show();
    } else if (!m_progress.barExists && m_progressBar) {
        delete m_progressBar;
        m_progressBar = nullptr;
    }
    if (m_progressBar)
        m_progressBar->setValue(m_progress.barPosition);
    m_panel0->setText(m_progress.panel0OwnerDrawn ? QString() : m_progress.panel0Text);
    m_panel1->setText(m_progress.panel1Text);
    setBusyCursor(m_progress.busyCursor);
}

void MainWindow::placeProgressBar()
{
    if (m_progressBar)
        m_progressBar->setGeometry(m_panel0->rect());
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A resize event arrives after the label has its new geometry, so rect() already gives the new
    // size. The event is passed on, so the label still handles it.
    if (watched == m_panel0 && event->type() == QEvent::Resize)
        placeProgressBar();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::setBusyCursor(bool busy)
{
    // Qt stacks override cursors, so each set needs exactly one restore. Skipping unchanged
    // requests means that ten busy reports push one cursor and the final report removes it.
    if (busy == m_cursorOverridden)
        return;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
    m_cursorOverridden = busy;
}
