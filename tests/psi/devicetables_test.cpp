// A device window's table array after OK: every table it sends is whole as a
// receiver assembles it (support/tableassembler, apart from psi/), also when
// an edited table id extension splits a sub-table into two tables or a
// section of a table is left without entries (and so is not sent).

#include "psi/psitreeedit.h"
#include "psi/sectionbuild.h"
#include "psi/tablerebuild.h"
#include "psi/tabletree.h"

#include "support/psifixtures.h"
#include "support/tableassembler.h"
#include "support/treeeditfixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

using namespace psi;

namespace {
namespace devicetables_test {

// Network 1 (0x40) in sections 0 and 1, network 2 (0x41) in section 0.
NITArray twoNetworks()
{
    TNITSection s0 = psitest::nit(0x40, 1, 0, 2);
    TNITSection s1 = psitest::nit(0x40, 1, 1, 1);
    s0.header.bytes[7] = 1;
    s1.header.bytes[7] = 1;
    TNITSection other = psitest::nit(0x41, 2, 0, 1);
    other.transportStreams[0].transportStreamId.set(9);
    return psitest::nitArray({s0, s1, other});
}

// Transport stream 1 (0x42) in sections 0 and 1, transport stream 2 (0x46) in section 0.
SDTArray twoTransportStreams()
{
    TSDTSection s0 = psitest::sdt(0x42, 1, 0, 2);
    TSDTSection s1 = psitest::sdt(0x42, 1, 1, 1);
    s0.header.bytes[7] = 1;
    s1.header.bytes[7] = 1;
    s1.services[0].serviceId.set(300);
    return psitest::sdtArray({s0, s1, psitest::sdt(0x46, 2, 0, 1)});
}

void setDeviceTableId(SectionHeader<8> &h, uint16_t id)
{
    h.bytes[3] = uint8_t(id >> 8);
    h.bytes[4] = uint8_t(id);
}

// The edit a device window's OK finds in the array or the tree.
using DeviceEdit = std::function<void(PsiTreeNode &root, WorkingTable array)>;

struct DeviceCase {
    const char *name;
    std::variant<NITArray, SDTArray> array;
    DeviceEdit edit;
    int tables; // tables a receiver completes afterwards
    int sections;
};

NITArray &deviceNits(WorkingTable t) { return *std::get<NITArray *>(t); }
SDTArray &deviceSdts(WorkingTable t) { return *std::get<SDTArray *>(t); }

// Deletes every service of the SDT section at `path` under the window's root.
void deleteDeviceServices(PsiTreeNode &root, WorkingTable array, std::initializer_list<int> path)
{
    PsiTreeNode &section = psitest::nodeAt(root, path);
    for (int c = section.childCount() - 1; c >= 0; --c) {
        if (section.child(c)->image == PsiImage::Entry) {
            ASSERT_TRUE(
                OperateTreeItem(u"Delete", array, std::nullopt, *section.child(c), 0, TreeItemLevel::LoopEntry));
        }
    }
}

std::vector<DeviceCase> deviceCases()
{
    return {
        {"NIT network_id of section 0 of 2", twoNetworks(),
         [](PsiTreeNode &, WorkingTable a) { setDeviceTableId(deviceNits(a)[0][0].header, 3); }, 3, 3},
        {"NIT network_id of section 1 of 2", twoNetworks(),
         [](PsiTreeNode &, WorkingTable a) { setDeviceTableId(deviceNits(a)[1][0].header, 3); }, 3, 3},
        {"NIT section 1 moved to network 2 of the NIT other", twoNetworks(),
         [](PsiTreeNode &, WorkingTable a) {
             deviceNits(a)[1][0].header.bytes[0] = 0x41;
             setDeviceTableId(deviceNits(a)[1][0].header, 2);
         },
         2, 3},
        {"SDT transport_stream_id of section 0 of 2", twoTransportStreams(),
         [](PsiTreeNode &, WorkingTable a) { setDeviceTableId(deviceSdts(a)[0][0].header, 7); }, 3, 3},
        {"SDT original_network_id of section 1 of 2", twoTransportStreams(),
         [](PsiTreeNode &, WorkingTable a) { deviceSdts(a)[1][0].originalNetworkId.set(5); }, 3, 3},
        {"SDT section 0 of 2 left without services", twoTransportStreams(),
         [](PsiTreeNode &root, WorkingTable a) { deleteDeviceServices(root, a, {0, 0, 2}); }, 2, 2},
    };
}

class DeviceTablesWhole : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceTablesWhole, EveryTableSentIsWholeAfterOk)
{
    const DeviceCase &c = GetParam();
    std::visit(
        [&](auto array) {
            PsiTree view;
            PsiTreeNode &root = DisplayDeviceTable(view, &array, 0);
            c.edit(root, &array);
            psitest::MessageLog log;
            ASSERT_TRUE(RebuildTableFromTree(view, &array));
            const psitest::AssembledBlock got = psitest::AssembleSent(psitest::arraySections(array));
            for (const std::string &f : got.faults)
                ADD_FAILURE() << f << "\n" << got.numbering();
            EXPECT_EQ(int(got.tables.size()), c.tables) << got.numbering();
            int sections = 0;
            for (const auto &[table, list] : got.tables)
                sections += int(list.size());
            EXPECT_EQ(sections, c.sections) << got.numbering();
        },
        c.array);
}

INSTANTIATE_TEST_SUITE_P(DeviceTables, DeviceTablesWhole, ::testing::ValuesIn(deviceCases()),
                         [](const auto &info) { return psitest::CaseName(info.param.name); });

} // namespace devicetables_test
} // namespace
