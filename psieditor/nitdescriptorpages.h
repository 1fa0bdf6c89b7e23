#pragma once

// The descriptor pages of the NIT sheet. Each is a thin widget over the
// plain encoders and decoders of psieditor/nitcodecs.h: it shows a stored
// descriptor and, on OK, encodes its controls into a descriptor slot.

#include "psi/psirecords.h"
#include "psieditor/descriptorpage.h"
#include "psieditor/itemeditor.h"
#include "psieditor/nitcodecs.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TImpStringgrid;

namespace psieditor {

// A grid or memo of a NIT page asks for `lines` text lines and takes what
// height the sheet has beyond them: at its own preferred height the sheet
// would not fit a 1024x768 screen.
void TakeRoomLeft(QWidget *w, int lines);

using NITDescriptorPage = DescriptorPage;
template <typename Fields>
using NITFieldsPage = FieldsPage<DescriptorPage, Fields>;

// The pages of one line edit: network page 0 "Network Name Descriptor" and
// transport-stream page 4 "Private Data Specifier".
NITDescriptorPage *NewNetworkNamePage(QWidget *parent = nullptr);
NITDescriptorPage *NewPrivateDataPage(QWidget *parent = nullptr);

// Transport-stream pages 0 "Cable Delivery System", 1 "Terrestrial Delivery
// System " and 2 "Satellite Delivery System".
NITDescriptorPage *NewCablePage(QWidget *parent = nullptr);
NITDescriptorPage *NewTerrestrialPage(QWidget *parent = nullptr);
NITDescriptorPage *NewSatellitePage(QWidget *parent = nullptr);

// A page whose content is an entry grid with Add and Delete buttons, shown
// and encoded by the grid's codec: network page 1 "Multilingual Network
// Name", transport-stream pages 3 "Service List" and 9 "Logical Channel Name ".
class NITGridPage : public NITDescriptorPage {
    Q_OBJECT
public:
    using Decoder = void (*)(const psi::TDescriptorSlot &, GridCells &, nit::LoadedEntries *);
    using Encoder = PageVerdict (*)(GridCells &, psi::TDescriptorSlot &, GridCellMark *, const nit::LoadedEntries *);
    explicit NITGridPage(nit::NITGrid kind, QWidget *parent = nullptr);
    bool fill(const psi::TDescriptorSlot &d) override;
    PageVerdict encode(psi::TDescriptorSlot &out) override;
    TImpStringgrid *grid() const { return m_grid; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *deleteButton() const { return m_delete; }

public slots:
    void addRow();
    void deleteRow();

protected:
    nit::NITGrid m_kind;
    Decoder m_decode;
    Encoder m_encode;
    // What the grid showed of the descriptor it was filled from.
    nit::LoadedEntries m_loaded;
    StoredUntilEdited m_stored;
    TImpStringgrid *m_grid;
    QPushButton *m_add;
    QPushButton *m_delete;
};

// Network page 2 "Generic Descriptor" and transport-stream page 5 "Generic".
class NITGenericPage : public NITFieldsPage<GenericFields> {
    Q_OBJECT
public:
    explicit NITGenericPage(bool networkLoop, QWidget *parent = nullptr);
    // Leaving the memo for the OK button pads it first.
    PageVerdict encode(psi::TDescriptorSlot &out) override;
    QLineEdit *tag() const { return m_tag; }
    QPlainTextEdit *data() const { return m_data; }

private:
    QLineEdit *m_tag;
    QPlainTextEdit *m_data;
};

// Network page 3 and transport-stream page 6 "Linkage".
class NITLinkagePage : public NITDescriptorPage {
    Q_OBJECT
public:
    explicit NITLinkagePage(bool networkLoop, QWidget *parent = nullptr);
    bool fill(const psi::TDescriptorSlot &d) override;
    PageVerdict encode(psi::TDescriptorSlot &out) override;
    nit::LinkageFields fields() const;
    void setFields(const nit::LinkageFields &f);
    nit::LinkageStates states() const;

private:
    StoredUntilEdited m_stored;
    void applyStates(const nit::LinkageStates &s);
    void linkageTypeChanged(int item);
    void handOverTypeChanged(int item);
    void originTypeChanged(int item);

    bool m_networkLoop;
    bool m_showing = false;
    quint8 m_keptHandOverBits = 0; // of the descriptor the page was filled from
    QLineEdit *m_tsId, *m_serviceId, *m_networkId, *m_originalNetworkId, *m_userLinkage, *m_userHandOver,
        *m_initialServiceId;
    QComboBox *m_linkageType, *m_handOverType, *m_originType;
    QLabel *m_networkIdLabel, *m_initialServiceIdLabel;
    QPlainTextEdit *m_privateData;
};

// Transport-stream page 7 "Announcement Support".
class NITAnnouncementPage : public NITGridPage {
    Q_OBJECT
public:
    explicit NITAnnouncementPage(QWidget *parent = nullptr);
    bool fill(const psi::TDescriptorSlot &d) override;
    PageVerdict encode(psi::TDescriptorSlot &out) override;
    QCheckBox *box(int bit) const { return m_boxes[std::size_t(bit)]; }

private:
    std::array<QCheckBox *, 8> m_boxes{};
};

// Transport-stream page 8 "Stuffing": the first line of its memo is the
// descriptor's text, the lines under it stay as they were. A memo that still
// reads as filled hands the codec the stored text, line ends and all.
class NITStuffingPage : public NITFieldsPage<nit::TextFields> {
    Q_OBJECT
public:
    explicit NITStuffingPage(QWidget *parent = nullptr);
    QPlainTextEdit *text() const { return m_text; }

private:
    QPlainTextEdit *m_text;
};

} // namespace psieditor
