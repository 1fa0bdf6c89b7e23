/*
 * Puts the PMT descriptor codecs behind Qt tab pages, one page for one kind of descriptor. Showing
 * a stored descriptor runs a page's load, which decodes the slot into the controls; encoding runs
 * its build, which hands the control texts to the codec and puts fields the codec reset back on
 * screen. Bits and bytes that have no control travel beside the controls in page members, and grid
 * pages also track which stored entry a row came from. Before a new descriptor is entered,
 * prepareNew must drop that remembered state, or the old descriptor's bytes would be written into
 * the new one.
 */
#include "psieditor/pmtdescriptorpages.h"

#include "psieditor/editorutils.h"
#include "psieditor/gridcolumnrules.h"
#include "psieditor/pagecontrols.h"
#include "psieditor/pmtcattexts.h"
#include "widgets/impstringgrid.h"

#include <QButtonGroup>
#include <QChildEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <cmath>
#include <vector>


namespace psieditor {

namespace T = pmtcat;

// ---- Widgets ----------------------------------------------------------------------

HexMemo::HexMemo(int maxChars, QWidget *parent) : QPlainTextEdit(parent)
{
    EditKeyFilter::install(this, KeyFilterKindHex);
    LimitMemoLength(this, maxChars);
}

QString HexMemo::text() const { return MemoText(this); }
void HexMemo::setText(const QString &text) { ShowLoadedMemoText(this, text); }

// The base class handles the loss of focus first, so the callback runs on a memo that has already
// finished its own processing. The callback is optional, and a message box it opens appears from
// inside this event.
void HexMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (onLeave)
        onLeave();
}

// ---- Pages ----------------------------------------------------------------------

void PMTDescriptorPage::prepareNew()
{
    // The stored descriptor is forgotten before the page resets its own state, so a later encode
    // has nothing old to compare with or write over.
    m_stored.reset();
    resetNew();
}

// Blocks the signals of the page's whole widget tree, loads, and records the descriptor once the
// blockers are gone. Because handlers stay silent, a load has to set dependent state itself, such
// as the visibility of an extra edit or which fields are enabled.
void PMTDescriptorPage::showDescriptor(const psi::TDescriptorSlot &d)
{
    {
        // Filled from the stored bytes only: no change handler runs while showing.
        std::vector<std::unique_ptr<QSignalBlocker>> quiet;
        // findChildren searches recursively, so controls nested inside other widgets are silenced
        // too. The blockers restore the previous signal state when the vector goes out of scope.
        for (QWidget *w : findChildren<QWidget *>())
            quiet.push_back(std::make_unique<QSignalBlocker>(w));
        load(d);
    }
    m_stored.filled(this, d);
}

// Builds into a local slot and copies it to `out` only when the verdict is empty, which means
// accepted. After a refusal the caller's slot is as it was, though the controls may have been
// corrected by the page's build.
PageVerdict PMTDescriptorPage::encode(const QString &operation, const QString &itemKey, psi::TDescriptorSlot &out)
{
    // The checks may rewrite what they visit: what was shown is read first.
    const QStringList shown = ControlsState(this);
    psi::TDescriptorSlot built;
    // The verdict of build passes through m_stored together with the control state from before the
    // build, so the final say on the result is taken there and not in the page.
    const PageVerdict verdict = m_stored.written(build(operation, itemKey, built), shown, built);
    if (!verdict)
        out = built;
    return verdict;
}

namespace {

// A pair of radio buttons of their own group.
void Pair(QWidget *owner, QRadioButton *first, QRadioButton *second)
{
    // Radio buttons under one parent exclude each other by default. Without a group for each pair,
    // choosing a button on the video page would clear the choices of the other two pairs.
    auto *group = new QButtonGroup(owner);
    group->addButton(first);
    group->addButton(second);
    // The first button starts checked, so a pair has a choice from the start and the argument
    // order decides the default.
    first->setChecked(true);
}

void Info(QWidget *parent, const QString &text) { QMessageBox::information(parent, QString(), text); }

// The grid pages: a grid with its Add and Delete buttons.
class GridPage : public PMTDescriptorPage {
public:
    // `addNotEmpty` and `addUnique` name the columns that are checked over the existing rows when
    // Add is pressed. A derived page adds its pick lists, column rules and extra controls in its
    // own constructor, after the grid and layouts exist.
    GridPage(const char *gridName, const QStringList &columns, int maxRows, ColumnFlags addNotEmpty,
             ColumnFlags addUnique, const char *addName, const char *deleteName)
        : m_maxRows(maxRows), m_addNotEmpty(std::move(addNotEmpty)), m_addUnique(std::move(addUnique))
    {
        // Column 0 holds the row number, so the page's own columns start at 1 here, in the flag
        // lists and in the column rules.
        const QStringList titles = QStringList{T::GridNumber} + columns;
        grid = NewEntryGrid(this, gridName, titles);
        int columnsWidth = 0;
        for (int c = 0; c < titles.size(); ++c) {
            grid->SetCells(c, 0, titles[c]);
            grid->SetColWidths(c, TitleFittingWidth(*grid, c, grid->ColWidths(c)));
            columnsWidth += grid->ColWidths(c);
        }
        // Wide enough for every column beside a vertical scroll bar: the
        // editor then opens with the whole grid in view.
        const int header = grid->verticalHeader()->isHidden() ? 0 : grid->verticalHeader()->sizeHint().width();
        // The header width counts as 0 only when the header was hidden explicitly. The frame is
        // counted twice, for the left and right edges.
        grid->setMinimumWidth(columnsWidth + header + 2 * grid->frameWidth()
                              + grid->verticalScrollBar()->sizeHint().width());
        const GridButtons row = NewGridButtons(this, T::Add, addName, deleteName);
        QObject::connect(row.add, &QPushButton::clicked, this, [this] { addRow(); });
        // The row is read when the button is clicked, so Delete acts on the row that is current
        // then.
        QObject::connect(row.remove, &QPushButton::clicked, this, [this] { deleteRow(grid->Row()); });
        buttons = row.row;
        layout = new QVBoxLayout(this);
        top = new QHBoxLayout;
        layout->addLayout(top);
        layout->addWidget(grid, 1);
        layout->addLayout(buttons);
        // Leaves a freshly built page with one empty entry row and a matching origins list, so Add
        // and Delete work before anything is loaded.
        reset();
    }
    void resetNew() override { reset(); }

    // Adds a row through AddGridRow and then records it in `origins` as an operator's row. Both
    // steps belong together: a row without its -1 would shift the stored entry of the rows below
    // it.
    void addRow()
    {
        // An open cell edit has to be finished first, so that the checks see its text; if it can't
        // be finished, nothing is added.
        if (!FinishGridEdits(grid))
            return;
        // The row count is compared as well as the result, because origins may only grow when the
        // grid really did.
        const int before = grid->RowCount();
        if (!AddGridRow(gridTitle(), grid, m_maxRows, m_addNotEmpty, m_addUnique) || grid->RowCount() == before)
            return;
        // Add needs column 1 in every row, so the new row is the one without it.
        for (int r = 1; r < grid->RowCount(); ++r)
            if (grid->Cells(1, r).isEmpty()) {
                // Entry row r sits at index r - 1. With origins 0, 1, 2 and the new row at 2, the
                // list becomes 0, -1, 1, 2. The position is capped at the list's end, so a list
                // that is too short can't be overrun.
                origins.insert(origins.begin() + std::min<std::ptrdiff_t>(r - 1, std::ssize(origins)), -1);
                return;
            }
    }
    // Deletes a grid row and keeps `origins` in step. Deleting row 2 of origins 0, 1, 2 leaves 0,
    // 2, so the last row still points at its own stored entry.
    void deleteRow(int row)
    {
        const int before = grid->RowCount();
        DeleteGridRow(grid, row);
        // Two rows are the title row and a single entry row. That case ends with one row that
        // counts as new, so its link to a stored entry is dropped.
        if (before == 2)
            origins = StoredRowOrigins(0);
        else if (grid->RowCount() < before && row >= 1 && row - 1 < std::ssize(origins))
            origins.erase(origins.begin() + (row - 1));
    }
    virtual QString gridTitle() const = 0;

    // Puts "1" into the first entry row and makes the last row current.
    void number()
    {
        // Row 0 holds the titles, so row 1 is the first entry.
        grid->SetCells(0, 1, QStringLiteral("1"));
        ImpGridCells cells(*grid);
        cells.setCurrentRow(grid->RowCount() - 1);
    }
    void reset()
    {
        // An empty row list still gives one blank entry row, and StoredRowOrigins(0) describes the
        // same state: one row with origin -1.
        ImpGridCells cells(*grid);
        FillGridRows(cells, {});
        number();
        origins = StoredRowOrigins(0);
    }
    // Runs a decoder over the grid's cells.
    template <typename Decode>
    auto decodeCells(Decode decode)
    {
        // The decoder's result is passed on as it is, which is how the teletext page gets its type
        // index and the ISO 639 page its field set.
        ImpGridCells cells(*grid);
        return decode(cells);
    }
    PageVerdict encodeCells(const GridEncoder &encode) { return EncodeGrid(grid, encode); }

    TImpStringgrid *grid = nullptr;
    // Which stored entry each row shows; rows follow Add and Delete.
    RowOrigins origins;
    QHBoxLayout *top = nullptr;
    QHBoxLayout *buttons = nullptr;
    QVBoxLayout *layout = nullptr;

private:
    int m_maxRows;
    ColumnFlags m_addNotEmpty;
    ColumnFlags m_addUnique;
};

// Edits VBI lines grouped by data service. It relies on `origins` and the stored slot together to
// let the codec keep bytes of untouched lines, so load and resetNew must always change both.
class VBIDataPage : public GridPage {
public:
    VBIDataPage()
        : GridPage("VBIDataList", T::VBIColumns, VBIGridMaxRows, FlagColumns(VBIGridColumns, {1}), {}, "Button9", "Button10")
    {
        QStringList names;
        // Value 3 is reserved in the DVB VBI data descriptor, so it is not offered as a name.
        for (int id : {1, 2, 4, 5, 6, 7})
            names << PSIFieldValueName(QStringLiteral("DataServiceID"), quint32(id));
        SetPickList(grid, 1, names);
        SetPickList(grid, 2, T::FieldParityNames);
        // The rules are listed by column, starting with an empty one for the number column; a new
        // column needs its entry at the same position.
        SetGridColumnRules(*grid, {{}, KeyColumn(KeyFilterKindHex), KeyColumn(KeyFilterKindNone),
                                   {KeyFilterKindDecimal, 2, Mask00}, KeyColumn(KeyFilterKindHex)});
    }
    QString gridTitle() const override { return T::GridVBIData; }
    void resetNew() override
    {
        GridPage::resetNew();
        stored.reset();
    }
    void load(const psi::TDescriptorSlot &d) override
    {
        decodeCells([&](ImpGridCells &cells) { DecodeVBIData(d, cells); });
        // A service can span several lines, so rows are not services. The count comes from
        // VBIRowCount to match what the decoder has just shown.
        origins = StoredRowOrigins(VBIRowCount(d));
        stored = d;
    }
    PageVerdict build(const QString &, const QString &, psi::TDescriptorSlot &out) override
    {
        return encodeCells([&](GridCells &cells, GridCellMark *mark) {
            // The encoder takes a plain pointer here: null for a new descriptor, otherwise the
            // page's own copy, which stays alive during the call.
            return EncodeVBIData(cells, out, mark, stored ? &*stored : nullptr, origins);
        });
    }
    std::optional<psi::TDescriptorSlot> stored;
};

// Covers both teletext descriptors with one grid, the type list choosing between them. It passes
// no row origins, since the rows are written over the stored entries as a whole.
class TeletextPage : public GridPage {
public:
    TeletextPage()
        : GridPage("TeleTextList", T::TeletextColumns, TeletextGridMaxRows, FlagColumns(TeletextGridColumns, {1, 2, 3}), {},
                   "Button13", "Button14")
    {
        type = NamedList(this, "ComboBox14", T::TeletextDescriptorTypes);
        // Starts without a selection; resetNew or load makes the first choice.
        type->setCurrentIndex(-1);
        top->addWidget(new QLabel(T::LabelDescriptorType, this));
        top->addWidget(type);
        top->addStretch();
        QStringList names;
        for (quint32 t = 1; t <= 5; ++t)
            names << PSIFieldValueName(QStringLiteral("TeleTextType"), t);
        SetPickList(grid, 2, names);
        SetGridColumnRules(*grid, {{}, AlnumColumn(ColumnEveryKey, 3), KeyColumn(KeyFilterKindHex),
                                   {KeyFilterKindDecimal, 1, Mask0}, AlnumColumn(KeyFilterKindHex, 2)});
    }
    QString gridTitle() const override { return T::GridTeletext; }
    void resetNew() override
    {
        GridPage::resetNew();
        stored.reset();
        // Only an empty selection is replaced, so a new descriptor starts with the type last shown
        // or chosen.
        if (type->currentIndex() < 0)
            type->setCurrentIndex(0);
    }
    void load(const psi::TDescriptorSlot &d) override
    {
        // The grid is filled while the argument is evaluated, and the decoder's return value then
        // selects the type.
        type->setCurrentIndex(decodeCells([&](ImpGridCells &cells) { return DecodeTeletext(d, cells); }));
        stored = d;
    }
    PageVerdict build(const QString &, const QString &itemKey, psi::TDescriptorSlot &out) override
    {
        // With nothing selected the index is -1, which becomes 0, the plain teletext descriptor.
        const int typeIndex = std::max(0, type->currentIndex());
        return encodeCells([&](GridCells &cells, GridCellMark *mark) {
            return EncodeTeletext(itemKey, typeIndex, cells, out, mark, stored);
        });
    }
    QComboBox *type = nullptr;
    StoredSlot stored;
};

class SubtitlingPage : public GridPage {
public:
    // Add requires all four data columns to be filled in the existing rows, and no column has to
    // be unique, so two rows may share a language.
    SubtitlingPage()
        : GridPage("SubList", T::SubtitlingColumns, SubtitlingGridMaxRows, FlagColumns(SubtitlingGridColumns, {1, 2, 3, 4}),
                   {}, "Button15", "Button16")
    {
        SetGridColumnRules(*grid, {{}, AlnumColumn(ColumnEveryKey, 3), AlnumColumn(KeyFilterKindHex, 2),
                                   AlnumColumn(KeyFilterKindHex, 4), AlnumColumn(KeyFilterKindHex, 4)});
    }
    QString gridTitle() const override { return T::GridSubtitling; }
    void resetNew() override
    {
        GridPage::resetNew();
        stored.reset();
    }
    void load(const psi::TDescriptorSlot &d) override
    {
        decodeCells([&](ImpGridCells &cells) { DecodeSubtitling(d, cells); });
        stored = d;
    }
    PageVerdict build(const QString &, const QString &, psi::TDescriptorSlot &out) override
    {
        return encodeCells(
            [&](GridCells &cells, GridCellMark *mark) { return EncodeSubtitling(cells, out, mark, stored); });
    }
    StoredSlot stored;
};

// Edits a list of languages plus one audio type control. As entries can hold different audio
// types, build has to tell an untouched control from an edited one before it lets the shown type
// cover them all.
class ISO639Page : public GridPage {
public:
    // The language column must be both filled and unique before another row can be added.
    ISO639Page()
        : GridPage("MultiLingList", T::ISO639Columns, ISO639GridMaxRows, FlagColumns(ISO639GridColumns, {1}),
                   FlagColumns(ISO639GridColumns, {1}), "Button17", "Button18")
    {
        audioType = NamedList(this, "ComboBox21", T::AudioTypes);
        audioType->setCurrentIndex(-1);
        userValue = NamedEdit(this, "Edit35", 3, KeyFilterKindDecimal);
        userValue->setVisible(false);
        top->addWidget(new QLabel(T::LabelAudioType, this));
        top->addWidget(audioType);
        top->addWidget(userValue);
        top->addStretch();
        // Shows the number edit only for the "Reserved" choice. This handler is silent during
        // showDescriptor, so load repeats the visibility rule.
        QObject::connect(audioType, &QComboBox::currentIndexChanged, this,
                         [this](int i) { userValue->setVisible(i == ReservedAudioType); });
        SetGridColumnRules(*grid, {{}, AlnumColumn(ColumnEveryKey, 3)});
    }
    QString gridTitle() const override { return T::GridISO639; }
    void resetNew() override
    {
        GridPage::resetNew();
        // The default fields have typeEdited set and no stored types, so the chosen audio type
        // applies to every entry of a new descriptor.
        loaded = AudioTypeFields{};
        if (audioType->currentIndex() < 0)
            audioType->setCurrentIndex(1);
    }
    void load(const psi::TDescriptorSlot &d) override
    {
        loaded = decodeCells([&](ImpGridCells &cells) { return DecodeISO639(d, cells); });
        // Whole entries only: a length of 9 gives 9 / 4 = 2 stored rows, and the odd byte gets
        // none. Below 4 bytes the result is 0, which means one new row.
        origins = StoredRowOrigins(d.length / ISO639EntryBytes);
        audioType->setCurrentIndex(loaded.audioType);
        userValue->setText(loaded.userValue);
        userValue->setVisible(loaded.audioType == ReservedAudioType);
    }
    PageVerdict build(const QString &, const QString &itemKey, psi::TDescriptorSlot &out) override
    {
        // Starting from the loaded fields carries the stored types and the stored slot along; only
        // what the controls show is replaced.
        AudioTypeFields f = loaded;
        f.audioType = audioType->currentIndex();
        f.userValue = userValue->text();
        // Once set, the flag stays set. The user value counts only while "Reserved" is selected:
        // loaded as type 4 with 64 and changed to 70 is an edit, but leftover text in the hidden
        // edit under type 2 is not.
        f.typeEdited = loaded.typeEdited || f.audioType != loaded.audioType
            || (f.audioType == ReservedAudioType && f.userValue != loaded.userValue);
        const PageVerdict v = encodeCells(
            [&](GridCells &cells, GridCellMark *mark) { return EncodeISO639(itemKey, f, cells, out, mark, origins); });
        // The encoder may reset the user value, so it goes back to the edit whether the verdict
        // was a refusal or not.
        userValue->setText(f.userValue);
        return v;
    }
    AudioTypeFields loaded; // what the stored descriptor showed; a new one is "edited"
    QComboBox *audioType = nullptr;
    QLineEdit *userValue = nullptr;
};

class GenericPage : public PMTDescriptorPage {
public:
    GenericPage()
    {
        tag = NamedEdit(this, "Edit32", 2, KeyFilterKindHex);
        memo = new HexMemo(512, this);
        memo->setObjectName(QStringLiteral("Memo5"));
        // Leaving the memo either shows the length message and keeps the text, or puts the padded
        // text back. For example "ABC" becomes "0ABC", while an even text is not written again.
        memo->onLeave = [this] {
            QString text = memo->text();
            if (const std::optional<QString> message = LeaveGenericMemo(text))
                Info(this, *message);
            else if (text != memo->text())
                memo->setText(text);
        };
        auto *form = new QFormLayout(this);
        form->addRow(T::LabelDescriptorTag, tag);
        form->addRow(T::LabelPrivateDataHex, memo);
    }
    void load(const psi::TDescriptorSlot &d) override
    {
        const GenericFields f = DecodeGeneric(d);
        tag->setText(f.tag);
        memo->setText(f.data);
    }
    PageVerdict build(const QString &operation, const QString &, psi::TDescriptorSlot &out) override
    {
        GenericFields f{tag->text(), memo->text()};
        const PageVerdict v = EncodeGeneric(operation, f, out);
        // The encoder works on a copy of the texts, so its change to the data has to be brought
        // back to the memo; the tag is not copied back.
        if (f.data != memo->text())
            memo->setText(f.data);
        return v;
    }
    QLineEdit *tag = nullptr;
    HexMemo *memo = nullptr;
};

// show() and fields() are a matching pair: a field added to VideoStreamFields needs a line in
// both, or it falls back to its default on encoding.
class VideoStreamPage : public PMTDescriptorPage {
public:
    VideoStreamPage()
    {
        multiple = NamedRadio(this, "RadioButton1", T::MultipleFrameRate);
        one = NamedRadio(this, "RadioButton2", T::OneFrameRate);
        mpeg2 = NamedRadio(this, "RadioButton3", T::Contains13818);
        mpeg1 = NamedRadio(this, "RadioButton4", T::Contains11172);
        still = NamedRadio(this, "RadioButton5", T::OnlyStillPicture);
        moving = NamedRadio(this, "RadioButton6", T::MovingPicture);
        Pair(this, multiple, one);
        Pair(this, mpeg2, mpeg1);
        Pair(this, still, moving);
        constrained = NamedList(this, "ComboBox15", T::ZeroOne);
        profile = NamedEdit(this, "Edit34", 2, KeyFilterKindHex, T::DefaultProfileLevel);
        chroma = NamedList(this, "ComboBox17", T::ChromaFormats);
        extension = NamedList(this, "ComboBox16", T::ZeroOne);
        frameRate = NamedList(this, "ComboBox18", T::FrameRates);
        frameRateCode = NamedEdit(this, "Edit33", 2, KeyFilterKindDecimal, T::DefaultFrameRateCode);
        frameRateCode->setVisible(false);
        auto *grid = new QGridLayout(this);
        grid->addWidget(multiple, 0, 0);
        grid->addWidget(one, 0, 1);
        grid->addWidget(mpeg2, 1, 0);
        grid->addWidget(mpeg1, 1, 1);
        grid->addWidget(still, 2, 0);
        grid->addWidget(moving, 2, 1);
        auto *form = new QFormLayout;
        form->addRow(T::LabelConstrainedParameter, constrained);
        form->addRow(T::LabelProfileLevel, profile);
        form->addRow(T::LabelChromaFormat, chroma);
        form->addRow(T::LabelFrameRateExtension, extension);
        form->addRow(T::LabelFrameRate, frameRate);
        form->addRow(T::LabelFrameRateCode, frameRateCode);
        grid->addLayout(form, 3, 0, 1, 2);
        QObject::connect(frameRate, &QComboBox::currentIndexChanged, this,
                         [this](int i) { frameRateCode->setVisible(i == OtherFrameRate); });
        // One connection is enough, because mpeg1 also toggles off when its partner is chosen.
        QObject::connect(mpeg1, &QRadioButton::toggled, this, [this](bool on) { enableMpegFields(on); });
        // Pair has already checked mpeg2 before the handler was connected, so the matching enabled
        // state is set by hand.
        enableMpegFields(false);
    }
    // Enables the constrained parameter for MPEG-1 only and the other three for the opposite case.
    // Disabled controls keep their values, and fields() still reads them.
    void enableMpegFields(bool mpeg1Only)
    {
        constrained->setEnabled(mpeg1Only);
        profile->setEnabled(!mpeg1Only);
        chroma->setEnabled(!mpeg1Only);
        extension->setEnabled(!mpeg1Only);
    }
    void show(const VideoStreamFields &f)
    {
        reservedBits = f.reservedBits;
        stored = f.stored;
        (f.multipleFrameRate ? multiple : one)->setChecked(true);
        frameRate->setCurrentIndex(f.frameRate);
        frameRateCode->setText(f.frameRateCode);
        // Set directly, as the change handlers don't run when this is reached through
        // showDescriptor.
        frameRateCode->setVisible(f.frameRate == OtherFrameRate);
        (f.mpeg1Only ? mpeg1 : mpeg2)->setChecked(true);
        enableMpegFields(f.mpeg1Only);
        constrained->setCurrentIndex(f.constrainedParameter);
        profile->setText(f.profileLevel);
        // The reserved chroma value arrives as -1, which clears the selection. fields() then reads
        // -1 again, so an untouched reserved value reaches the encoder unchanged.
        chroma->setCurrentIndex(f.chromaFormat);
        extension->setCurrentIndex(f.frameRateExtension);
        (f.stillPicture ? still : moving)->setChecked(true);
    }
    VideoStreamFields fields() const
    {
        VideoStreamFields f;
        f.multipleFrameRate = multiple->isChecked();
        f.frameRate = frameRate->currentIndex();
        f.frameRateCode = frameRateCode->text();
        f.mpeg1Only = mpeg1->isChecked();
        f.constrainedParameter = constrained->currentIndex();
        f.profileLevel = profile->text();
        f.chromaFormat = chroma->currentIndex();
        f.frameRateExtension = extension->currentIndex();
        f.stillPicture = still->isChecked();
        f.reservedBits = reservedBits;
        f.stored = stored;
        return f;
    }
    // Replaces only the state that has no control; what the visible controls show stays as the
    // starting point for the new descriptor.
    void resetNew() override
    {
        reservedBits = VideoStreamFields{}.reservedBits;
        stored.reset();
    }
    void load(const psi::TDescriptorSlot &d) override { show(DecodeVideoStream(d)); }
    PageVerdict build(const QString &, const QString &, psi::TDescriptorSlot &out) override
    {
        VideoStreamFields f = fields();
        const PageVerdict v = EncodeVideoStream(f, out);
        // The encoder may have reset these two texts while refusing them, so both are shown again
        // from the fields.
        frameRateCode->setText(f.frameRateCode);
        profile->setText(f.profileLevel);
        return v;
    }
    QRadioButton *multiple, *one, *mpeg2, *mpeg1, *still, *moving;
    QComboBox *constrained, *chroma, *extension, *frameRate;
    QLineEdit *profile, *frameRateCode;
    uint8_t reservedBits = VideoStreamFields{}.reservedBits;
    StoredSlot stored;
};

class AudioStreamPage : public PMTDescriptorPage {
public:
    AudioStreamPage()
    {
        freeFormat = NamedRadio(this, "RadioButton7", T::BitrateIndexZero);
        notFree = NamedRadio(this, "RadioButton8", T::BitrateIndexNotZero);
        Pair(this, freeFormat, notFree);
        id = NamedList(this, "ComboBox19", T::ZeroOne);
        layer = NamedList(this, "ComboBox20", T::Layers);
        auto *form = new QFormLayout(this);
        form->addRow(freeFormat);
        form->addRow(notFree);
        form->addRow(T::LabelID, id);
        form->addRow(T::LabelLayer, layer);
    }
    void load(const psi::TDescriptorSlot &d) override
    {
        const AudioStreamFields f = DecodeAudioStream(d);
        lowBits = f.lowBits;
        stored = f.stored;
        (f.freeFormat ? freeFormat : notFree)->setChecked(true);
        id->setCurrentIndex(f.id);
        // A reserved layer code comes as -1 and leaves the list without a selection, and build
        // passes the same -1 back.
        layer->setCurrentIndex(f.layer);
    }
    PageVerdict build(const QString &, const QString &, psi::TDescriptorSlot &out) override
    {
        // The values are matched to AudioStreamFields by position, so this list must follow the
        // order of the struct's members.
        return EncodeAudioStream({freeFormat->isChecked(), id->currentIndex(), layer->currentIndex(), lowBits, stored},
                                 out);
    }
    void resetNew() override
    {
        // The default is 0x0F, so a new descriptor has the variable rate indicator and the three
        // reserved bits set and does not inherit them from the last one shown.
        lowBits = AudioStreamFields{}.lowBits;
        stored.reset();
    }
    QRadioButton *freeFormat, *notFree;
    QComboBox *id, *layer;
    uint8_t lowBits = AudioStreamFields{}.lowBits;
    StoredSlot stored;
};

class MaxBitratePage : public PMTDescriptorPage {
public:
    MaxBitratePage()
    {
        rate = NamedEdit(this, "Edit36", 32767, KeyFilterKindDecimalPoint);
        auto *row = new QHBoxLayout(this);
        row->addWidget(new QLabel(T::LabelMaxBitrate, this));
        row->addWidget(rate);
        row->addWidget(new QLabel(T::UnitKbps, this));
        row->addStretch();
    }
    // The rate text stays; only the link to the stored bytes is cut, so the next build starts a
    // descriptor of its own.
    void resetNew() override { stored.reset(); }
    void load(const psi::TDescriptorSlot &d) override
    {
        rate->setText(DecodeMaxBitrate(d));
        stored = d;
    }
    PageVerdict build(const QString &, const QString &, psi::TDescriptorSlot &out) override
    {
        return EncodeMaxBitrateOver(rate->text(), stored, out);
    }
    QLineEdit *rate;
    StoredSlot stored;
};

class PrivateDataIndicatorPage : public PMTDescriptorPage {
public:
    PrivateDataIndicatorPage()
    {
        value = NamedEdit(this, "Edit37", 8, KeyFilterKindHex);
        auto *form = new QFormLayout(this);
        form->addRow(T::LabelPrivateDataSpecifier, value);
    }
    void resetNew() override { stored.reset(); }
    void load(const psi::TDescriptorSlot &d) override
    {
        value->setText(DecodePrivateDataIndicator(d));
        stored = d;
    }
    PageVerdict build(const QString &, const QString &, psi::TDescriptorSlot &out) override
    {
        // An empty `stored` builds a fresh descriptor; after load the same call writes over the
        // loaded one.
        return EncodePrivateDataIndicatorOver(value->text(), stored, out);
    }
    QLineEdit *value;
    StoredSlot stored;
};

// Unlike the other pages with hidden state, this one keeps no slot of its own: only the reserved
// bits above the CA PID lack a control and are carried in a member.
class CAPage : public PMTDescriptorPage {
public:
    CAPage()
    {
        systemId = NamedEdit(this, "Edit38", 4, KeyFilterKindHex);
        pid = NamedEdit(this, "Edit39", 4, KeyFilterKindHex);
        memo = new HexMemo(504, this);
        memo->setObjectName(QStringLiteral("Memo6"));
        auto *form = new QFormLayout(this);
        form->addRow(T::LabelCASystemId, systemId);
        form->addRow(T::LabelCAPID, pid);
        form->addRow(T::LabelCAPrivateData, memo);
        // editingFinished comes on Return or loss of focus, not from setText, so loading a
        // descriptor does not run this check.
        QObject::connect(pid, &QLineEdit::editingFinished, this, [this] { leavePid(); });
    }
    // OK is only offered while the CA PID is hexadecimal.
    void leavePid()
    {
        // Anything past four characters is cut after the message, so "1FFF0" becomes "1FFF", and
        // the check below sees the shortened text.
        if (pid->text().size() > 4) {
            Info(this, T::CAPIDLengthLimit);
            pid->setText(pid->text().left(4));
        }
        // The OK button belongs to the surrounding window and is found by its object name, so
        // renaming it there would silently end this check. In a window without such a button
        // nothing happens.
        if (auto *ok = window()->findChild<QPushButton *>(QStringLiteral("Button11")))
            ok->setEnabled(IsHexText(pid->text()));
    }
    void resetNew() override
    {
        // A new descriptor starts with no private data and reserved bits of 0, while the system id
        // and PID texts stay.
        memo->clear();
        pidReservedBits = 0;
    }
    void load(const psi::TDescriptorSlot &d) override
    {
        memo->clear();
        const CAFields f = DecodeCA(d);
        systemId->setText(f.systemId);
        pid->setText(f.pid);
        memo->setText(f.data);
        pidReservedBits = f.pidReservedBits;
    }
    PageVerdict build(const QString &, const QString &, psi::TDescriptorSlot &out) override
    {
        // Together with the PID the reserved bits fill 16 bits: bits 111 above PID 0100 make the
        // bytes E1 00. Left out here, they would turn to 0 on encoding.
        CAFields f{systemId->text(), pid->text(), memo->text(), pidReservedBits};
        const PageVerdict v = EncodePMTCA(f, out);
        if (f.data != memo->text())
            memo->setText(f.data);
        return v;
    }
    QLineEdit *systemId, *pid;
    HexMemo *memo;
    quint8 pidReservedBits = 0;
};

} // namespace

PMTDescriptorPages::PMTDescriptorPages(QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("PageControl3"));
    static const char *const sheetNames[PMTPageCount] = {"TabSheet24", "TabSheet25", "TabSheet26", "TabSheet27",
                                                         "TabSheet28", "TabSheet29", "TabSheet30", "TabSheet31",
                                                         "TabSheet32", "TabSheet33"};
    // The order must follow PMTPage, whose values serve as tab indexes, and the sheet names and
    // captions are read by the same index. The pages are created without a parent; addTab hands
    // them to the tab widget, which then owns them.
    m_pages = {new VBIDataPage,    new TeletextPage,    new SubtitlingPage, new GenericPage,
               new VideoStreamPage, new AudioStreamPage, new ISO639Page,     new MaxBitratePage,
               new PrivateDataIndicatorPage, new CAPage};
    for (int p = 0; p < PMTPageCount; ++p) {
        m_pages[std::size_t(p)]->setObjectName(QLatin1String(sheetNames[p]));
        addTab(m_pages[std::size_t(p)], T::PMTPageCaptions[p]);
    }
}

// Shows and selects the tab before hiding the others, so the current tab is not hidden on the way,
// which would make Qt move the selection. Without `onlyThis`, tabs hidden by an earlier call stay
// hidden.
void PMTDescriptorPages::selectPage(PMTPage p, bool onlyThis)
{
    const int index = static_cast<int>(p);
    setTabVisible(index, true);
    setCurrentIndex(index);
    if (onlyThis)
        for (int i = 0; i < PMTPageCount; ++i)
            setTabVisible(i, i == index);
}

void PMTDescriptorPages::setCATabVisible(bool visible) { setTabVisible(static_cast<int>(PMTPage::CA), visible); }

} // namespace psieditor
