/*
 * Gives three shared status and DLL texts further names, as references without copies.
 */
#include "devices/mux/muxcommontexts.h"

#include "core/messages/sharedtexts.h"

namespace MuxCommonTexts {
const QString &Free = StatusText::Free;
const QString &UnFinish = StatusText::UnFinish;
const QString &CanNotLoadDLL = DllText::CanNotLoadDLL;
} // namespace MuxCommonTexts
