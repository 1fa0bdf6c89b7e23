// Compiled, not run, by the build checks in ../CMakeLists.txt: with
// USE_RESULT the serialiser's result is acted on and the file compiles;
// without it the result is ignored and the build must refuse the file.
#include "psi/sectionbuild.h"

void SendCat(const psi::CATArray &cats, QByteArray &out)
{
#ifdef USE_RESULT
    if (!psi::BuildCATSection(cats, out))
        out.clear();
#else
    psi::BuildCATSection(cats, out);
#endif
}
