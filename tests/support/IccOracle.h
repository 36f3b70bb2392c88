#pragma once
// Little CMS's transicc as the oracle of colour-managed pixels: RGB triples (0 to
// 255, fractions allowed) through a source and a destination profile file, with
// the answers as reals. Also a helper that builds a QanXcmsTransform between two
// profile files.
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/icc/QanZcmsProfile.h"
#include "qanbasiclibs/qanz/icc/QanZcmsProfileData.h"
#include "qanx/cms/QanXcmsTransform.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace testsupport {

using Rgb = std::array<double, 3>;

// The destination RGB of every input triple, in input order; empty when the tool
// failed or answered a different number of lines.
inline std::vector<Rgb> TransiccRgb(const std::vector<Rgb>& colours, const std::string& source,
                                    const std::string& destination, int intent = 0)
{
    std::string input;
    char line[96];
    for (const Rgb& c : colours) {
        std::snprintf(line, sizeof line, "%.4f %.4f %.4f\n", c[0], c[1], c[2]);
        input += line;
    }
    const ToolResult r = RunTool("printf '" + input + "' | transicc -i " + ShellQuote(source) + " -o " +
                                 ShellQuote(destination) + " -t" + std::to_string(intent));
    std::vector<Rgb> out;
    if (!r.ran || r.exitCode != 0)
        return out;
    size_t at = 0;
    while ((at = r.output.find("R=", at)) != std::string::npos) {
        Rgb v{};
        if (std::sscanf(r.output.c_str() + at, "R=%lf G=%lf B=%lf", &v[0], &v[1], &v[2]) != 3)
            return {};
        out.push_back(v);
        at += 2;
    }
    if (out.size() != colours.size())
        out.clear();
    return out;
}

// A transform from source to destination (files), or null when either does not
// read or the transform is refused.
inline std::unique_ptr<QanXcmsTransform> TransformBetween(const std::filesystem::path& source,
                                                          const std::filesystem::path& destination,
                                                          uint32_t intent = 0)
{
    const std::vector<uint8_t> a = ReadWholeFile(source);
    const std::vector<uint8_t> b = ReadWholeFile(destination);
    QanZcmsProfile in{QanZcmsProfileData(a.data(), static_cast<int32_t>(a.size()))};
    QanZcmsProfile out{QanZcmsProfileData(b.data(), static_cast<int32_t>(b.size()))};
    auto t = std::make_unique<QanXcmsTransform>();
    if (t->Create(&in, &out, intent) != 0)
        return nullptr;
    return t;
}

} // namespace testsupport

// Fails (skips outside CI) when transicc is missing.
#define QAN_REQUIRE_TRANSICC()                                        \
    do {                                                              \
        if (!testsupport::ToolAvailable("transicc")) {                \
            if (testsupport::UnderCi())                               \
                FAIL() << "transicc missing (liblcms2-utils)";        \
            GTEST_SKIP() << "transicc missing (liblcms2-utils)";      \
        }                                                             \
    } while (0)
