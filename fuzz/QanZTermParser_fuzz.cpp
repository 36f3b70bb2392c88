// Fuzz target of the expression parser: any text parses and evaluates or is
// refused, within the time and memory its length allows.
#include <cstdint>
#include <string>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/math/QanZTermParser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    QanZTermParser parser;
    double value = 0;
    parser.Evaluate(text.c_str(), &value, (data[0] & 1) != 0);
    return 0;
}
