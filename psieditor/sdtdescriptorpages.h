#pragma once

// The descriptor pages of the SDT sheet. Each page is a thin widget over the
// plain codecs of sdtdescriptorcodecs.h: it copies its controls into the
// codec's fields and back. Control object names are those of the form
// (Edit9, Memo2, MulLanList, ...), so tests and skins can find them.

#include "psi/psirecords.h"
#include "psieditor/descriptorpage.h"
#include "psieditor/gridcolumnrules.h"
#include "psieditor/itemeditor.h"
#include "psieditor/sdtdescriptorcodecs.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class TImpStringgrid;

namespace psieditor {

class GridCells;

// One page of the SDT sheet's descriptor page control.
class SdtDescriptorPage : public DescriptorPage {
    Q_OBJECT
public:
    using DescriptorPage::DescriptorPage;
    // The page has become the shown page.
    virtual void pageShown() {}
    // Labels that the sheet disables for a section or service item.
    virtual QList<QWidget *> headerControls() { return {}; }
};
template <typename Fields>
using SdtFieldsPage = FieldsPage<SdtDescriptorPage, Fields>;

// A fields page of the SDT sheet.
template <typename Fields>
using SdtStoredFieldsPage = SdtFieldsPage<Fields>;

class SdtServicePage : public SdtStoredFieldsPage<sdt::ServiceDescriptorFields> {
    Q_OBJECT
public:
    explicit SdtServicePage(QWidget *parent = nullptr);
    QList<QWidget *> headerControls() override { return m_labels; }

private:
    QList<QWidget *> m_labels;
};

class SdtGenericPage : public SdtStoredFieldsPage<sdt::GenericFields> {
    Q_OBJECT
public:
    explicit SdtGenericPage(QWidget *parent = nullptr);
};

// The three entry-grid pages.
enum class SdtGrid { Multilingual, NVOD, CAID };
class SdtGridPage : public SdtDescriptorPage {
    Q_OBJECT
public:
    struct Spec {
        QString gridName, addName, deleteName;
        QStringList titles;
        QList<int> widths;
        QString title;     // validation title of the Add button
        int maxRows = 0;   // refused at this many rows (title row included)
        QString limitText;
        std::vector<bool> notEmpty, unique; // Add button rules
        GridColumnRules rules; // what each column's cells take
        std::function<void(const psi::TDescriptorSlot &, GridCells &)> decode;
        // The last argument: the descriptor the grid was filled from, written over.
        std::function<PageVerdict(GridCells &, psi::TDescriptorSlot &, GridCellMark *, const StoredSlot &)> encode;
    };
    explicit SdtGridPage(SdtGrid kind, QWidget *parent = nullptr);
    bool fill(const psi::TDescriptorSlot &d) override;
    PageVerdict encode(psi::TDescriptorSlot &out) override;
    void pageShown() override;
    TImpStringgrid *grid() const { return m_grid; }
    void addRow();
    void deleteRow();

private:
    QStringList shownCells() const;
    Spec m_spec;
    TImpStringgrid *m_grid;
    StoredDescriptor<QStringList> m_stored;
    StoredSlot m_filledFrom;
};

class SdtLinkagePage : public SdtDescriptorPage {
    Q_OBJECT
public:
    explicit SdtLinkagePage(QWidget *parent = nullptr);
    bool fill(const psi::TDescriptorSlot &d) override;
    PageVerdict encode(psi::TDescriptorSlot &out) override;
    // The state of a new descriptor: origin "NIT", link type 8, roaming item 1.
    void prepareAdd();

private:
    void linkTypeChanged(int item);
    void roamingChanged(int item);
    sdt::LinkageFields shownFields() const;
    StoredDescriptor<sdt::LinkageFields> m_stored;
    quint8 m_keptHandOverBits = 0; // of the descriptor the page was filled from
    QLineEdit *m_tsId, *m_onId, *m_serviceId, *m_userLink, *m_userRoaming, *m_networkId, *m_initialServiceId;
    QComboBox *m_linkType, *m_origin, *m_roaming;
    QPlainTextEdit *m_private;
};

class SdtTelephonePage : public SdtStoredFieldsPage<sdt::TelephoneFields> {
    Q_OBJECT
public:
    explicit SdtTelephonePage(QWidget *parent = nullptr);
    // The encoder may reset the connection type; the page shows what it kept.
    PageVerdict encode(psi::TDescriptorSlot &out) override;

private:
    QLineEdit *m_connection;
};

class SdtDataBroadcastPage : public SdtStoredFieldsPage<sdt::DataBroadcastFields> {
    Q_OBJECT
public:
    explicit SdtDataBroadcastPage(QWidget *parent = nullptr);
};

class SdtPrivateDataPage : public SdtStoredFieldsPage<sdt::PrivateDataFields> {
    Q_OBJECT
public:
    explicit SdtPrivateDataPage(QWidget *parent = nullptr);
};

} // namespace psieditor
