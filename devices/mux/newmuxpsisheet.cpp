// The "PSI/SI Infomation" sheet of each output port of the new multiplexer:
// the tree of the port's output tables and the four "Edit ..." buttons.

#include "devices/mux/newmuxwindow.h"

#include "devices/mux/muxtexts.h"
#include "devices/mux/newmuxpagetexts.h"
#include "devices/mux/newmuxparams.h"
#include "psi/psitreeedit.h"
#include "psi/recordviews.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace mux;
namespace P = NewMuxPageTexts;

QWidget *TFrmNewMux::buildPsiSheet(PortPage &page, int port)
{
    auto *sheet = new QWidget;
    auto *layout = new QVBoxLayout(sheet);
    auto *buttons = new QHBoxLayout;
    const std::array<std::pair<QString, PsiTableKind>, 4> kinds{{{MuxCommonTexts::EditPMT, PsiTableKind::PMT},
                                                                {MuxCommonTexts::EditSDT, PsiTableKind::SDT},
                                                                {MuxCommonTexts::EditNIT, PsiTableKind::NIT},
                                                                {MuxCommonTexts::EditCAT, PsiTableKind::CAT}}};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        auto *button = new QPushButton(kinds[i].first, sheet);
        button->setFlat(true);
        const PsiTableKind kind = kinds[i].second;
        connect(button, &QPushButton::clicked, this, [this, port, kind] { psiTableButton(port, kind); });
        page.psiButtons[i] = button;
        buttons->addWidget(button);
    }
    buttons->addStretch();
    page.psiTree = new QTreeWidget(sheet);
    page.psiTree->setHeaderHidden(true);
    layout->addLayout(buttons);
    layout->addWidget(page.psiTree, 1);
    return sheet;
}

void TFrmNewMux::psiTableButton(int port, PsiTableKind kind)
{
    if (port < 0 || port >= NewMuxOutputPorts)
        return;
    OutputPortPsi &ps = m_tables->outputPsi[std::size_t(port)];
    PsiTableTarget t;
    t.kind = kind;
    t.port = port;
    t.outputTable = &m_tables->outputs[std::size_t(port)].bytes();
    t.layout = psi::ProgramTableKind::Output;
    t.deviceKind = MuxCommonTexts::MuxScrKind;
    // The PMT, SDT and NIT editors get the port's parameter block (the device
    // kind "MuxScr" reads it as that device's 68-byte block; with no channel
    // in the editor's mask it restricts nothing); the CAT editor gets none.
    // A copy: the window's block may be replaced while the editor is open.
    const QByteArray portParam = m_param.mid(PortParamSize * port, PortParamSize);
    const psi::CADeviceRecord portRecord = psi::TMuxScrParam(psi::bytesOf(portParam));
    t.caSettings = kind != PsiTableKind::CAT && portParam.size() == PortParamSize ? &portRecord : nullptr;
    t.editorOpens = NewMuxEditorOpens(kind, port, outputCount());
    BindPortPsi(t, ps, {NewMuxTexts::OutputPMT, NewMuxTexts::OutputSDT, NewMuxTexts::OutputNIT, NewMuxTexts::OutputCAT});
    const PsiTableServices services = WithReplacements(
        StandardPsiTableServices(this, deviceNode(), [this](const PsiTableTarget &target) { showPortPsi(target.port); }),
        m_psiServices);
    PressPsiTableButton(t, services, deviceName());
}
