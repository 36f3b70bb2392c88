// Fuzz target of the ICC profile reader: any bytes, held as profile data and
// opened, must be refused or indexed without a read out of bounds; every tag
// then becomes an element whose getters, dumps and table reads stay inside the
// tag, the description and the built-in recognition run, and the profile is
// re-written and read back.
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/icc/QanZcmsElement.h"
#include "qanbasiclibs/qanz/icc/QanZcmsProfileWriter.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

namespace {

using P = QanZcmsProfile;

void Exercise(P::QanZcmsElement& e)
{
    QanZString text;
    e.Dump(text);
    if (e.GetType() == QanZcmsSig("mft1") || e.GetType() == QanZcmsSig("mft2")) {
        auto& lut = static_cast<P::QanZcmsElementLut&>(e);
        // Tables of small grids only: a dump walks g³ × o entries.
        if (lut.GetGridPoints() <= 17 && lut.GetOutputChannels() <= 8)
            lut.DumpTables(text);
        lut.GetClut(255, 255, 255, 255);
        lut.GetOutputTable(0, 65535);
    } else if (e.GetType() == QanZcmsSig("curv")) {
        auto& c = static_cast<P::QanZcmsElementCurve&>(e);
        if (QanZcmsValueGamma* g = c.CreateValueGamma(256)) {
            g->Inverse(g->Evaluate(12345));
            delete g;
        }
    } else if (e.GetType() == QanZcmsSig("ncl2")) {
        auto& n = static_cast<P::QanZcmsElementNamedColor2&>(e);
        n.GetName(0);
        n.GetDevice(1, 3);
    } else if (e.GetType() == QanZcmsSig("bfd ")) {
        auto& u = static_cast<P::QanZcmsElementUcrBg&>(e);
        u.GetBg(3);
        u.GetDescription();
    } else if (e.GetType() == QanZcmsSig("scrn")) {
        static_cast<P::QanZcmsElementScreening&>(e).GetChannel(2);
    } else if (e.GetType() == QanZcmsSig("crdi")) {
        static_cast<P::QanZcmsElementCrdInfo&>(e).GetCrdName(3);
    } else if (e.GetType() == QanZcmsSig("desc")) {
        auto& d = static_cast<P::QanZcmsElementTxtDesc&>(e);
        d.GetUnicode();
        d.GetScriptCode();
    }
    std::vector<uint8_t> copy(e.GetSize());
    e.CopyTo(copy.data(), static_cast<uint32_t>(copy.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const QanZcmsProfileData bytes(data, static_cast<int32_t>(size));
    QanZcmsProfile profile(bytes);
    if (profile.Open(0) != 0)
        return 0;
    QanZcmsProfileWriter writer;
    writer.Open(1);
    writer.SetHeader(*profile.GetHeader());
    for (uint32_t k = 0; k < profile.GetTagCount(); ++k) {
        P::ElementHolder element;
        if (profile.GetElementAt(static_cast<int32_t>(k), element) == 0) {
            Exercise(*element.Get());
            writer.AddTag(profile.GetTagSignature(k), element.Get());
        }
    }
    profile.GetDescription();
    profile.IsSRGB();
    QanZStorageMemoryWrite out;
    if (writer.WriteTo(&out)) {
        const QanZcmsProfileData again(out.GetBuffer(), out.GetSize());
        QanZcmsProfile back(again);
        back.Open(0);
    }
    return 0;
}
