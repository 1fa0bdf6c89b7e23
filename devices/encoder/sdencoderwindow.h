// The window of the stand-alone SD encoder ("Enc"): one encoder channel with
// its system, video and audio settings and, from software "2.0.0", the
// TS-over-IP output and the host addresses on a second page.
#pragma once

#include "devices/encoder/encchannelcontrols.h"
#include "devices/encoder/sdencoderapply.h"
#include "devices/encoder/singleencoderwindow.h"

#include <QString>
#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace EncWindowTexts {
using namespace EncoderTexts;
inline const QString TypeWord = QStringLiteral("Encoder");
inline const QString FormName = QStringLiteral("FrmEncoder");
}  // namespace EncWindowTexts

class TFrmEncoder : public TSingleEncoderWindow {
    Q_OBJECT
public:
    explicit TFrmEncoder(QWidget *parent = nullptr);

    // The window's blocks as they stand (what Apply and the backup send).
    const QByteArray &channelBlock() const { return block(); }

    // Apply ("Apply "): checks, stores and starts "SetEncoder". True when started.
    bool apply() override;
    void channelBlockTaken() override;
    bool channelBlockValid(const QByteArray &channel) const override;

protected:
    QString typeWord() const override { return EncWindowTexts::TypeWord; }
    bool showBlocks(const LoadResult &load) override;

private:
    void buildEncoderPage(QWidget *page);
    QLineEdit *addEdit(const QString &name, int maxLength, bool digitsOnly);
    QComboBox *addCombo(const QString &name, const QStringList &items);
    void showChannel();
    void showNamesAndIds(const QString &version);
    sdenc::ChannelInput channelInput() const;
    void restore(sdenc::EncField field);
    QString storedText(sdenc::EncField field) const;

    sdenc::TEncChannelParam m_record;
    QString m_version;

    // Channel page (Edit1..Edit15, ComboBox1..ComboBox9, ComboBox12).
    EncChannelControls m_c;
    QLineEdit *m_serviceName = nullptr, *m_providerName = nullptr, *m_tsid = nullptr, *m_serviceId = nullptr;
    QComboBox *m_packetSize = nullptr;
    QLabel *m_packetSizeLabel = nullptr;
    std::array<QLabel *, 4> m_nameIdLabels{};  // service name, provider, TS ID, service ID
    // Every list of the window in the form's order (all must have a selection).
    QList<QComboBox *> m_lists;
    QWidget *m_form = nullptr;  // labels are made under this
};
