#pragma once

// "Parse Program" of the new multiplexer: the programs and EMM entries that
// come from the chosen input ports leave the output tables and the output
// PMT, SDT and CAT; the remaining tables are prepared for the "ParseNewMux"
// operation, which sends them and has the device parse those inputs again.

#include "core/operations/operationargs.h"
#include "devices/mux/newmuxtables.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace mux {

// The parse list of selected input port nodes (tags, first selected first):
// the port numbers in bits 0-3, from the last selected to the first.
QByteArray ParseListOf(std::span<const uint32_t> selectedTags);

struct ParseData {
    QList<QByteArray> outputBlocks, outputCat, outputSdt, outputPmt; // per output port
    QByteArray parseList;
    quint32 changeMask = 0;
    // The tables as the parse leaves them, for the window to take when the
    // send starts.
    std::shared_ptr<NewMuxTables> parsedTables;
};

struct ParseLoaders {
    // The output CAT, PMT and SDT of an output port.
    std::function<bool(int outputPort)> outputTables;
    // The output SDT and CAT of a port whose SDT and CAT are rebuilt.
    std::function<bool(int outputPort)> sdtAndCat;
};

// Loads what the parse needs, then works on a copy of the tables: false
// (after the messages of the step that failed) leaves `tables` untouched.
// On success `tables` holds the remaining programs and `data` what the
// operation sends.
[[nodiscard]] bool PrepareParse(NewMuxTables &tables, const QByteArray &parseList, int outputCount, const ParseLoaders &load,
                  ParseData &data, const CaPidOwners &carried = {});
// The same without taking the result: `tables` gets only what the loaders
// read, and `data.parsedTables` holds the remaining programs. Each output
// table that goes out keeps one owner per PID (CheckOutputPids) among the
// owners `carried` gives its port (CaPidOwners::atPort). A parse sends no
// parameters and no lookup table: the device goes on carrying the tables
// its boxes send and the lookup rows it holds, so those are the owners the
// window passes, not the sheet's unsent ones.
[[nodiscard]] bool PrepareParseOnCopy(NewMuxTables &tables, const QByteArray &parseList, int outputCount,
                                      const ParseLoaders &load, ParseData &data, const CaPidOwners &carried = {});

OperationArgs MakeParseNewMuxArgs(const ParseData &data);

} // namespace mux
