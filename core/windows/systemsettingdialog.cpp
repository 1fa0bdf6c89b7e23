/*
 * Edits the broadcast list and the auto-refresh values of a settings record that the caller keeps.
 * The constructor builds the widgets, places the window and then loads the record into them, and
 * the add and remove buttons change only the right-hand list. OK copies the widgets into the
 * record, runs the tree callback if the list text changed, and writes the config file. The dialog
 * accepts only after the interval has parsed and the file has been written.
 */
#include "core/windows/systemsettingdialog.h"
#include "core/windows/typinglimit.h"

#include "core/messages/mainmessages.h"

#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Counts the stored entries that are examined, skipped ones included, so entries at index 201 and
// above are ignored.
constexpr int MaxBroadcastEntries = 201;
constexpr int EditIntervalLength = 5;

// The match is exact and case-sensitive; an entry with a stray space counts as a different
// address.
bool ListHas(const QListWidget *list, const QString &text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            return true;
    return false;
}

QStringList ListItems(const QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items.append(list->item(i)->text());
    return items;
}

}  // namespace

// The record is held by reference and must outlive the dialog. buildLayout has to run first:
// centring uses the size it sets, and FormShow writes to the widgets it creates.
SystemSettingDialog::SystemSettingDialog(TSysInfo &info, QStringList localIPs, QString configPath,
                                         std::function<void()> refreshDeviceTree, QWidget *parent)
    : QDialog(parent), m_info(info), m_localIPs(std::move(localIPs)),
      m_configPath(std::move(configPath)), m_refreshDeviceTree(std::move(refreshDeviceTree))
{
    buildLayout();
    centreOnScreen();
    FormShow();
}

// The dialog opens in the middle of the screen, wherever its owner stands
// (the toolkit would centre it over the owner).
void SystemSettingDialog::centreOnScreen()
{
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(), size());
    // A 491 x 307 dialog on an available area of 1920 x 1080 at the origin gets its top left
    // corner at 714, 386.
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void SystemSettingDialog::buildLayout()
{
    using namespace SystemSettingTexts;
    setWindowTitle(Caption);
    setModal(true);
    resize(491, 307);

    auto *broadcast = new QGroupBox(BroadcastGroup, this);
    ListBox1 = new QListWidget(broadcast);
    ListBox2 = new QListWidget(broadcast);
    // In this mode each click toggles one row, so several addresses can be added or removed in one
    // go.
    ListBox1->setSelectionMode(QAbstractItemView::MultiSelection);
    ListBox2->setSelectionMode(QAbstractItemView::MultiSelection);
    BitBtn1 = new QPushButton(Add, broadcast);
    BitBtn2 = new QPushButton(Remove, broadcast);
    // Created without a parent; addLayout below hands it to the grid, which then owns it.
    auto *buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    auto *grid = new QGridLayout(broadcast);
    grid->addWidget(new QLabel(LocalLabel, broadcast), 0, 0);
    grid->addWidget(new QLabel(BroadcastLabel, broadcast), 0, 2);
    grid->addWidget(ListBox1, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(ListBox2, 1, 2);

    auto *refresh = new QGroupBox(AutoRefreshGroup, this);
    CheckBox3 = new QCheckBox(Every, refresh);
    // This text is never seen, since FormShow replaces it with the stored interval before the
    // constructor returns.
    Edit2 = new QLineEdit(QStringLiteral("10"), refresh);
    LimitTyping(Edit2, EditIntervalLength);
    auto *row = new QHBoxLayout(refresh);
    row->addWidget(CheckBox3);
    row->addWidget(Edit2);
    row->addWidget(new QLabel(MinutesLabel, refresh));
    row->addStretch();

    Button1 = new QPushButton(Ok, this);
    Button2 = new QPushButton(Cancel, this);
    QFont bold = Button1->font();
    bold.setBold(true);
    Button1->setFont(bold);
    Button2->setFont(bold);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);

    auto *main = new QVBoxLayout(this);
    main->addWidget(broadcast);
    main->addWidget(refresh);
    main->addLayout(bottom);

    connect(BitBtn1, &QPushButton::clicked, this, &SystemSettingDialog::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &SystemSettingDialog::BitBtn2Click);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void SystemSettingDialog::FormShow()
{
    CheckBox3->setChecked(m_info.AutoRefresh);
    // Five characters is the typing limit; a longer stored value is shown
    // whole, so OK does not write back a cut-off number.
    Edit2->setText(QString::number(m_info.RefreshInterval));
    ListBox1->clear();
    ListBox2->clear();
    ListBox1->addItems(m_localIPs);
    // An empty stored list is displayed as all the local addresses.
    if (m_info.BroadcastIP.isEmpty()) {
        ListBox2->addItems(m_localIPs);
        return;
    }
    // Only entries that are also local addresses appear, and each just once: stored "A,B,A,X" with
    // local A and B shows A and B. X is then missing from the list that OK builds. ListBox1 must
    // be filled before this loop, as it is the reference for the check.
    const QStringList entries = m_info.BroadcastIP.split(QLatin1Char(','));
    for (qsizetype i = 0; i < entries.size() && i < MaxBroadcastEntries; ++i) {
        const QString &entry = entries[i];
        if (ListHas(ListBox1, entry) && !ListHas(ListBox2, entry))
            ListBox2->addItem(entry);
    }
}

void SystemSettingDialog::BitBtn1Click()
{
    for (int i = 0; i < ListBox1->count(); ++i) {
        const QListWidgetItem *item = ListBox1->item(i);
        if (item->isSelected() && !ListHas(ListBox2, item->text()))
            ListBox2->addItem(item->text());
    }
}

void SystemSettingDialog::BitBtn2Click()
{
    // Runs backwards because taking a row shifts the later ones up; going forwards, the row after
    // a removed one would be skipped. takeItem gives up ownership, hence the delete.
    for (int i = ListBox2->count() - 1; i >= 0; --i)
        if (ListBox2->item(i)->isSelected())
            delete ListBox2->takeItem(i);
}

bool SystemSettingDialog::Button1Click()
{
    const QString list = JoinBroadcastList(ListItems(ListBox2));
    // The comparison is on the joined text, so the device tree is refreshed only for a real
    // change. The record is updated before the callback, which can then read the new list from it.
    if (list != m_info.BroadcastIP) {
        m_info.BroadcastIP = list;
        if (m_refreshDeviceTree)
            m_refreshDeviceTree();
    }
    m_info.AutoRefresh = CheckBox3->isChecked();
    // Text that does not parse leaves the dialog open with the typed value still in the field, so
    // the user can correct it.
    const std::optional<qint32> interval = ParseInteger(Edit2->text());
    if (!interval) {
        ShowMainMessage(QString(), SettingsTexts::NotAnInteger.arg(Edit2->text()), 0, 2, 3);
        return false;
    }
    m_info.RefreshInterval = *interval;
    m_info.BroadcastIP = list;
    const bool ticked = CheckBox3->isChecked();
    // With the box unticked a null pointer is passed in place of the interval. Otherwise the
    // pointer refers to the local optional and is valid only during this call.
    if (!WriteConfigIni(m_configPath, ticked, ticked ? &*interval : nullptr, list)) {
        ShowMainMessage(QString(), SettingsTexts::UnableToWrite.arg(m_configPath), 0, 2, 3);
        return false;
    }
    accept();
    return true;
}
