#pragma once

// Messages of the PSI library. The library shows nothing itself: it hands
// each message to a sink that the application installs (the main window's
// message bridge). With no sink installed messages are dropped.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace psi {

// Every text the PSI library shows, in one place.
namespace texts {
inline constexpr char ErrorPSIData[] = "Error PSI Data!";
inline constexpr char ErrorPSIDataScrambler[] = "Error PSIData";
inline constexpr char ErrorInSettingParam[] = "ErrorInSettingParam";
inline constexpr char PortPrefix[] = "Port ";
inline constexpr char DescriptorExceedLengthLimit[] = "Descriptor Exceed Length Limit\uFF1A255";
inline constexpr char CannotFindCorrespondingPSI[] = "CannotFindCorrespondingPSI";
// A table that could not be made ready for sending.
inline constexpr char CannotAddCADescriptor[] = "Can not Add CA Descriptor";
inline constexpr char CannotBuildSection[] = "Can not Build Section";
inline constexpr char OfProgram[] = " Of Program ";
// Table names: titles of messages, keys of trees.
inline constexpr char TitlePAT[] = "PAT";
inline constexpr char TitleCAT[] = "CAT";
inline constexpr char TitlePMT[] = "PMT";
inline constexpr char TitleNIT[] = "NIT";
inline constexpr char TitleSDT[] = "SDT";
// A section that would pass its limit; the limit follows the text.
inline constexpr char ExceedLengthLimit[] = "Exceed Length Limit ";
inline constexpr int ReportedSectionLimit = 1024;
inline constexpr int ReportedPMTLimit = 363;
} // namespace texts

enum class MessageStyle { Warning, Information, Confirmation };

struct Message {
    MessageStyle style = MessageStyle::Warning;
    QString title;
    QString text;
    friend bool operator==(const Message &, const Message &) = default;
};

// Which table a send could not be built from: its name ("PMT", "CAT", "SDT",
// "NIT"), for a PMT the program_number of the program, and whether its CA
// descriptor did not fit (otherwise its section could not be built).
struct TableRefusal {
    QString table;
    std::optional<uint16_t> programNumber = std::nullopt;
    bool caDescriptor = false;
};
// Titled with the table: "Can not Build Section Of Program 5".
Message RefusalMessage(const TableRefusal &refusal);

using MessageSink = std::function<void(const Message &)>;

// Installs the sink (an empty function drops messages); returns the previous one.
MessageSink setMessageSink(MessageSink sink);

// Hands a message to the installed sink (an OK box on the application side).
void showMessage(const Message &message);

// Installs a sink for the lifetime of the object, then restores the previous one.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink sink) : previous_(setMessageSink(std::move(sink))) {}
    ~ScopedMessageSink() { setMessageSink(std::move(previous_)); }
    ScopedMessageSink(const ScopedMessageSink &) = delete;
    ScopedMessageSink &operator=(const ScopedMessageSink &) = delete;

private:
    MessageSink previous_;
};

} // namespace psi
