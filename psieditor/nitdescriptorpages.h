#pragma once

// The descriptor pages of the NIT sheet. Each is a thin widget over the
// plain encoders and decoders of psieditor/nitcodecs.h: it shows a stored
// descriptor and, on OK, encodes its controls into a descriptor slot.

#include "psi/psirecords.h"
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

class NITDescriptorPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void showDescriptor(const psi::TDescriptorSlot &d) = 0;
    // Refusals are returned, not shown (the frame shows them).
    virtual PageVerdict encode(psi::TDescriptorSlot &out) = 0;
};

// Network page 0 "Network Name Descriptor".
class NITNetworkNamePage : public NITDescriptorPage {
    Q_OBJECT
public:
    explicit NITNetworkNamePage(QWidget *parent = nullptr);
    void showDescriptor(const psi::TDescriptorSlot &d) override;
    PageVerdict encode(psi::TDescriptorSlot &out) override;
    QLineEdit *name() const { return m_name; }

private:
    QLineEdit *m_name;
};

// A page whose content is an entry grid with Add and Delete buttons.
class NITGridPage : public NITDescriptorPage {
    Q_OBJECT
public:
    // `keyModes`: the key filter mode of each column (-1 takes no typed key).
    NITGridPage(nit::NITGrid kind, const char *gridName, const QStringList &titles, const QList<int> &widths,
                const QList<int> &keyModes, const QString &addCaption, const char *addName, const char *deleteName,
                QWidget *parent = nullptr);
    TImpStringgrid *grid() const { return m_grid; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *deleteButton() const { return m_delete; }

public slots:
    void addRow();
    void deleteRow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

    nit::NITGrid m_kind;
    QList<int> m_keyModes;
    TImpStringgrid *m_grid;
    QPushButton *m_add;
    QPushButton *m_delete;
};

// Network page 1 "Multilingual Network Name".
class NITMultilingualNamePage : public NITGridPage {
    Q_OBJECT
public:
    explicit NITMultilingualNamePage(QWidget *parent = nullptr);
    void showDescriptor(const psi::TDescriptorSlot &d) override;
    PageVerdict encode(psi::TDescriptorSlot &out) override;
};

// Network page 2 "Generic Descriptor" and transport-stream page 5 "Generic".
class NITGenericPage : public NITDescriptorPage {
    Q_OBJECT
public:
    explicit NITGenericPage(bool networkLoop, QWidget *parent = nullptr);
    void showDescriptor(const psi::TDescriptorSlot &d) override;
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
    void showDescriptor(const psi::TDescriptorSlot &d) override;
    PageVerdict encode(psi::TDescriptorSlot &out) override;
    nit::LinkageFields fields() const;
    void setFields(const nit::LinkageFields &f);
    nit::LinkageStates states() const;

private:
    void applyStates(const nit::LinkageStates &s);
    void linkageTypeChanged(int item);
    void handOverTypeChanged(int item);
    void originTypeChanged(int item);

    bool m_networkLoop;
    bool m_showing = false;
    QLineEdit *m_tsId, *m_serviceId, *m_networkId, *m_originalNetworkId, *m_userLinkage, *m_userHandOver,
        *m_initialServiceId;
    QComboBox *m_linkageType, *m_handOverType, *m_originType;
    QLabel *m_networkIdLabel, *m_initialServiceIdLabel;
    QPlainTextEdit *m_privateData;
};

// Transport-stream page 0 "Cable Delivery System".
class NITCablePage : public NITDescriptorPage {
    Q_OBJECT
public:
    explicit NITCablePage(QWidget *parent = nullptr);
    void showDescriptor(const psi::TDescriptorSlot &d) override;
    PageVerdict encode(psi::TDescriptorSlot &out) override;
    nit::CableFields fields() const;
    void setFields(const nit::CableFields &f);

private:
    QLineEdit *m_frequency, *m_symbolRate;
    QComboBox *m_modulation, *m_fecOuter, *m_fecInner;
};

// Transport-stream page 1 "Terrestrial Delivery System ".
class NITTerrestrialPage : public NITDescriptorPage {
    Q_OBJECT
public:
    explicit NITTerrestrialPage(QWidget *parent = nullptr);
    void showDescriptor(const psi::TDescriptorSlot &d) override;
    PageVerdict encode(psi::TDescriptorSlot &out) override;
    nit::TerrestrialFields fields() const;
    void setFields(const nit::TerrestrialFields &f);

private:
    QLineEdit *m_frequency;
    std::array<QComboBox *, nit::TerrestrialListCount> m_lists{};
};

// Transport-stream page 2 "Satellite Delivery System".
class NITSatellitePage : public NITDescriptorPage {
    Q_OBJECT
public:
    explicit NITSatellitePage(QWidget *parent = nullptr);
    void showDescriptor(const psi::TDescriptorSlot &d) override;
    PageVerdict encode(psi::TDescriptorSlot &out) override;
    nit::SatelliteFields fields() const;
    void setFields(const nit::SatelliteFields &f);

private:
    QLineEdit *m_frequency, *m_orbital, *m_symbolRate;
    QComboBox *m_westEast, *m_polarization, *m_modulation, *m_fecInner;
};

// Transport-stream page 3 "Service List".
class NITServiceListPage : public NITGridPage {
    Q_OBJECT
public:
    explicit NITServiceListPage(QWidget *parent = nullptr);
    void showDescriptor(const psi::TDescriptorSlot &d) override;
    PageVerdict encode(psi::TDescriptorSlot &out) override;
};

// Transport-stream page 4 "Private Data Specifier".
class NITPrivateDataPage : public NITDescriptorPage {
    Q_OBJECT
public:
    explicit NITPrivateDataPage(QWidget *parent = nullptr);
    void showDescriptor(const psi::TDescriptorSlot &d) override;
    PageVerdict encode(psi::TDescriptorSlot &out) override;
    QLineEdit *specifier() const { return m_specifier; }

private:
    QLineEdit *m_specifier;
};

// Transport-stream page 7 "Announcement Support".
class NITAnnouncementPage : public NITGridPage {
    Q_OBJECT
public:
    explicit NITAnnouncementPage(QWidget *parent = nullptr);
    void showDescriptor(const psi::TDescriptorSlot &d) override;
    PageVerdict encode(psi::TDescriptorSlot &out) override;
    QCheckBox *box(int bit) const { return m_boxes[std::size_t(bit)]; }

private:
    std::array<QCheckBox *, 8> m_boxes{};
};

// Transport-stream page 8 "Stuffing".
class NITStuffingPage : public NITDescriptorPage {
    Q_OBJECT
public:
    explicit NITStuffingPage(QWidget *parent = nullptr);
    void showDescriptor(const psi::TDescriptorSlot &d) override;
    PageVerdict encode(psi::TDescriptorSlot &out) override;
    QPlainTextEdit *text() const { return m_text; }

private:
    QPlainTextEdit *m_text;
};

// Transport-stream page 9 "Logical Channel Name ".
class NITLogicalChannelPage : public NITGridPage {
    Q_OBJECT
public:
    explicit NITLogicalChannelPage(QWidget *parent = nullptr);
    void showDescriptor(const psi::TDescriptorSlot &d) override;
    PageVerdict encode(psi::TDescriptorSlot &out) override;
};

} // namespace psieditor
