// The frame every device window of the scrambler, modulator, multiplexing and
// encoder families shares: the six-field header with its coloured status, the
// caption, decoding progress, Refresh, key filters, range checks when an edit
// is left, and the way an Apply starts its operation.
#pragma once

#include "core/windows/devicewindow.h"
#include "devices/common/framemodel.h"

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QVBoxLayout;
class TxpBitBtn;

// The header: six label/value pairs in three rows.
class DeviceHeader : public QWidget {
    Q_OBJECT
public:
    enum Field { Name, Model, Hardware, Software, Address, Status, FieldCount };

    explicit DeviceHeader(QWidget *parent = nullptr);

    // Fills every value; `deviceName` is the device name value.
    void showNode(const TDevicenode &node, const QString &deviceName);
    QString value(Field field) const;
    QColor statusColor() const;

private:
    std::array<QLabel *, FieldCount> m_values{};
};

class DeviceFrame : public DeviceWindow {
    Q_OBJECT
public:
    explicit DeviceFrame(QWidget *parent = nullptr);

    DeviceHeader *header() const { return m_header; }
    // The device's name as the tree holds it now (it may be renamed while
    // the window is open; the last one known once the record is gone): the
    // device name of progress reports and message titles, so that the
    // operation an Apply starts takes over the display the Apply opened.
    const QString &deviceName() const { return deviceNode() ? deviceNode()->Name : m_deviceName; }
    // The IP shown in the header (what operations and the caption use).
    QString headerIP() const;

    // How an Apply starts its operation.
    struct StartOptions {
        QString progressWord;               // reported with `fraction` before the start
        double fraction = 0;
        QString dllMessage;                 // empty: "Can Not LoadDLL!"
    };
    // Checks the device is idle, resolves the library's "ParamOperation",
    // reports progress and starts the operation with `args` (the window's
    // own copies). False when nothing was started: the refusal was told, and
    // "UnFinish" ends the step's progress display when it had opened one.
    // `commits` take the sent blocks into the window once the device took them.
    [[nodiscard]] bool startFrameOperation(OperationArgs args, const StartOptions &options,
                                           BlockCommits commits = {});

    // Runs the exit check of an edit now; true when the text passed (or the
    // edit has no check).
    [[nodiscard]] bool checkField(QLineEdit *edit);
    // The edits with an exit check, and the check of one (null when none).
    QList<QLineEdit *> checkedEdits() const { return m_exitChecks.keys(); }
    const IntegerField *exitCheckOf(QLineEdit *edit) const;

    // Test seam: replaces the start of the operation thread (after every
    // check passed). Null restores the real start.
    using OperationStarter = std::function<bool(DeviceFrame &, OperationArgs)>;
    static void SetOperationStarter(OperationStarter starter);

protected:
    // The type word of the header's device name; empty shows the node's name.
    virtual QString typeWord() const { return {}; }
    // Decodes the load into the pages. False: the blocks could not be shown
    // ("ErrorInSettingParam", then "UnFinish"; the rest of the show is skipped).
    virtual bool showBlocks(const LoadResult &load) = 0;
    // Runs after the blocks are shown and before "Free"; false ends the show
    // there (the window has reported why).
    virtual bool finishShow() { return true; }

    // Header, caption, then the pages, then "Free".
    void showLoad(const LoadResult &load) final;
    // Called from showBlocks when a backup file was refused: the show ends
    // with "UnFinish", never "Free".
    void refuseShow() { m_showRefused = true; }
    void nodeChanged() override;

    TxpBitBtn *makeButton(const QString &caption, QWidget *parent);
    TxpBitBtn *makeRefreshButton(QWidget *parent);
    // The window's last row, right-aligned: an apply button (named
    // `applyName`) that runs `onApply`, and Refresh ("BitBtn6", captioned
    // `refreshCaption`). Returns the apply button.
    TxpBitBtn *addApplyRefreshRow(QVBoxLayout *layout, const QString &applyCaption, const QString &applyName,
                                  const QString &refreshCaption, std::function<void()> onApply);
    static void filterKeys(QLineEdit *edit, int mode);
    // The range check run when `edit` loses the focus: a refused text shows
    // its message and the edit gets `storedText()` back. It never writes a block.
    void addExitCheck(QLineEdit *edit, const IntegerField &field, std::function<QString()> storedText);
    // An information box with one OK button (no title).
    void showFieldMessage(const QString &text) const;
    void showFieldMessages(const QStringList &texts) const;
    // The hex parser's "Invalid Hex String!:" box for each MAC group that was stored as 0xFF.
    static void showBadMacGroups(const QStringList &groups);
    // Shows a read-back's messages and sets back the controls it names
    // through `restore`; true when the read-back passed.
    template <typename Outcome, typename Restore>
    bool takeOutcome(const Outcome &outcome, Restore &&restore) const
    {
        showFieldMessages(outcome.messages);
        for (const auto &field : outcome.restore)
            restore(field);
        return outcome.ok;
    }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct ExitCheck {
        IntegerField field;
        std::function<QString()> storedText;
    };

    DeviceHeader *m_header = nullptr;
    QString m_deviceName;
    QHash<QLineEdit *, ExitCheck> m_exitChecks;
    bool m_showRefused = false;
};
